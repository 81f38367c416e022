#include "platform/handoff/handoff.h"

#include <signal.h>

namespace handoff {

bool StartQuietThread(pthread_t& thread, void* (*run)(void*), void* argument) {
  // A new thread starts with its creator's mask: blocked from its first
  // instruction, with no window for a signal to land in it.
  sigset_t all;
  sigset_t kept;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &kept);
  const bool started = pthread_create(&thread, nullptr, run, argument) == 0;
  pthread_sigmask(SIG_SETMASK, &kept, nullptr);
  return started;
}

}  // namespace handoff
