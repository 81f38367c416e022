#include "ascii/block_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/handoff/handoff.h"
#include "platform/staging/file_calls.h"

namespace ascii {

// The reading thread fills the ring's slots block after block, while the
// block of the slot the caller parses stays its own until the next is
// taken. The end of the file or a read error (kept as the ring's error)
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
  char* Slot(std::uint64_t k) const { return slots.get() + ring.Slot(k) * slot_size + 1; }
};

BlockReader::BlockReader(std::size_t block_size)
    : storage(new char[1 + block_size + 1 + Padding]()), block_size(block_size) {
  Rewind();
}

void BlockReader::Rewind() {
  // Before the first byte, the data stands at a line start.
  char* const block = storage.get() + 1;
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

bool BlockReader::Refill() {
  if (next != end) return true;
  if (fd < 0 || error != 0 || wait_ended) return false;
  // The last byte taken stays in view before the new block.
  const char before = end[-1];
  if (ahead) return TakeAhead(before);
  if (may_wait && wait_check != nullptr && !WaitForBytes()) return false;
  const bool read = ReadHere(before);
  // The rest of a large file is read ahead while this block is parsed.
  if (read && large && block_was_full) StartReadAhead();
  return read;
}

void BlockReader::StartReadAhead() {
  ahead = std::make_unique<ReadAhead>();
  ahead->slot_size = 1 + block_size + 1 + Padding;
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

bool BlockReader::ReadHere(char before) {
  char* const block = storage.get() + 1;
  for (;;) {
    ssize_t got = staging::Calls().read(fd, block, block_size);
    if (got > 0) {
      block[-1] = before;
      NewBlock(block);
      end = next + got;
      block[got] = Sentinel;
      block_was_full = static_cast<std::size_t>(got) == block_size;
      return true;
    }
    if (got == 0) return false;
    if (errno == EINTR) continue;
    error = errno;
    return false;
  }
}

bool BlockReader::TakeAhead(char before) {
  ReadAhead& state = *ahead;
  std::uint64_t k = state.ring.Drained();
  if (state.holding) {
    state.holding = false;
    state.ring.Release();
    ++k;
  }
  state.ring.WaitToDrain(k);
  const std::size_t length = state.lengths[state.ring.Slot(k)];
  if (length == 0) {
    error = state.ring.Error();
    return false;
  }
  state.holding = true;
  char* const block = state.Slot(k);
  block[-1] = before;
  NewBlock(block);
  end = block + length;
  return true;
}

void BlockReader::NewBlock(const char* block) {
  block_offset += end - block_start;
  next = block_start = block;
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
