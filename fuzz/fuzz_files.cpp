/*
 * Gives a fuzz target paths for handing its input to code that opens files. The first path asked
 * for creates a uniquely named directory and registers its removal at exit; later calls reuse the
 * stored name. Failing to create the directory or to write a file aborts the process, as a broken
 * property does.
 */
#include "fuzz/fuzz_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

namespace {

std::string& Directory() {
  static std::string directory;
  return directory;
}

void RemoveDirectory() {
  const std::string& directory = Directory();
  if (directory.empty()) return;
  if (DIR* dir = ::opendir(directory.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") ::unlink((directory + "/" + name).c_str());
    }
    ::closedir(dir);
  }
  ::rmdir(directory.c_str());
}

const std::string& ScratchDirectory() {
  std::string& directory = Directory();
  if (!directory.empty()) return directory;
  const char* base = std::getenv("KVX_FUZZ_TMP");
  if (base == nullptr) base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(base) + "/kvx-fuzz-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("fuzz: no scratch directory");
    std::abort();
  }
  directory = pattern;
  // The static string in Directory is built before this registration, so it is destroyed only
  // after RemoveDirectory has run.
  std::atexit(RemoveDirectory);
  return directory;
}

}  // namespace

std::string ScratchPath(std::string_view name) {
  return ScratchDirectory() + "/" + std::string(name);
}

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  Require(fd >= 0, "the scratch file opens");
  // write may take fewer bytes than asked, so the loop goes on with what is left; with size 0 the
  // file is just truncated.
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    Require(n > 0, "the scratch file is written");
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  ::close(fd);
}

std::string ReadFile(const std::string& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char block[65536];
  for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;) bytes.append(block, static_cast<std::size_t>(n));
  ::close(fd);
  return bytes;
}

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz: property broken: %s\n", what);
  // abort runs no atexit handlers, so the scratch directory and the files in it stay on disk.
  std::abort();
}

}  // namespace fuzz
