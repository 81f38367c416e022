// Reads a file front to back in large blocks, for the two text readers.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace ascii {

class BlockReader {
 public:
  // Small enough that a block stays in the core's own cache while it is
  // parsed (a 1 MiB block made the import about a fifth slower).
  static constexpr std::size_t DefaultBlockSize = std::size_t{64} << 10;

  explicit BlockReader(std::size_t block_size = DefaultBlockSize);
  ~BlockReader();
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  // Opens path for reading; returns 0, or the errno number of the failure.
  [[nodiscard]] int Open(const std::string& path);
  // Reads standard input (a copy of descriptor 0) instead.
  [[nodiscard]] int OpenStandardInput();
  void Close();

  // The next byte without taking it; -1 at the end of the data or after a
  // read error (Error() then tells which).
  int Peek() {
    if (next == end && !Refill()) return -1;
    return static_cast<unsigned char>(*next);
  }
  void Take() { ++next; }
  // Reads the next block once the current one is used up; false at the end
  // of the data or on a read error.
  bool Refill();
  // The errno number of a failed read, 0 when every read succeeded.
  int Error() const { return error; }

  // A pipe or a terminal may keep a read waiting for ever. With a check
  // set, such a wait is made in steps of WaitStepMs, and a check that
  // returns true ends the data there, with WaitEnded() true.
  void SetWaitCheck(bool (*check)()) { wait_check = check; }
  bool WaitEnded() const { return wait_ended; }
  static constexpr int WaitStepMs = 50;

  // The unread bytes of the current block: [next, end). *end is always a
  // byte 26, a sentinel that ends every scan at the end of the block, and
  // Padding more bytes may be read behind it. next[-1] is always the last
  // byte taken (a LF before the first), also across a refill.
  const char* next = nullptr;
  const char* end = nullptr;

  static constexpr char Sentinel = 26;
  static constexpr std::size_t Padding = 32;

 private:
  // One byte before the block, then the block, the sentinel and the padding.
  std::unique_ptr<char[]> storage;
  // True while bytes may come, false when the wait was ended.
  bool WaitForBytes();
  // Takes fd, newly opened, for reading from the start.
  int Begin(int opened);
  // No bytes, at a line start.
  void Rewind();

  std::size_t block_size;
  int fd = -1;
  int error = 0;
  bool wait_ended = false;
  bool may_wait = false;  // not a regular file
  bool (*wait_check)() = nullptr;
};

}  // namespace ascii
