// When ReadKey looks at the terminal. A conversion calls ReadKey once per
// record, so the terminal is read at most every PollIntervalUs. Reading the
// clock is cheap but a system call on some machines, so during a run of
// quick calls it is read only every `stride` calls (up to MaxStride: ReadKey
// counts them down); a slow caller reads it on every call.
#pragma once

namespace console {

constexpr long long PollIntervalUs = 4000;
constexpr int MaxStride = 256;

struct PollSchedule {
  int stride = 1;
  long long last_clock_us = 0;
  long long last_read_us = -PollIntervalUs;
};

// Takes the clock reading, read `stride` calls after the one before; true
// when the terminal should be read now.
bool ReadDue(PollSchedule& schedule, long long now_us);
// The terminal was read at now_us by other means (a wait for a key).
void MarkRead(PollSchedule& schedule, long long now_us);

}  // namespace console
