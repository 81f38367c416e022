// A file written through large buffers by a thread of its own, so that an
// export builds its next lines while the kernel copies the last ones, and
// costs one system call per buffer rather than one per column. The first
// failed write is kept (its errno) and every later write is dropped; the
// lines ended with EndRecord are counted as they wholly reach the file.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/staging/file_calls.h"

namespace dumptab {

class OutputFile {
 public:
  // Three buffers of 1 MiB: the writer takes one while the lines go on
  // into the next (in the timings here, smaller ones cost more in
  // hand-overs than they saved, and two or four were slower).
  static constexpr std::size_t BufferSize = std::size_t{1} << 20;
  static constexpr std::size_t BufferCount = 3;

  OutputFile();
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates path, or empties the file of that name. Returns 0, or the errno
  // of the failed open (the object then stays closed).
  [[nodiscard]] int Create(const std::string& path);
  // Writes the staged temporary temp_path (staging::OpenTemporary).
  [[nodiscard]] int CreateTemporary(const std::string& temp_path);
  // Writes to standard output instead, leaving it open for the program. A
  // pipe or terminal is opened anew, so that waiting for it in steps (which
  // sets it non-blocking) never touches the descriptor others share; a
  // regular file is written at its place (">>" appends).
  [[nodiscard]] int CreateStandardOutput();

  // Room for n more bytes (n <= BufferSize); write them at the pointer
  // returned and hand the end to Commit.
  char* Reserve(std::size_t n) {
    if (BufferSize - used_ < n) Flush();
    return current_->bytes.get() + used_;
  }
  void Commit(const char* end) {
    // A signal handler may write out up to used_: the bytes come first.
    std::atomic_signal_fence(std::memory_order_release);
    used_ = static_cast<std::size_t>(end - current_->bytes.get());
  }
  void Write(std::string_view bytes);
  // The bytes committed so far end a record's line.
  void EndRecord() {
    current_->ends.push_back(static_cast<std::uint32_t>(used_));
    ++records_;
  }

  // Writes out the buffers, stops the writer and closes. Returns 0, or the
  // errno of the first write (or of the close) that failed.
  [[nodiscard]] int Close();
  int error() const { return error_.load(std::memory_order_relaxed); }
  // True once an interrupt ended a wait for a pipe's reader: nothing more is
  // written, and the interrupt ends the program when it is let through.
  bool interrupted() const { return interrupted_.load(std::memory_order_relaxed); }
  // After Close: the records whose lines are in the file in full.
  std::int64_t RecordsInFile() const { return records_in_file_; }

  // For a signal that ends the program, on the thread that builds the
  // lines: writes the committed bytes the writer has not and closes the
  // file, with async-signal-safe calls only. The hand-over of a buffer
  // blocks SIGINT, SIGTERM and SIGHUP, so that no byte is written twice.
  void CloseFromSignal();

 private:
  struct Buffer {
    std::unique_ptr<char[]> bytes;
    std::uint64_t number = 0;         // its number in the order of hand-over
    std::size_t length = 0;           // bytes handed to the writer
    std::uint64_t start = 0;          // the place of its first byte in the output
    std::int64_t records_before = 0;  // records ended before it
    std::vector<std::uint32_t> ends;  // its record ends, as counts of its bytes
  };

  // Closes what is open and forgets the state of the file before.
  void Restart();
  // Starts writing to fd_ once it is open; the errno of the open otherwise.
  int Begin();
  int StartWriter();
  void StopWriter();
  // Hands the current buffer to the writer and takes the next once free.
  void Flush();
  void Hand(std::size_t length);
  static int WriteSlot(void* file, std::size_t slot);
  // Returns 0, or the errno of the failed write.
  int WriteBuffer(const Buffer& buffer, int fd, bool may_wait);
  void BeginBuffer(Buffer& buffer, std::uint64_t number, std::uint64_t start);

  int fd_ = -1;
  bool may_wait_ = false;  // not a regular file: a write may wait for a reader
  std::size_t used_ = 0;
  Buffer* current_ = nullptr;
  std::int64_t records_ = 0;
  std::int64_t records_in_file_ = 0;
  std::array<Buffer, BufferCount> buffers_;

  // Shared with the writer: the buffers are appended to it in turn (the
  // signal handler reads its count of buffers appended too); it writes
  // them, or drops them after a failure, before it ends.
  staging::BackgroundWriter writer_{BufferCount, &OutputFile::WriteSlot, this};
  int writer_fd_ = -1;  // the writer's own copies: the signal handler closes fd_
  bool writer_may_wait_ = false;
  std::atomic<int> error_{0};
  std::atomic<bool> interrupted_{false};
  std::atomic<std::int64_t> failed_records_{-1};  // records in the file when a write failed
  // Between the writer and the signal handler: the bytes in the file, and a
  // write in progress, which the handler waits for after setting stop_.
  std::atomic<std::uint64_t> bytes_out_{0};
  std::atomic<bool> writing_{false};
  std::atomic<bool> stop_{false};
};

}  // namespace dumptab
