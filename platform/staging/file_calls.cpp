#include "platform/staging/file_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace staging {

namespace {

int SystemOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

}  // namespace

FileCalls DefaultFileCalls() {
  return {SystemOpen, ::read, ::write, ::pread, ::pwrite, ::close, ::rename, ::fsync};
}

FileCalls& Calls() {
  static FileCalls calls = DefaultFileCalls();
  return calls;
}

}  // namespace staging
