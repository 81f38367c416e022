#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/handoff/handoff.h"

namespace {

// One slot holds one number; the drainer checks that each arrives once, in
// turn, and was not written over while it waited.
struct Passing {
  explicit Passing(std::size_t size, std::uint64_t fill_batch, std::uint64_t drain_batch)
      : ring(size), slots(size), fill_batch(fill_batch), drain_batch(drain_batch) {}
  handoff::Ring ring;
  std::vector<std::uint64_t> slots;
  std::uint64_t fill_batch;
  std::uint64_t drain_batch;
  std::uint64_t count = 0;
  std::vector<std::uint64_t> seen;

  void Fill() {
    for (std::uint64_t n = 0; n < count; ++n) {
      if (!ring.WaitToFill(n, fill_batch)) return;
      slots[ring.Slot(n)] = n;
      ring.Hand();
    }
  }
  void DrainAll() {
    for (std::uint64_t n = 0; n < count && ring.WaitToDrain(n, drain_batch); ++n) {
      seen.push_back(slots[ring.Slot(n)]);
      ring.Release();
    }
  }
};

struct PassCase {
  const char* name;
  std::size_t size;
  std::uint64_t fill_batch;
  std::uint64_t drain_batch;
  std::uint64_t count;
  bool helper_fills;  // reading ahead; else writing behind
};

class RingPassing : public testing::TestWithParam<PassCase> {};

TEST_P(RingPassing, EverySlotArrivesOnceInTurn) {
  const PassCase& c = GetParam();
  Passing passing(c.size, c.fill_batch, c.drain_batch);
  passing.count = c.count;
  auto* fill = +[](void* p) -> void* {
    static_cast<Passing*>(p)->Fill();
    return nullptr;
  };
  auto* drain = +[](void* p) -> void* {
    static_cast<Passing*>(p)->DrainAll();
    return nullptr;
  };
  ASSERT_EQ(passing.ring.Start(c.helper_fills ? fill : drain, &passing), 0);
  if (c.helper_fills) {
    passing.DrainAll();
  } else {
    passing.Fill();
    // A drainer that waits for a batch larger than what is left is woken
    // by the drain, not left asleep.
    passing.ring.Drain();
    EXPECT_EQ(passing.ring.Drained(), c.count);
  }
  passing.ring.Finish();
  ASSERT_EQ(passing.seen.size(), c.count);
  for (std::uint64_t n = 0; n < c.count; ++n) ASSERT_EQ(passing.seen[n], n);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, RingPassing,
    testing::Values(PassCase{"OneSlotAhead", 1, 1, 1, 2000, true},
                    PassCase{"AheadInBatches", 16, 4, 1, 20000, true},
                    PassCase{"AheadBatchAsLargeAsTheRing", 4, 4, 1, 5000, true},
                    PassCase{"OneSlotBehind", 1, 1, 1, 2000, false},
                    PassCase{"BehindInBatches", 8, 1, 2, 20000, false},
                    PassCase{"BehindBatchLargerThanTheRest", 32, 1, 8, 1001, false},
                    PassCase{"NothingPassed", 3, 1, 3, 0, false}),
    [](const testing::TestParamInfo<PassCase>& info) { return info.param.name; });

TEST(Ring, StopEndsAFillerThatWaitsForRoom) {
  Passing passing(2, 1, 1);
  passing.count = 100;  // nobody drains: the filler waits at the third slot
  auto* fill = +[](void* p) -> void* {
    static_cast<Passing*>(p)->Fill();
    return nullptr;
  };
  ASSERT_EQ(passing.ring.Start(fill, &passing), 0);
  passing.ring.WaitToDrain(1);
  passing.ring.Finish();
  EXPECT_EQ(passing.ring.Filled(), 0u) << "a finished ring starts anew";
}

TEST(Ring, TheDrainerTakesWhatWasHandedBeforeTheStop) {
  Passing passing(4, 1, 4);
  passing.count = 3;
  passing.Fill();
  // The drainer would take more: only the stop ends its wait for the fourth.
  passing.count = 100;
  auto* drain = +[](void* p) -> void* {
    static_cast<Passing*>(p)->DrainAll();
    return nullptr;
  };
  ASSERT_EQ(passing.ring.Start(drain, &passing), 0);
  passing.ring.Finish();
  EXPECT_EQ(passing.seen, (std::vector<std::uint64_t>{0, 1, 2}));
}

TEST(Ring, KeepsTheFirstErrorUntilFinished) {
  handoff::Ring ring(2);
  EXPECT_EQ(ring.Error(), 0);
  ring.Fail(ENOSPC);
  ring.Fail(EIO);
  EXPECT_EQ(ring.Error(), ENOSPC);
  ring.Finish();
  EXPECT_EQ(ring.Error(), 0);
}

}  // namespace
