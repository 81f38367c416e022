// Reads a file front to back in large blocks, for the two text readers.
// A large regular file is read ahead: past its first block a thread of the
// reader's own reads the next blocks while the current one is parsed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ascii {

class BlockReader {
 public:
  // Small enough that a block stays in the core's own cache while it is
  // parsed (a 1 MiB block made the import about a fifth slower).
  static constexpr std::size_t DefaultBlockSize = std::size_t{64} << 10;
  // The blocks read ahead of the one parsed, at most, plus that one: enough
  // that the reading thread may be kept off a core for a few milliseconds
  // on a busy machine without the parsing waiting for it.
  static constexpr std::size_t BlocksInFlight = 16;
  static constexpr std::size_t ReadAheadBatch = 4;  // blocks read between two sleeps
  // The least size of a file read ahead: a smaller one is read sooner than a
  // thread is started.
  static constexpr std::uint64_t SizeReadAhead = std::uint64_t{4} << 20;

  explicit BlockReader(std::size_t block_size = DefaultBlockSize);
  ~BlockReader();
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  // Opens path for reading; returns 0, or the errno number of the failure.
  [[nodiscard]] int Open(const std::string& path);
  // Reads standard input (a copy of descriptor 0) instead.
  [[nodiscard]] int OpenStandardInput();
  // Also ends the reading ahead: no thread outlives it.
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
  bool Refill() { return next != end || NextBlock(end); }
  // For an item that the block ends inside of, [next, end): moves those
  // bytes before the next block, so that the item lies whole in one buffer
  // (next then points at them). Carried when they are no more than a block;
  // an item longer than that is read in pieces by the caller instead.
  // Ended: no more data comes, and the bytes stay in view as they are.
  enum class Carried : unsigned char { Yes, Ended, TooLong };
  Carried Carry() {
    if (static_cast<std::size_t>(end - next) > block_size) return Carried::TooLong;
    return NextBlock(next) ? Carried::Yes : Carried::Ended;
  }
  // The errno number of a failed read, 0 when every read succeeded.
  int Error() const { return error; }

  // The bytes taken so far, for a progress line: worked out when asked, so
  // that taking a byte costs no more.
  std::int64_t BytesTaken() const { return OffsetOf(next); }
  // The offset in the data of a byte of the current buffer.
  std::int64_t OffsetOf(const char* byte) const {
    return block_offset + static_cast<std::int64_t>(byte - block_start);
  }
  // The size of a regular file, -1 for any other (a pipe, a terminal).
  std::int64_t Size() const { return size; }

  // A pipe or a terminal may keep a read waiting for ever. With a check
  // set, such a wait is made in steps of WaitStepMs, and a check that
  // returns true ends the data there, with WaitEnded() true. It runs on
  // the caller's thread, and is given context.
  void SetWaitCheck(bool (*check)(void* context), void* context) {
    wait_check = check;
    wait_context = context;
  }
  bool WaitEnded() const { return wait_ended; }
  // Asks the check at once, for a reader inside an item that runs across
  // many blocks (an unclosed quotation mark, a device that never ends):
  // true ends the data here, as after a wait.
  bool StopAsked() {
    if (wait_check == nullptr || wait_ended || !wait_check(wait_context)) return false;
    wait_ended = true;
    return true;
  }
  static constexpr int WaitStepMs = 50;

  // The unread bytes of the current block: [next, end). *end is always a
  // byte 26, a sentinel that ends every scan at the end of the block, and
  // Padding more bytes may be read behind it. next[-1] is always the last
  // byte taken (a LF before the first), also across a refill and a carry.
  const char* next = nullptr;
  const char* end = nullptr;

  static constexpr char Sentinel = 26;
  static constexpr std::size_t Padding = 32;

 private:
  struct ReadAhead;
  // Room for the bytes carried and the byte before them, then the block,
  // the sentinel and the padding; the thread reading ahead has
  // BlocksInFlight such slots.
  std::unique_ptr<char[]> storage;
  std::size_t Room() const { return block_size + 1; }
  std::size_t SlotSize() const { return Room() + block_size + 1 + Padding; }
  // Reads the next block with [kept, end) moved before it; false at the end
  // or on an error, with the current bytes left in view.
  bool NextBlock(const char* kept);
  // True while bytes may come, false when the wait was ended.
  bool WaitForBytes();
  // Takes fd, newly opened, for reading from the start.
  int Begin(int opened);
  // No bytes, at a line start.
  void Rewind();
  // Makes block, of length bytes, with the bytes [kept, end) of the current
  // one moved before it, the current buffer.
  void NewBlock(char* block, std::size_t length, const char* kept);
  // A block read by the caller's thread into storage; false at the end or on an error.
  bool ReadHere(const char* kept);
  // The next block read ahead, waited for.
  bool TakeAhead(const char* kept);
  void StartReadAhead();
  void StopReadAhead();
  // The reading thread's work.
  void ReadAheadLoop();

  std::size_t block_size;
  std::unique_ptr<ReadAhead> ahead;  // while a thread reads ahead
  bool block_was_full = false;       // the last read filled its block
  int fd = -1;
  int error = 0;
  bool wait_ended = false;
  bool may_wait = false;  // not a regular file
  bool large = false;     // a regular file of at least SizeReadAhead
  bool (*wait_check)(void*) = nullptr;
  void* wait_context = nullptr;
  const char* block_start = nullptr;  // the current block's first byte
  std::int64_t block_offset = 0;      // of that byte in the file
  std::int64_t size = -1;
};

}  // namespace ascii
