#include "ascii/block_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ascii {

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
  struct stat info {};
  may_wait = ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode);
  // The readers go through the file once, front to back.
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  error = 0;
  wait_ended = false;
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
  if (fd < 0 || error != 0 || wait_ended) return false;
  if (may_wait && wait_check != nullptr && !WaitForBytes()) return false;
  for (;;) {
    ssize_t got = ::read(fd, block.get(), block_size);
    if (got > 0) {
      next = block.get();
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
