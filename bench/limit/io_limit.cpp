// The least work any conversion of INPUT into a new OUTPUT of SIZE bytes
// must do: read INPUT to its end and write OUTPUT with plain read() and
// write() calls, nothing else. Each block read is followed by its share of
// the output (the bytes just read, repeated as needed), so that reading and
// writing alternate as in a streaming conversion.
//
//   io_limit INPUT OUTPUT SIZE
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Of the sizes from 16 KiB to 1 MiB, 64 KiB moved the tables and ASCII files
// of the benchmark fastest (a block the caches hold between its read and its
// write).
constexpr std::size_t BlockSize = std::size_t{1} << 16;

bool WriteAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, bytes, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

// Writes length bytes made of the block's first `filled` bytes repeated
// (of zeros while nothing has been read).
bool WriteFrom(int fd, const char* block, std::size_t filled, std::uint64_t length) {
  const std::size_t step = filled > 0 ? filled : BlockSize;
  while (length > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(step, length));
    if (!WriteAll(fd, block, n)) return false;
    length -= n;
  }
  return true;
}

int Fail(const char* what, const char* path) {
  std::fprintf(stderr, "io_limit: cannot %s %s: %s\n", what, path, std::strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  char* end = nullptr;
  errno = 0;
  const std::uint64_t size = argc == 4 ? std::strtoull(argv[3], &end, 10) : 0;
  if (argc != 4 || end == argv[3] || *end != '\0' || errno != 0 || argv[3][0] == '-') {
    std::fprintf(stderr, "usage: io_limit INPUT OUTPUT SIZE\n");
    return 2;
  }
  const int in = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat status {};
  if (in < 0 || ::fstat(in, &status) != 0) return Fail("read", argv[1]);
  const int out = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) return Fail("create", argv[2]);

  const std::uint64_t input_size = static_cast<std::uint64_t>(status.st_size);
  std::unique_ptr<char[]> block(new char[BlockSize]());
  std::size_t filled = 0;
  std::uint64_t read_total = 0, written = 0;
  for (;;) {
    const ssize_t got = ::read(in, block.get(), BlockSize);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Fail("read", argv[1]);
    }
    if (got == 0) break;
    filled = static_cast<std::size_t>(got);
    read_total += filled;
    // The output written so far keeps pace with the input read so far.
    const double share = static_cast<double>(read_total) / static_cast<double>(input_size);
    const std::uint64_t due = read_total >= input_size
                                  ? size
                                  : static_cast<std::uint64_t>(share * static_cast<double>(size));
    if (due > written) {
      if (!WriteFrom(out, block.get(), filled, due - written)) return Fail("write", argv[2]);
      written = due;
    }
  }
  if (written < size && !WriteFrom(out, block.get(), filled, size - written))
    return Fail("write", argv[2]);
  if (::close(out) != 0) return Fail("write", argv[2]);
  ::close(in);
  return 0;
}
