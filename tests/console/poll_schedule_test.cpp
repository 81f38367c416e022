#include "platform/console/poll_schedule.h"

#include <gtest/gtest.h>

namespace console {
namespace {

struct Counts {
  long long clock_reads = 0;
  long long terminal_reads = 0;
};

// A caller of ReadKey on a fake clock: ReadKey's countdown and the schedule.
struct Caller {
  PollSchedule schedule;
  int countdown = 1;
  long long now_ns = 5'000'000'000;

  // Makes `calls` calls spaced gap_ns apart, each clock reading `stride`
  // calls after the one before.
  Counts Run(long long calls, long long gap_ns) {
    Counts counts;
    for (long long i = 0; i < calls; ++i, now_ns += gap_ns) {
      if (--countdown > 0) continue;
      ++counts.clock_reads;
      if (ReadDue(schedule, now_ns / 1000)) ++counts.terminal_reads;
      countdown = schedule.stride;
    }
    return counts;
  }
};

TEST(PollSchedule, QuickCallsReadTheClockRarelyAndTheTerminalByTime) {
  Caller caller;
  // A million calls 50 ns apart: 50 ms of a tight loop.
  Counts c = caller.Run(1'000'000, 50);
  EXPECT_LE(c.clock_reads, 1'000'000 / MaxStride + 64);
  EXPECT_GE(c.terminal_reads, 50'000 / PollIntervalUs - 1);
  EXPECT_LE(c.terminal_reads, 50'000 / PollIntervalUs + 2);
}

TEST(PollSchedule, SlowCallsReadOnEveryCall) {
  Caller caller;
  caller.Run(100'000, 50);  // widen the stride first
  Counts c = caller.Run(100, (PollIntervalUs + 1) * 1000);
  // The stride falls back to one at the first slow gap; from then on every
  // call reads the clock and, the interval being over, the terminal.
  EXPECT_GE(c.clock_reads, 100 - MaxStride);
  EXPECT_EQ(c.terminal_reads, c.clock_reads);
}

TEST(PollSchedule, ReadAfterAWaitDefersTheNextRead) {
  PollSchedule s;
  MarkRead(s, 1'000'000);
  EXPECT_EQ(s.stride, 1);
  EXPECT_FALSE(ReadDue(s, 1'000'000 + PollIntervalUs - 1));
  EXPECT_TRUE(ReadDue(s, 1'000'000 + 2 * PollIntervalUs));
}

}  // namespace
}  // namespace console
