#include "platform/files/files.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <limits>
#include <string>

namespace files {
namespace {

// A name the file system can be asked about: not empty, within the path
// limit (which counts the terminating NUL) and free of NUL bytes.
bool UsableName(std::string_view name) {
  return !name.empty() && name.size() < PATH_MAX && name.find('\0') == std::string_view::npos;
}

bool IsFileNotDirectory(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace

int FileExists(std::string_view name) {
  if (!UsableName(name)) return 0;
  const std::string path(name);
  // The name as typed first: brackets are no wildcards for our users, and a
  // file called "a[1]" must be found.
  if (IsFileNotDirectory(path.c_str())) return -1;

  int flags = GLOB_NOESCAPE | GLOB_NOSORT;
#ifdef GLOB_PERIOD
  flags |= GLOB_PERIOD;  // hidden (dot) files match wildcards too
#endif
  glob_t matches{};
  int found = 0;
  if (glob(path.c_str(), flags, nullptr, &matches) == 0) {
    for (std::size_t i = 0; i < matches.gl_pathc && found == 0; ++i)
      if (IsFileNotDirectory(matches.gl_pathv[i])) found = -1;
  }
  globfree(&matches);
  return found;
}

void DeleteFile(std::string_view name) {
  if (!UsableName(name)) return;
  unlink(std::string(name).c_str());
}

std::int64_t DiskFree(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return 0;
  const std::size_t slash = path.rfind('/');
  std::string directory = ".";
  if (slash == 0) {
    directory = "/";
  } else if (slash != std::string_view::npos) {
    directory = std::string(path.substr(0, slash));
  }
  struct statvfs info;
  // A directory that does not exist yet would be made on the file system of
  // the nearest one that does: the write fails for the missing directory,
  // not for want of space.
  while (statvfs(directory.c_str(), &info) != 0) {
    if (errno != ENOENT || directory == "." || directory == "/") return 0;
    const std::size_t up = directory.find_last_of('/');
    directory = up == std::string::npos ? "." : up == 0 ? "/" : directory.substr(0, up);
  }
  const std::uint64_t block = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  const std::uint64_t limit = std::numeric_limits<std::int64_t>::max();
  const std::uint64_t blocks = info.f_bavail;
  if (block != 0 && blocks > limit / block) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(blocks * block);
}

std::int64_t FileLength(std::string_view path) {
  if (!UsableName(path)) return 0;
  const std::string name(path);
  // Only a regular file is opened: opening a named pipe would let its writer
  // go on and then lose its reader when it is closed again.
  struct stat first;
  if (::stat(name.c_str(), &first) != 0 || !S_ISREG(first.st_mode)) return 0;
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return 0;
  struct stat info;
  std::int64_t length = ::fstat(fd, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : 0;
  ::close(fd);
  return length;
}

bool SameFile(std::string_view a, std::string_view b) {
  if (!UsableName(a) || !UsableName(b)) return false;
  struct stat sa;
  struct stat sb;
  if (::stat(std::string(a).c_str(), &sa) != 0 || ::stat(std::string(b).c_str(), &sb) != 0)
    return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string PathLimitFault(std::string_view name) {
  if (name.size() >= PATH_MAX)
    return "is " + std::to_string(name.size()) + " bytes long; a path may have at most " +
           std::to_string(PATH_MAX - 1);
  std::size_t begin = 0;
  while (begin < name.size()) {
    std::size_t end = name.find('/', begin);
    if (end == std::string_view::npos) end = name.size();
    if (end - begin > NAME_MAX)
      return "has a part of " + std::to_string(end - begin) +
             " bytes; a file name in a path may have at most " + std::to_string(NAME_MAX);
    begin = end + 1;
  }
  return "";
}

}  // namespace files
