// Passing work between a program's thread and a helper thread of its own
// (reading ahead, writing behind): a ring of buffers handed between the
// two, the count of steps it is built on, and the start of a helper that
// takes no signal.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace handoff {

// A count of steps (blocks read, pages written) that one thread raises and
// one other thread waits on. The waiter names the count it waits for, so
// that it may sleep through several steps and be woken once: waking a
// thread costs more than the work of one step. The waiter goes to sleep at
// once, with no spinning or yielding first: on a loaded machine a yield
// may hand the core to another process until its time is up.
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
    if (sleeping.exchange(0, std::memory_order_seq_cst) != 0) WakeSleeper();
  }

  // Back to 0, while no thread uses the count.
  void Reset() {
    count.store(0);
    wanted.store(0);
    sleeping.store(0);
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
      Sleep();
    }
  }

 private:
  // Sleeps while sleeping is 1 (it may also return early).
  void Sleep();
  void WakeSleeper();

  std::atomic<std::uint64_t> count{0};
  std::atomic<std::uint64_t> wanted{0};
  std::atomic<std::uint32_t> sleeping{0};  // the waiter's futex word
};

// A fixed set of slots (buffers) handed in turn from one thread, the
// filler, to one other, the drainer, one of the two a helper thread that
// the ring starts and ends. The n-th slot filled over the ring's life
// (from 0) is slot n % size; it is free to fill again once the one before
// it in its place is drained. The helper's first error is kept for the
// other thread. The counts are lock-free atomics, so that a signal handler
// on either thread may read them; each side's count has a cache line of
// its own, so that raising one does not slow the other side's reads.
class Ring {
 public:
  explicit Ring(std::size_t size) : size(size) {}
  ~Ring() { Finish(); }
  Ring(const Ring&) = delete;
  Ring& operator=(const Ring&) = delete;

  std::size_t Size() const { return size; }
  std::size_t Slot(std::uint64_t n) const { return static_cast<std::size_t>(n % size); }
  std::uint64_t Filled() const { return filled.Load(); }
  std::uint64_t Drained() const { return drained.Load(); }

  // The filler: waits until slot n is free, and when it must wait, until
  // batch more are, to be woken once for them; false once stopped.
  bool WaitToFill(std::uint64_t n, std::uint64_t batch = 1) {
    if (n >= size && drained.Load() <= n - size)
      drained.WaitFor(n - size + batch, [&] { return stopped.load(); });
    return !stopped.load(std::memory_order_relaxed);
  }
  // The filled slot goes to the drainer.
  void Hand() { filled.Raise(); }
  // The drainer: waits until slot n is filled, and when it must wait, until
  // batch are or the filler drains the ring. What was handed over is still
  // drained after a stop: false once stopped with nothing left.
  bool WaitToDrain(std::uint64_t n, std::uint64_t batch = 1) {
    while (filled.Load() <= n) {
      if (stopped.load()) return false;
      filled.WaitFor(n + batch,
                     [&] { return stopped.load() || (draining.load() && filled.Load() > n); });
    }
    return true;
  }
  // The drained slot is free again.
  void Release() { drained.Raise(); }
  // The filler: waits until every slot handed over is drained.
  void Drain();

  // The helper keeps its first error (an errno or a code of its caller's).
  void Fail(int error) {
    int none = 0;
    first_error.compare_exchange_strong(none, error);
  }
  int Error() const { return first_error.load(std::memory_order_relaxed); }

  // Starts run(argument) as the helper, as StartQuietThread does; returns 0
  // or the error of a thread that cannot be started.
  int Start(void* (*run)(void*), void* argument, std::initializer_list<int> own = {});
  bool Started() const { return started; }
  // Stops both sides and, once the helper has ended, makes the ring new
  // again. The drainer drains what was handed over before it ends.
  // Returns the helper's first error, which the new ring forgets.
  int Finish();

 private:
  alignas(64) StepCount filled;
  alignas(64) StepCount drained;
  alignas(64) std::atomic<bool> stopped{false};
  std::atomic<bool> draining{false};
  std::atomic<int> first_error{0};
  std::size_t size;
  pthread_t helper{};
  bool started = false;
};

// Starts run(argument) on a new thread with every signal blocked but those
// in own, which only the thread's own calls raise (a broken pipe, a fault)
// and which it keeps as the caller has them, so that the calling thread
// alone sees the others; returns 0, or the error of a thread that cannot
// be started.
int StartQuietThread(pthread_t& thread, void* (*run)(void*), void* argument,
                     std::initializer_list<int> own = {});

}  // namespace handoff
