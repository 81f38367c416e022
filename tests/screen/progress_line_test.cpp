#include "screen/progress_line.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console/console.h"
#include "platform/console/headless.h"

namespace screen {
namespace {

using console::headless::AttrAt;
using console::headless::TextAt;

// The number as the screen shows it: the headless readers look as the
// terminal does before it shows the cells.
TEST(ProgressLine, EachRecordShowsItsNumberWhenTheScreenIsLookedAt) {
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
  ProgressLine::Erase();
  EXPECT_EQ(TextAt(23, 1, 80), std::string(80, ' '));
}

// A record writes no cell; the number the line ends on stays on the screen.
TEST(ProgressLine, TheCellsWaitForTheScreenAndKeepTheLastNumber) {
  console::headless::Reset();
  const console::Cell* cells = console::Buffer();
  auto number_cell = [&](int column) { return static_cast<char>(cells[22 * 80 + column - 1]); };
  {
    ProgressLine line(Progress::Screen);
    for (long n = 1; n <= 99; ++n) line.Show(n);
    EXPECT_EQ(number_cell(58), ' ');
    console::Present();
    EXPECT_EQ(number_cell(58), '9');
    line.Show(100);
    line.Show(101);
  }
  EXPECT_EQ(TextAt(23, 57, 5), " 101 ");
}

}  // namespace
}  // namespace screen
