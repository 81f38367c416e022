// The operating-system file calls that the readers and writers of both
// programs make, kept in one record of functions so that tests can make any
// of them fail at any call.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace staging {

struct FileCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* bytes, std::size_t count);
  ssize_t (*write)(int fd, const void* bytes, std::size_t count);
  ssize_t (*pread)(int fd, void* bytes, std::size_t count, off_t offset);
  ssize_t (*pwrite)(int fd, const void* bytes, std::size_t count, off_t offset);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
  int (*fsync)(int fd);
};

// The calls in use. Tests replace members and put back DefaultFileCalls().
FileCalls& Calls();
FileCalls DefaultFileCalls();

}  // namespace staging
