/*
 * Hands out a file's bytes from one reused buffer: next and end bound the unread part, a sentinel
 * byte follows it, and Refill loads the next block once that part is used up.
 */
#include "loadtab/block_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace loadtab {

BlockReader::BlockReader(std::size_t block_size)
    : block(new char[block_size + 1 + Padding]()), block_size(block_size) {
  block[0] = Sentinel;
  next = end = block.get();
}

BlockReader::~BlockReader() { Close(); }

int BlockReader::Open(const std::string& path) {
  Close();
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  // The readers go through the file once, front to back.
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  error = 0;
  next = end = block.get();
  return 0;
}

void BlockReader::Close() {
  if (fd >= 0) ::close(fd);
  fd = -1;
  block[0] = Sentinel;
  next = end = block.get();
}

bool BlockReader::Refill() {
  if (next != end) return true;
  if (fd < 0 || error != 0) return false;
  for (;;) {
    ssize_t got = ::read(fd, block.get(), block_size);
    if (got > 0) {
      next = block.get();
      end = next + got;
      // got is at most block_size, and the buffer has room for this byte beyond it.
      block[got] = Sentinel;
      return true;
    }
    // End of file leaves error at 0, which tells it from a failed read.
    if (got == 0) return false;
    if (errno == EINTR) continue;
    error = errno;
    return false;
  }
}

}  // namespace loadtab
