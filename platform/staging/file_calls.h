// The operating-system file calls that the readers and writers of both
// programs make, kept in one record of functions so that tests can make any
// of them fail at any call; and writing in the background, where a thread
// of the writer's own makes those calls while the writer fills its next
// buffer.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "platform/handoff/handoff.h"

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

// A thread that writes a writer's buffers (slots) in the order they are
// appended, each with write_slot(owner, slot), which makes its writes
// through Calls(), while the writer fills the next. The first error
// write_slot returns (an errno or a number of the writer's) is kept, and
// the buffers appended after it are dropped unwritten, so that the file is
// left as the failed write left it. The writer appends and waits; nothing
// else about the thread is its business.
class BackgroundWriter {
 public:
  using WriteSlot = int (*)(void* owner, std::size_t slot);

  BackgroundWriter(std::size_t slots, WriteSlot write_slot, void* owner)
      : ring(slots), write_slot(write_slot), owner(owner) {}

  // Starts the thread, woken once wake_batch buffers wait (or the writer waits
  // for them all), with every signal blocked but those in own. Returns 0,
  // or the error of a thread that cannot be started.
  int Start(std::uint64_t wake_batch = 1, std::initializer_list<int> own = {});
  bool Started() const { return ring.Started(); }

  // The slot to fill next, once the thread is done with it.
  std::size_t Free() {
    const std::uint64_t next = ring.Filled();
    ring.WaitToFill(next);
    return ring.Slot(next);
  }
  // Hands the slot Free gave over to be written.
  void Append() { ring.Hand(); }
  // The buffers appended so far; a signal handler may read it.
  std::uint64_t Appended() const { return ring.Filled(); }
  // The slot of the n-th buffer appended (from 0).
  std::size_t Slot(std::uint64_t n) const { return ring.Slot(n); }
  // The first error, or 0.
  int Error() const { return ring.Error(); }
  // Waits until every buffer appended is written or dropped.
  void Drain() { ring.Drain(); }
  // Writes (or drops) what was appended, ends the thread, and returns the
  // first error; the writer may then be started anew.
  int Finish() { return ring.Finish(); }

 private:
  static void* Run(void* writer);

  handoff::Ring ring;
  WriteSlot write_slot;
  void* owner;
  std::uint64_t batch = 1;
};

}  // namespace staging
