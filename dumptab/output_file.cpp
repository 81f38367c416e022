#include "dumptab/output_file.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/staging/file_calls.h"
#include "platform/staging/staging.h"

namespace dumptab {

OutputFile::OutputFile() {
  for (Buffer& buffer : buffers_) {
    // Not zeroed: a page is touched only when lines reach it.
    buffer.bytes = std::make_unique_for_overwrite<char[]>(BufferSize);
    buffer.ends.reserve(BufferSize / 64);
  }
  Restart();
}

OutputFile::~OutputFile() {
  // Not closed: nothing more is written.
  stop_.store(true);
  StopWriter();
  if (fd_ >= 0) ::close(fd_);
}

void OutputFile::Restart() {
  stop_.store(true);
  StopWriter();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  may_wait_ = false;
  used_ = 0;
  records_ = 0;
  records_in_file_ = 0;
  error_.store(0);
  interrupted_.store(false);
  failed_records_.store(-1);
  bytes_out_.store(0);
  writing_.store(false);
  stop_.store(false);
  current_ = &buffers_[0];
  for (Buffer& buffer : buffers_) buffer.number = ~std::uint64_t{0};
  BeginBuffer(*current_, 0, 0);
}

int OutputFile::Create(const std::string& path) {
  Restart();
  fd_ = staging::Calls().open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return Begin();
}

int OutputFile::CreateTemporary(const std::string& temp_path) {
  Restart();
  fd_ = staging::OpenTemporary(temp_path, O_WRONLY);
  return Begin();
}

int OutputFile::Begin() {
  if (fd_ < 0) {
    error_.store(errno);
    return errno;
  }
  struct stat info {};
  may_wait_ = ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode);
  // Writes to a pipe take what it has room for; the writer waits in between.
  if (may_wait_) ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
  return StartWriter();
}

int OutputFile::CreateStandardOutput() {
  Restart();
  struct stat info {};
  if (::fstat(STDOUT_FILENO, &info) != 0) {
    error_.store(errno);
    return errno;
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
    error_.store(errno);
    return errno;
  }
  return StartWriter();
}

namespace {

constexpr int WaitStepMs = 50;
// At a signal's end a reader that takes nothing for this long is waited for
// no longer, so that the signal is answered within about that time.
constexpr int SignalGraceMs = 100;

// A pipe whose reader stalls would keep a write waiting for ever: the wait
// goes in steps, and a stop or a held interrupt ends it.
bool WaitUntilWritable(int fd, const std::atomic<bool>& stop) {
  pollfd waiting{fd, POLLOUT, 0};
  for (;;) {
    const int ready = ::poll(&waiting, 1, WaitStepMs);
    if (ready > 0 || (ready < 0 && errno != EINTR)) return true;
    if (stop.load()) return false;
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1 ||
        sigismember(&pending, SIGHUP) == 1)
      return false;
  }
}

// Writes all of bytes to a file that takes them without waiting; returns
// 0 or the errno of the failed write.
int WriteAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, bytes, length);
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

// For a signal handler: writes what a pipe takes while its reader keeps
// reading, and gives up once it has taken nothing for SignalGraceMs. Returns
// whether all of bytes went.
bool WriteBeforeEnd(int fd, const char* bytes, std::size_t length) {
  constexpr int StepMs = 10;
  constexpr int StepsWithoutRoom = SignalGraceMs / StepMs;
  int idle = 0;
  while (length > 0 && idle < StepsWithoutRoom) {
    const ssize_t written = ::write(fd, bytes, length);
    if (written > 0) {
      bytes += written;
      length -= static_cast<std::size_t>(written);
      idle = 0;
      continue;
    }
    if (written < 0 && errno != EAGAIN && errno != EINTR) return false;
    pollfd waiting{fd, POLLOUT, 0};
    if (::poll(&waiting, 1, StepMs) == 0) ++idle;
  }
  return length == 0;
}

// SIGINT, SIGTERM and SIGHUP, held while a buffer changes hands.
class InterruptsHeld {
 public:
  InterruptsHeld() {
    sigset_t interrupts;
    sigemptyset(&interrupts);
    sigaddset(&interrupts, SIGINT);
    sigaddset(&interrupts, SIGTERM);
    sigaddset(&interrupts, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &interrupts, &old_mask_);
  }
  ~InterruptsHeld() { pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr); }
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  sigset_t old_mask_;
};

}  // namespace

void OutputFile::BeginBuffer(Buffer& buffer, std::uint64_t number, std::uint64_t start) {
  buffer.number = number;
  buffer.start = start;
  buffer.length = 0;
  buffer.records_before = records_;
  buffer.ends.clear();
}

