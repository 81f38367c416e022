// A file written through a large buffer, so that an export costs one system
// call per MiB rather than one per column (1 MiB exported faster than
// 256 KiB; 4 MiB no faster). The first failed write is kept (its errno) and
// every later write is dropped.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

namespace dumptab {

class OutputFile {
 public:
  static constexpr std::size_t BufferSize = std::size_t{1} << 20;

  OutputFile();
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates path, or empties the file of that name. Returns 0, or the errno
  // of the failed open (the object then stays closed).
  [[nodiscard]] int Create(const std::string& path);
  // Writes to standard output instead, leaving it open for the program. A
  // pipe or terminal is opened anew, so that waiting for it in steps (which
  // sets it non-blocking) never touches the descriptor others share; a
  // regular file is written at its place (">>" appends).
  [[nodiscard]] int CreateStandardOutput();

  // Room for n more bytes (n <= BufferSize); write them at the pointer
  // returned and hand the end to Commit.
  char* Reserve(std::size_t n) {
    if (BufferSize - used_ < n) Flush();
    return buffer_ + used_;
  }
  void Commit(const char* end) {
    // A signal handler may write out up to used_: the bytes come first.
    std::atomic_signal_fence(std::memory_order_release);
    used_ = static_cast<std::size_t>(end - buffer_);
  }
  void Write(std::string_view bytes);

  // Writes out the buffer and closes. Returns 0, or the errno of the first
  // write (or of the close) that failed.
  [[nodiscard]] int Close();
  int error() const { return error_; }
  // True once an interrupt ended a wait for a pipe's reader: nothing more is
  // written, and the interrupt ends the program when it is let through.
  bool interrupted() const { return interrupted_; }

  // For a signal that ends the program: writes the committed bytes and closes
  // the file, with async-signal-safe calls only. Flush blocks SIGINT, SIGTERM
  // and SIGHUP while it writes, so that no byte is written twice.
  void CloseFromSignal();

 private:
  // Closes what is open and forgets the state of the file before.
  void Restart();
  void Flush();

  int fd_ = -1;
  int error_ = 0;
  bool interrupted_ = false;
  bool may_wait_ = false;  // not a regular file: a write may wait for a reader
  std::size_t used_ = 0;
  char* buffer_;
};

}  // namespace dumptab
