#include "screen/progress_line.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console/headless.h"

namespace screen {
namespace {

using console::headless::AttrAt;
using console::headless::TextAt;

TEST(ProgressLine, EachRecordShowsItsNumberRewritingTheDigitsThatChanged) {
  console::headless::Reset();
  {
    ProgressLine line(Progress::Screen);
    EXPECT_EQ(TextAt(23, 18, 39), "Working on record #  (Esc = Cancel) :  ");
    EXPECT_EQ(AttrAt(23, 18), 15);
    for (long n = 1; n <= 123456; ++n) {
      line.Show(n);
      std::string expected(1, ' ');
      expected.append(std::to_string(n)).push_back(' ');
      ASSERT_EQ(TextAt(23, 57, static_cast<int>(expected.size())), expected) << n;
    }
  }
  RecordNumberText number;
  const struct {
    int count;
    int changed;  // the first position the last increment changed
  } steps[] = {{1, 1}, {9, 1}, {10, 1}, {11, 2}, {19, 2}, {20, 1}, {99, 2}, {100, 1}, {101, 3}};
  int counted = 0;
  for (const auto& step : steps) {
    int changed = 0;
    while (counted < step.count) {
      changed = number.Increment();
      ++counted;
    }
    EXPECT_EQ(number.Text(), std::string(1, ' ').append(std::to_string(step.count)));
    EXPECT_EQ(changed, step.changed) << step.count;
  }
  ProgressLine::Erase();
  EXPECT_EQ(TextAt(23, 1, 80), std::string(80, ' '));
}

}  // namespace
}  // namespace screen
