#include "platform/handoff/handoff.h"

#include <signal.h>

namespace handoff {

int StartQuietThread(pthread_t& thread, void* (*run)(void*), void* argument,
                     std::initializer_list<int> own) {
  // A new thread starts with its creator's mask: blocked from its first
  // instruction, with no window for a signal to land in it.
  sigset_t held;
  sigset_t kept;
  sigfillset(&held);
  for (int signal : own) sigdelset(&held, signal);
  // Added to the caller's mask: a signal it holds stays held.
  pthread_sigmask(SIG_BLOCK, &held, &kept);
  const int error = pthread_create(&thread, nullptr, run, argument);
  pthread_sigmask(SIG_SETMASK, &kept, nullptr);
  return error;
}

}  // namespace handoff
