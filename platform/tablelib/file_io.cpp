#include "platform/tablelib/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/tablelib/errors.h"

namespace tablelib {

namespace {

// The last pair of a library number (high half) and its errno value.
std::atomic<std::uint64_t> LastSystemError{0};

int NumberOfErrno(int err) {
  switch (err) {
    case ENOENT:
      return FileNotFound;
    case ENOTDIR:
      return PathNotFound;
    case EMFILE:
    case ENFILE:
      return TooManyFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return AccessDenied;
    case ENAMETOOLONG:
      return InvalidFileName;
    case ENOMEM:
      return OutOfMemory;
    default:
      return err;
  }
}

}  // namespace

int ErrorFromErrno(int err) {
  const int error = NumberOfErrno(err);
  NoteSystemError(error, err);
  return error;
}

void NoteSystemError(int error, int err) {
  LastSystemError.store(
      std::uint64_t{static_cast<std::uint32_t>(error)} << 32 | static_cast<std::uint32_t>(err),
      std::memory_order_relaxed);
}

int SystemErrorOf(int error) {
  const std::uint64_t last = LastSystemError.load(std::memory_order_relaxed);
  if (error == Ok || static_cast<std::uint32_t>(last >> 32) != static_cast<std::uint32_t>(error))
    return 0;
  return static_cast<int>(static_cast<std::uint32_t>(last));
}

void ForgetSystemErrors() { LastSystemError.store(0, std::memory_order_relaxed); }

int MissingFileError(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return FileNotFound;
  const std::string directory = slash == 0 ? "/" : path.substr(0, slash);
  struct stat info;
  if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return PathNotFound;
  return FileNotFound;
}

int OpenExistingFile(const std::string& path, int& fd, bool& writable) {
  // O_NONBLOCK keeps a FIFO from hanging the open; regular files ignore it.
  const int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  writable = true;
  fd = Calls().open(path.c_str(), O_RDWR | flags, 0);
  if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY)) {
    writable = false;
    fd = Calls().open(path.c_str(), O_RDONLY | flags, 0);
  }
  if (fd >= 0) return Ok;
  if (errno == ENOENT) return MissingFileError(path);
  return ErrorFromErrno(errno);
}

int ReadAt(int fd, void* bytes, std::size_t count, std::uint64_t offset, std::size_t& got) {
  got = 0;
  while (got < count) {
    const ssize_t n = Calls().pread(fd, static_cast<char*>(bytes) + got, count - got,
                                    static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ErrorFromErrno(errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return Ok;
}

int WriteAt(int fd, const void* bytes, std::size_t count, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = Calls().pwrite(fd, static_cast<const char*>(bytes) + done, count - done,
                                     static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ErrorFromErrno(errno);
    if (n == 0) return ErrorFromErrno(ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  return Ok;
}

}  // namespace tablelib
