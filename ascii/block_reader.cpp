#include "ascii/block_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ascii {

BlockReader::BlockReader(std::size_t block_size)
    : storage(new char[1 + block_size + 1 + Padding]()), block_size(block_size) {
  Rewind();
}

void BlockReader::Rewind() {
  // Before the first byte, the data stands at a line start.
  storage[0] = '\n';
  storage[1] = Sentinel;
  next = end = storage.get() + 1;
}

BlockReader::~BlockReader() { Close(); }

int BlockReader::Open(const std::string& path) {
  Close();
  return Begin(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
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
  // The readers go through the file once, front to back.
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  error = 0;
  wait_ended = false;
  Rewind();
  return 0;
}

void BlockReader::Close() {
  if (fd >= 0) ::close(fd);
  fd = -1;
  Rewind();
}

bool BlockReader::Refill() {
  if (next != end) return true;
  if (fd < 0 || error != 0 || wait_ended) return false;
  if (may_wait && wait_check != nullptr && !WaitForBytes()) return false;
  char* const block = storage.get() + 1;
  // The last byte taken stays in view before the new block.
  if (end != block) storage[0] = end[-1];
  for (;;) {
    ssize_t got = ::read(fd, block, block_size);
    if (got > 0) {
      next = block;
      end = next + got;
      block[got] = Sentinel;
      return true;
    }
    if (got == 0) return false;
    if (errno == EINTR) continue;
    error = errno;
    return false;
  }
}

bool BlockReader::WaitForBytes() {
  pollfd waiting{fd, POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&waiting, 1, WaitStepMs);
    // Bytes, the writer gone or a failure: the read that follows tells which.
    if (ready > 0 || (ready < 0 && errno != EINTR)) return true;
    if (wait_check()) {
      wait_ended = true;
      return false;
    }
  }
}

}  // namespace ascii
