/*
 * Counts to 123456 and copies just the changed part of each number into a row of dots, which must
 * then show a blank and the full number, the same as text().
 */
#include "dumptab/progress_number.h"

#include <gtest/gtest.h>

#include <string>

namespace dumptab {
namespace {

TEST(DumptabProgress, WritingTheChangedDigitsShowsEachNumber) {
  std::string row(40, '.');
  ProgressNumber number;
  for (long n = 1; n <= 123456; ++n) {
    number.Next();
    row.replace(static_cast<std::size_t>(number.changed_offset()), number.changed().size(),
                number.changed());
    std::string expected(1, ' ');
    expected += std::to_string(n);
    ASSERT_EQ(row.substr(0, expected.size()), expected) << n;
    ASSERT_EQ(number.text(), expected) << n;
    if (n == 1 || n == 10 || n == 100000) {
      EXPECT_EQ(number.changed_offset(), 0) << "a new digit rewrites the whole number";
    } else if (n % 10 != 0) {
      // Without a carry one digit changes, as from 41 to 42.
      EXPECT_EQ(number.changed().size(), 1u) << n;
    }
  }
}

}  // namespace
}  // namespace dumptab
