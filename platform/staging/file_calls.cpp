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

int BackgroundWriter::Start(std::uint64_t wake_batch, std::initializer_list<int> own) {
  batch = wake_batch;
  return ring.Start(&BackgroundWriter::Run, this, own);
}

void* BackgroundWriter::Run(void* writer) {
  BackgroundWriter& self = *static_cast<BackgroundWriter*>(writer);
  handoff::Ring& ring = self.ring;
  for (std::uint64_t n = 0; ring.WaitToDrain(n, self.batch); ++n) {
    if (ring.Error() == 0) {
      const int error = self.write_slot(self.owner, ring.Slot(n));
      if (error != 0) ring.Fail(error);
    }
    ring.Release();
  }
  return nullptr;
}

}  // namespace staging
