#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/staging/file_calls.h"

namespace staging {
namespace {

// Buffers of one number each; the write of the number fail_at fails with
// failure, as a full disk would.
struct Numbers {
  explicit Numbers(std::size_t slots) : slots(slots) {}
  std::vector<std::uint64_t> slots;
  std::vector<std::uint64_t> written;
  std::uint64_t fail_at = ~std::uint64_t{0};
  int failure = 0;

  static int Write(void* numbers, std::size_t slot) {
    Numbers& self = *static_cast<Numbers*>(numbers);
    if (self.slots[slot] == self.fail_at) return self.failure;
    self.written.push_back(self.slots[slot]);
    return 0;
  }
};

struct WriterCase {
  const char* name;
  std::size_t slots;
  std::uint64_t batch;
  std::uint64_t count;
  std::uint64_t fail_at;
  int failure;
};

class BackgroundWriting : public testing::TestWithParam<WriterCase> {};

TEST_P(BackgroundWriting, WritesInTurnUntilTheFirstFailure) {
  const WriterCase& c = GetParam();
  Numbers numbers(c.slots);
  numbers.fail_at = c.fail_at;
  numbers.failure = c.failure;
  BackgroundWriter writer(c.slots, &Numbers::Write, &numbers);
  ASSERT_EQ(writer.Start(c.batch), 0);
  for (std::uint64_t n = 0; n < c.count; ++n) {
    numbers.slots[writer.Free()] = n;
    writer.Append();
  }
  writer.Drain();
  EXPECT_EQ(writer.Error(), c.failure);
  EXPECT_EQ(writer.Finish(), c.failure);
  std::vector<std::uint64_t> expected;
  for (std::uint64_t n = 0; n < c.count && n < c.fail_at; ++n) expected.push_back(n);
  EXPECT_EQ(numbers.written, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, BackgroundWriting,
    testing::Values(WriterCase{"EveryBufferWritten", 3, 1, 500, ~std::uint64_t{0}, 0},
                    WriterCase{"WokenInBatches", 8, 2, 1001, ~std::uint64_t{0}, 0},
                    WriterCase{"FullDiskDropsTheRest", 3, 1, 40, 7, ENOSPC},
                    WriterCase{"FirstWriteFails", 2, 1, 10, 0, EIO},
                    WriterCase{"LastWriteFails", 4, 2, 9, 8, ENOSPC}),
    [](const testing::TestParamInfo<WriterCase>& info) { return info.param.name; });

TEST(BackgroundWriter, FinishWritesWhatWasAppendedAndStartsAnew) {
  Numbers numbers(4);
  numbers.fail_at = 1;
  numbers.failure = ENOSPC;
  BackgroundWriter writer(4, &Numbers::Write, &numbers);
  ASSERT_EQ(writer.Start(4), 0);
  // Fewer than the batch: only the end wakes the thread for them.
  numbers.slots[writer.Free()] = 0;
  writer.Append();
  EXPECT_EQ(writer.Finish(), 0);
  EXPECT_EQ(numbers.written, std::vector<std::uint64_t>{0});
  EXPECT_FALSE(writer.Started());
  // A new run forgets the old one's count and failure.
  ASSERT_EQ(writer.Start(), 0);
  EXPECT_EQ(writer.Appended(), 0u);
  numbers.slots[writer.Free()] = 1;
  writer.Append();
  numbers.slots[writer.Free()] = 2;
  writer.Append();
  EXPECT_EQ(writer.Finish(), ENOSPC);
  EXPECT_EQ(writer.Error(), 0);
  EXPECT_EQ(numbers.written, std::vector<std::uint64_t>{0});
}

}  // namespace
}  // namespace staging
