#include "platform/handoff/handoff.h"

#include <linux/futex.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace handoff {

void StepCount::Sleep() {
  ::syscall(SYS_futex, &sleeping, FUTEX_WAIT_PRIVATE, 1, nullptr, nullptr, 0);
}

void StepCount::WakeSleeper() {
  ::syscall(SYS_futex, &sleeping, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void Ring::Drain() {
  const std::uint64_t all = filled.Load();
  if (drained.Load() >= all) return;
  draining.store(true);
  filled.Wake();
  drained.WaitFor(all, [] { return false; });
  draining.store(false);
}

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

int Ring::Start(void* (*run)(void*), void* argument, std::initializer_list<int> own) {
  const int error = StartQuietThread(helper, run, argument, own);
  started = error == 0;
  return error;
}

int Ring::Finish() {
  if (started) {
    stopped.store(true);
    filled.Wake();
    drained.Wake();
    pthread_join(helper, nullptr);
    started = false;
  }
  filled.Reset();
  drained.Reset();
  stopped.store(false);
  draining.store(false);
  return first_error.exchange(0);
}

}  // namespace handoff
