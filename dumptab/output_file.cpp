#include "dumptab/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dumptab {

OutputFile::OutputFile() : buffer_(new char[BufferSize]) {}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  delete[] buffer_;
}

int OutputFile::Create(const std::string& path) {
  if (fd_ >= 0) ::close(fd_);
  used_ = 0;
  error_ = 0;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    error_ = errno;
    return error_;
  }
  return 0;
}

namespace {

// Writes all of bytes; returns 0 or the errno of the failed write.
int WriteAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    ssize_t written = ::write(fd, bytes, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
  return 0;
}

}  // namespace

void OutputFile::Flush() {
  if (error_ == 0 && fd_ >= 0 && used_ > 0) {
    sigset_t interrupts;
    sigset_t old_mask;
    sigemptyset(&interrupts);
    sigaddset(&interrupts, SIGINT);
    sigaddset(&interrupts, SIGTERM);
    sigaddset(&interrupts, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &interrupts, &old_mask);
    error_ = WriteAll(fd_, buffer_, used_);
    used_ = 0;
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  }
  used_ = 0;
}

void OutputFile::CloseFromSignal() {
  if (fd_ < 0) return;
  if (error_ == 0) WriteAll(fd_, buffer_, used_);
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
