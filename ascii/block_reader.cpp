#include "ascii/block_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/handoff/handoff.h"
#include "platform/staging/file_calls.h"

namespace ascii {

// The reading thread fills the ring's slots block after block, while the
// block of the slot the caller parses stays its own until the next is
// taken. The room before a slot's block is the caller's: it carries an
// item's bytes there before it releases the block they come from. The end
// of the file or a read error (kept as the ring's error)
// counts as a block of length 0. A thread reads only a regular file, which
// never keeps a read waiting, so that stopping it never waits for long.
struct BlockReader::ReadAhead {
  handoff::Ring ring{BlocksInFlight};
  std::size_t lengths[BlocksInFlight] = {};  // each written before the block is handed over
  bool holding = false;                      // the caller parses block ring.Drained()
  std::size_t slot_size = 0;
  struct FreeSlots {
    void operator()(char* slots) const { std::free(slots); }
  };
  std::unique_ptr<char, FreeSlots> slots;
  std::size_t room = 0;  // before each block: the bytes carried and the one before them
  char* Slot(std::uint64_t k) const { return slots.get() + ring.Slot(k) * slot_size + room; }
};

BlockReader::BlockReader(std::size_t block_size) : block_size(block_size) {
  storage.reset(new char[SlotSize()]());
  Rewind();
}

void BlockReader::Rewind() {
  // Before the first byte, the data stands at a line start.
  char* const block = storage.get() + Room();
  block[-1] = '\n';
  block[0] = Sentinel;
  next = end = block_start = block;
  block_offset = 0;
  block_was_full = false;
}

BlockReader::~BlockReader() { Close(); }

int BlockReader::Open(const std::string& path) {
  Close();
  return Begin(staging::Calls().open(path.c_str(), O_RDONLY | O_CLOEXEC, 0));
}

int BlockReader::OpenStandardInput() {
  Close();
  return Begin(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0));
}

int BlockReader::Begin(int opened) {
  fd = opened;
  if (fd < 0) return errno;
  struct stat info {};
  may_wait = ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode);
  large = !may_wait && static_cast<std::uint64_t>(info.st_size) >= SizeReadAhead;
  size = may_wait ? -1 : static_cast<std::int64_t>(info.st_size);
  // The readers go through the file once, front to back.
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  error = 0;
  wait_ended = false;
  Rewind();
  return 0;
}

void BlockReader::StopReadAhead() {
  if (!ahead) return;
  ahead->ring.Finish();
  ahead.reset();
}

void BlockReader::Close() {
  StopReadAhead();
  if (fd >= 0) staging::Calls().close(fd);
  fd = -1;
  size = -1;
  Rewind();
}

bool BlockReader::NextBlock(const char* kept) {
  if (fd < 0 || error != 0 || wait_ended) return false;
  if (ahead) return TakeAhead(kept);
  if (may_wait && wait_check != nullptr && !WaitForBytes()) return false;
  const bool read = ReadHere(kept);
  // The rest of a large file is read ahead while this block is parsed.
  if (read && large && block_was_full) StartReadAhead();
  return read;
}

void BlockReader::StartReadAhead() {
  ahead = std::make_unique<ReadAhead>();
  ahead->slot_size = SlotSize();
  ahead->room = Room();
  ahead->slots.reset(static_cast<char*>(std::calloc(BlocksInFlight, ahead->slot_size)));
  const auto run = [](void* reader) -> void* {
    static_cast<BlockReader*>(reader)->ReadAheadLoop();
    return nullptr;
  };
  // Without the memory or a thread the file is read on as before.
  if (!ahead->slots || ahead->ring.Start(run, this) != 0) ahead.reset();
}

void BlockReader::ReadAheadLoop() {
  ReadAhead& state = *ahead;
  for (std::uint64_t k = 0;; ++k) {
    // Once the slots are full, the thread sleeps until a batch of them is
    // free again: a wake-up for every block would cost more than its read.
    if (!state.ring.WaitToFill(k, ReadAheadBatch)) return;
    char* const block = state.Slot(k);
    ssize_t got = 0;
    do {
      got = staging::Calls().read(fd, block, block_size);
    } while (got < 0 && errno == EINTR);
    if (got > 0) block[got] = Sentinel;
    if (got < 0) state.ring.Fail(errno);
    state.lengths[state.ring.Slot(k)] = got > 0 ? static_cast<std::size_t>(got) : 0;
    state.ring.Hand();
    if (got <= 0) return;
  }
}

bool BlockReader::ReadHere(const char* kept) {
  char* const block = storage.get() + Room();
  // The bytes kept, and the last byte taken before them, go before the
  // block first: the read may overwrite where they are.
  const auto n = static_cast<std::size_t>(end - kept);
  const char before = kept[-1];
  std::memmove(block - n, kept, n);
  *(block - n - 1) = before;
  for (;;) {
    const ssize_t got = staging::Calls().read(fd, block, block_size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    // Nothing read: the same bytes, now before an empty block.
    const std::size_t length = got > 0 ? static_cast<std::size_t>(got) : 0;
    NewBlock(block, length, kept);
    block[length] = Sentinel;
    block_was_full = length == block_size;
    return length > 0;
  }
}

bool BlockReader::TakeAhead(const char* kept) {
  ReadAhead& state = *ahead;
  // The block parsed is block Drained() while one is held.
  const std::uint64_t k = state.ring.Drained() + (state.holding ? 1 : 0);
  state.ring.WaitToDrain(k);
  const std::size_t length = state.lengths[state.ring.Slot(k)];
  if (length == 0) {
    error = state.ring.Error();
    return false;
  }
  char* const block = state.Slot(k);
  const auto n = static_cast<std::size_t>(end - kept);
  *(block - n - 1) = kept[-1];
  std::memcpy(block - n, kept, n);
  // The bytes are out of the block before it is handed back.
  if (state.holding) state.ring.Release();
  state.holding = true;
  NewBlock(block, length, kept);
  return true;
}

void BlockReader::NewBlock(char* block, std::size_t length, const char* kept) {
  block_offset += kept - block_start;
  next = block_start = block - (end - kept);
  end = block + length;
}

bool BlockReader::WaitForBytes() {
  pollfd waiting{fd, POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&waiting, 1, WaitStepMs);
    // Bytes, the writer gone or a failure: the read that follows tells which.
    if (ready > 0 || (ready < 0 && errno != EINTR)) return true;
    if (wait_check(wait_context)) {
      wait_ended = true;
      return false;
    }
  }
}

}  // namespace ascii
