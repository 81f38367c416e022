/*
 * Settles which file a table name means and asks the system for facts about files. The functions
 * stand alone and keep no state; a failed system call gives false or 0, not an error.
 */
#include "dumptab/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dumptab {

std::string TablePathAsOpened(std::string_view path) {
  std::size_t slash = path.rfind('/');
  // Only the last component counts: "old.d/CUST" becomes "old.d/CUST.DBF", while "old.d/Cust"
  // holds lower-case letters and gets ".dbf".
  std::string_view component = path.substr(slash == std::string_view::npos ? 0 : slash + 1);
  std::string name(path);
  if (component.find('.') != std::string_view::npos) return name;
  bool lower = false;
  for (char c : component) lower = lower || (c >= 'a' && c <= 'z');
  name += lower ? ".dbf" : ".DBF";
  return name;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa;
  struct stat sb;
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::int64_t FileLength(const std::string& path) {
  // O_NONBLOCK: a named pipe must not hang the program until a writer comes.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return 0;
  struct stat st;
  std::int64_t length = ::fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
  ::close(fd);
  return length;
}

}  // namespace dumptab