int OutputFile::StartWriter() {
  writer_fd_ = fd_;
  writer_may_wait_ = may_wait_;
  // The writer takes only the signals of its own doing (a broken pipe, a
  // file too large, a fault), so that the interrupts reach the thread that
  // builds the lines. A thread that cannot be had is an errno to report.
  const int error = writer_.Start(
      1, {SIGPIPE, SIGXFSZ, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS});
  if (error != 0) {
    ::close(fd_);
    fd_ = -1;
    error_.store(error);
  }
  return error;
}

// The writer's first failure is error_ already.
void OutputFile::StopWriter() { writer_.Finish(); }

int OutputFile::WriteSlot(void* file, std::size_t slot) {
  auto& self = *static_cast<OutputFile*>(file);
  // After a failure, an interrupt or a stop the buffers are dropped, so
  // that the lines go on to the record where it is seen.
  if (self.interrupted_.load() || self.stop_.load()) return 0;
  return self.WriteBuffer(self.buffers_[slot], self.writer_fd_, self.writer_may_wait_);
}

int OutputFile::WriteBuffer(const Buffer& buffer, int fd, bool may_wait) {
  std::size_t at = 0;
  int error = 0;
  while (at < buffer.length && error == 0) {
    if (may_wait && !WaitUntilWritable(fd, stop_)) {
      if (stop_.load()) return 0;
      interrupted_.store(true);
      break;
    }
    // The signal handler waits for a write under way and then writes on
    // from bytes_out_ itself: set writing_, then look at stop_.
    writing_.store(true);
    if (stop_.load()) {
      writing_.store(false);
      return 0;
    }
    const ssize_t written = staging::Calls().write(fd, buffer.bytes.get() + at, buffer.length - at);
    error = written < 0 ? errno : written == 0 ? EIO : 0;
    if (written > 0) {
      at += static_cast<std::size_t>(written);
      bytes_out_.store(buffer.start + at);
    }
    writing_.store(false);
    if (error == EINTR || (may_wait && error == EAGAIN)) error = 0;
  }
  if (at == buffer.length) return 0;
  // The lines that reached the file in full before the failure.
  const auto whole = std::upper_bound(buffer.ends.begin(), buffer.ends.end(), at);
  failed_records_.store(buffer.records_before + (whole - buffer.ends.begin()));
  if (error != 0) error_.store(error);
  return error;
}

void OutputFile::Hand(std::size_t length) {
  current_->length = length;
  used_ = 0;
  writer_.Append();
}

void OutputFile::Flush() {
  if (fd_ < 0 || !writer_.Started()) {
    // Nothing is written: the lines are dropped.
    BeginBuffer(*current_, current_->number, current_->start);
    used_ = 0;
    return;
  }
  const std::uint64_t next_start = current_->start + used_;
  {
    // A signal handler sees the buffer either still filling or handed over.
    InterruptsHeld held;
    Hand(used_);
  }
  Buffer& next = buffers_[writer_.Free()];
  const std::uint64_t number = writer_.Appended();
  BeginBuffer(next, number, next_start);
  std::atomic_signal_fence(std::memory_order_release);
  current_ = &next;
}

void OutputFile::CloseFromSignal() {
  if (fd_ < 0) return;
  stop_.store(true);
  // A write that a reader keeps blocked (a socket) gets SignalGraceMs; then the
  // file is closed as it is, for nothing may follow the bytes it holds.
  constexpr int WaitMs = SignalGraceMs;
  int waited = 0;
  for (; writing_.load() && waited < WaitMs; ++waited) ::poll(nullptr, 0, 1);
  if (error_.load() == 0 && !interrupted_.load() && waited < WaitMs) {
    std::uint64_t out = bytes_out_.load();
    bool whole = true;  // a buffer left unfinished ends the writing: no gap
    auto put = [&](const Buffer& buffer, std::size_t length) {
      if (!whole || buffer.start + length <= out) return;
      const std::size_t from =
          out > buffer.start ? static_cast<std::size_t>(out - buffer.start) : 0;
      whole = may_wait_ ? WriteBeforeEnd(fd_, buffer.bytes.get() + from, length - from)
                        : WriteAll(fd_, buffer.bytes.get() + from, length - from) == 0;
      out = buffer.start + length;
    };
    // The buffers handed over and not yet written, in turn, then the one
    // filling.
    const std::uint64_t handed = writer_.Appended();
    for (std::uint64_t n = handed > BufferCount ? handed - BufferCount : 0; n < handed; ++n) {
      const Buffer& buffer = buffers_[writer_.Slot(n)];
      if (buffer.number == n) put(buffer, buffer.length);
    }
    if (current_->number == handed) put(*current_, used_);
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
  if (fd_ >= 0 && writer_.Started()) {
    InterruptsHeld held;
    Hand(used_);
  }
  StopWriter();
  records_in_file_ = failed_records_.load() >= 0 ? failed_records_.load() : records_;
  if (fd_ < 0) return error();
  if (staging::Calls().close(fd_) != 0 && error() == 0 && errno != EINTR) error_.store(errno);
  fd_ = -1;
  return error();
}

}  // namespace dumptab
