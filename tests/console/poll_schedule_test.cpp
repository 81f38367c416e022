#include "platform/console/poll_schedule.h"

#include <gtest/gtest.h>

namespace console {
namespace {

struct Counts {
  long long clock_reads = 0;
  long long terminal_reads = 0;
};

// Makes `calls` ReadKey-like calls spaced gap_ns apart on a fake clock.
Counts RunCalls(long long calls, long long gap_ns, PollSchedule& s, long long& now_ns) {
  Counts counts;
  for (long long i = 0; i < calls; ++i, now_ns += gap_ns) {
    if (!ClockDue(s)) continue;
    ++counts.clock_reads;
    if (ReadDue(s, now_ns / 1000)) ++counts.terminal_reads;
  }
  return counts;
}

TEST(PollSchedule, QuickCallsReadTheClockRarelyAndTheTerminalByTime) {
  PollSchedule s;
  long long now_ns = 5'000'000'000;
  // A million calls 50 ns apart: 50 ms of a tight loop.
  Counts c = RunCalls(1'000'000, 50, s, now_ns);
  EXPECT_LE(c.clock_reads, 1'000'000 / MaxStride + 64);
  EXPECT_GE(c.terminal_reads, 50'000 / PollIntervalUs - 1);
  EXPECT_LE(c.terminal_reads, 50'000 / PollIntervalUs + 2);
}

TEST(PollSchedule, SlowCallsReadOnEveryCall) {
  PollSchedule s;
  long long now_ns = 5'000'000'000;
  RunCalls(100'000, 50, s, now_ns);  // widen the stride first
  Counts c = RunCalls(100, (PollIntervalUs + 1) * 1000, s, now_ns);
  // The stride falls back to one at the first slow gap; from then on every
  // call reads the clock and, the interval being over, the terminal.
  EXPECT_GE(c.clock_reads, 100 - MaxStride);
  EXPECT_EQ(c.terminal_reads, c.clock_reads);
}

TEST(PollSchedule, ReadAfterAWaitDefersTheNextRead) {
  PollSchedule s;
  MarkRead(s, 1'000'000);
  EXPECT_TRUE(ClockDue(s));
  EXPECT_FALSE(ReadDue(s, 1'000'000 + PollIntervalUs - 1));
  EXPECT_TRUE(ClockDue(s));
  EXPECT_TRUE(ReadDue(s, 1'000'000 + 2 * PollIntervalUs));
}

}  // namespace
}  // namespace console
