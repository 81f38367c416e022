// How often the record loops look for a held signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "loadtab/import_records.h"

namespace loadtab {
namespace {

TEST(SignalLooks, TheRecordsBetweenFollowThePaceOfTheRecords) {
  const struct {
    std::int64_t records_between;
    long long gap_us;
    std::int64_t next;
  } cases[] = {
      {1, 10, 2},             // quick records: twice as many
      {512, 100, 1024},       // up to the most
      {1024, 100, 1024},      //
      {16, 7'000, 16},        // about the time looked for: as many
      {1024, 20'000, 512},    // slower: as many as fit in the time
      {1024, 1'000'000, 10},  // 1,024 records of a memo of a megabyte each
      {1, 1'000'000, 1},      // one record of a second: every record
      {1, 0, 2},              //
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SignalGuard::NextRecordsBetween(c.records_between, c.gap_us), c.next)
        << c.records_between << " records in " << c.gap_us << " us";
  }
}

// Records of one pace from the start: after the first looks no signal
// waits much longer than the time looked for, and quick records are
// looked at only every MaxRecordsUnlooked.
TEST(SignalLooks, ASignalWaitsAboutTheTimeLookedForAtAnyPace) {
  for (long long record_us : {0LL, 1LL, 100LL, 1'000LL, 30'000LL, 2'000'000LL}) {
    std::int64_t between = 1;
    long long longest_wait_us = 0;
    for (int look = 0; look < 40; ++look) {
      const long long gap_us = between * record_us;
      if (look >= 10) longest_wait_us = std::max(longest_wait_us, gap_us);
      between = SignalGuard::NextRecordsBetween(between, gap_us);
    }
    EXPECT_LE(longest_wait_us, std::max(SignalGuard::SignalLookUs, record_us)) << record_us;
    if (record_us <= 1) {
      EXPECT_EQ(between, SignalGuard::MaxRecordsUnlooked) << record_us;
    }
  }
}

}  // namespace
}  // namespace loadtab
