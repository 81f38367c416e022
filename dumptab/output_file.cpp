#include "dumptab/output_file.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dumptab {

OutputFile::OutputFile() : buffer_(new char[BufferSize]) {}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  delete[] buffer_;
}

void OutputFile::Restart() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  used_ = 0;
  error_ = 0;
  interrupted_ = false;
  may_wait_ = false;
}

int OutputFile::Create(const std::string& path) {
  Restart();
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    error_ = errno;
    return error_;
  }
  struct stat info {};
  may_wait_ = ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode);
  // Writes to a pipe take what it has room for; WriteAll waits in between.
  if (may_wait_) ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
  return 0;
}

int OutputFile::CreateStandardOutput() {
  Restart();
  struct stat info {};
  if (::fstat(STDOUT_FILENO, &info) != 0) {
    error_ = errno;
    return error_;
  }
  if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
    fd_ = ::open("/proc/self/fd/1", O_WRONLY | O_CLOEXEC);
    if (fd_ >= 0) {
      may_wait_ = true;
      ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    }
  }
  // Anything else (a socket, or no /proc) is written blocking.
  if (fd_ < 0) fd_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd_ < 0) {
    error_ = errno;
    return error_;
  }
  return 0;
}

namespace {

constexpr int WaitStepMs = 50;

// A pipe whose reader stalls would keep a write waiting for ever, with the
// interrupts held: the wait goes in steps, and a held interrupt ends it.
bool WaitUntilWritable(int fd) {
  pollfd waiting{fd, POLLOUT, 0};
  for (;;) {
    const int ready = ::poll(&waiting, 1, WaitStepMs);
    if (ready > 0 || (ready < 0 && errno != EINTR)) return true;
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1 ||
        sigismember(&pending, SIGHUP) == 1)
      return false;
  }
}

// Writes all of bytes; returns 0 or the errno of the failed write. An
// interrupt that ends a wait for a pipe sets interrupted and writes no more.
int WriteAll(int fd, const char* bytes, std::size_t length, bool may_wait, bool& interrupted) {
  while (length > 0) {
    if (may_wait && !WaitUntilWritable(fd)) {
      interrupted = true;
      return 0;
    }
    ssize_t written = ::write(fd, bytes, length);
    if (written < 0) {
      if (errno == EINTR || (may_wait && errno == EAGAIN)) continue;
      return errno;
    }
    if (written == 0) return EIO;
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
  return 0;
}

// For a signal handler: writes what a pipe takes while its reader keeps
// reading, and gives up once it has taken nothing for a second.
void WriteBeforeEnd(int fd, const char* bytes, std::size_t length) {
  constexpr int StepsWithoutRoom = 1000 / WaitStepMs;
  int idle = 0;
  while (length > 0 && idle < StepsWithoutRoom) {
    const ssize_t written = ::write(fd, bytes, length);
    if (written > 0) {
      bytes += written;
      length -= static_cast<std::size_t>(written);
      idle = 0;
      continue;
    }
    if (written < 0 && errno != EAGAIN && errno != EINTR) return;
    pollfd waiting{fd, POLLOUT, 0};
    if (::poll(&waiting, 1, WaitStepMs) == 0) ++idle;
  }
}

}  // namespace

void OutputFile::Flush() {
  if (error_ == 0 && !interrupted_ && fd_ >= 0 && used_ > 0) {
    sigset_t interrupts;
    sigset_t old_mask;
    sigemptyset(&interrupts);
    sigaddset(&interrupts, SIGINT);
    sigaddset(&interrupts, SIGTERM);
    sigaddset(&interrupts, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &interrupts, &old_mask);
    error_ = WriteAll(fd_, buffer_, used_, may_wait_, interrupted_);
    used_ = 0;
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  }
  used_ = 0;
}

void OutputFile::CloseFromSignal() {
  if (fd_ < 0) return;
  if (error_ == 0) {
    if (may_wait_) {
      WriteBeforeEnd(fd_, buffer_, used_);
    } else {
      bool ignored = false;
      WriteAll(fd_, buffer_, used_, false, ignored);
    }
  }
  ::close(fd_);
  fd_ = -1;
}

void OutputFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t chunk = bytes.size() < BufferSize ? bytes.size() : BufferSize;
    char* at = Reserve(chunk);
    std::memcpy(at, bytes.data(), chunk);
    Commit(at + chunk);
    bytes.remove_prefix(chunk);
  }
}

int OutputFile::Close() {
  if (fd_ < 0) return error_;
  Flush();
  if (::close(fd_) != 0 && error_ == 0 && errno != EINTR) error_ = errno;
  fd_ = -1;
  return error_;
}

}  // namespace dumptab
