// Passing work between a program's thread and a helper thread of its own
// (reading ahead, writing behind): a count of steps one thread takes and
// the other waits on, and the start of a helper that takes no signal.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <initializer_list>

namespace handoff {

// A count of steps (blocks read, pages written) that one thread raises and
// one other thread waits on. The waiter names the count it waits for, so
// that it may sleep through several steps and be woken once: waking a
// thread costs more than the work of one step.
class StepCount {
 public:
  std::uint64_t Load() const { return count.load(std::memory_order_acquire); }

  // Takes steps, and wakes the waiter once its count is reached.
  void Raise(std::uint64_t steps = 1) {
    const std::uint64_t now = count.fetch_add(steps, std::memory_order_seq_cst) + steps;
    if (sleeping.load(std::memory_order_seq_cst) != 0 &&
        now >= wanted.load(std::memory_order_seq_cst))
      Wake();
  }

  // Wakes the waiter whatever it waits for, to look at what else changed
  // (a stop, a drain): its wait returns once give_up() is true.
  void Wake() {
    sleeping.store(0, std::memory_order_seq_cst);
    sleeping.notify_one();
  }

  // Waits until the count reaches target or give_up() is true; returns the
  // count. give_up is looked at before each sleep and after each Wake.
  template <typename GiveUp>
  std::uint64_t WaitFor(std::uint64_t target, GiveUp give_up) {
    wanted.store(target, std::memory_order_seq_cst);
    for (;;) {
      sleeping.store(1, std::memory_order_seq_cst);
      const std::uint64_t now = count.load(std::memory_order_seq_cst);
      if (now >= target || give_up()) {
        sleeping.store(0, std::memory_order_relaxed);
        return now;
      }
      sleeping.wait(1, std::memory_order_seq_cst);
    }
  }

 private:
  std::atomic<std::uint64_t> count{0};
  std::atomic<std::uint64_t> wanted{0};
  std::atomic<std::uint32_t> sleeping{0};  // the waiter's futex word
};

// Starts run(argument) on a new thread with every signal blocked but those
// in own, which only the thread's own calls raise (a broken pipe, a fault)
// and which it keeps as the caller has them, so that the calling thread
// alone sees the others; returns 0, or the error of a thread that cannot
// be started.
int StartQuietThread(pthread_t& thread, void* (*run)(void*), void* argument,
                     std::initializer_list<int> own = {});

}  // namespace handoff
