#include "platform/console/poll_schedule.h"

#include <algorithm>

namespace console {
namespace {

// Calls closer together than QuickGapUs widen the stride; a gap above
// SlowGapUs means the caller is slow and the clock is read every call again.
constexpr long long QuickGapUs = 100;
constexpr long long SlowGapUs = 1000;

}  // namespace

bool ReadDue(PollSchedule& s, long long now_us) {
  const long long gap = now_us - s.last_clock_us;
  s.last_clock_us = now_us;
  if (gap < QuickGapUs) {
    s.stride = std::min(s.stride * 2, MaxStride);
  } else if (gap > SlowGapUs) {
    s.stride = 1;
  }
  if (now_us - s.last_read_us < PollIntervalUs) return false;
  s.last_read_us = now_us;
  return true;
}

void MarkRead(PollSchedule& s, long long now_us) {
  s.last_clock_us = now_us;
  s.last_read_us = now_us;
  s.stride = 1;
}

}  // namespace console
