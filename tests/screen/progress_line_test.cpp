#include "screen/progress_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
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

// The line on stderr: records always; bytes when the meter gives them, with
// the input's size when known; the rate once time has passed; the time left
// from the bytes' rate when the size is known; the totals at the end.
TEST(ProgressText, SaysWhatIsKnown) {
  struct Case {
    std::int64_t records, bytes, size;
    double seconds;
    bool final;
    std::string text;
  };
  const Case cases[] = {
      {1, 12, -1, 0, false, "1 record  12 B"},
      {250000, 999, -1, 0.5, false, "250000 records  999 B  500000 records/s"},
      {250000, 1000, -1, 0.5, false, "250000 records  1.0 kB  500000 records/s"},
      {250000, 999949, -1, 0.5, false, "250000 records  999.9 kB  500000 records/s"},
      {250000, 999950, -1, 0.5, false, "250000 records  1.0 MB  500000 records/s"},
      {400000, 31'000'000, 124'000'000, 2, false,
       "400000 records  31.0 MB of 124.0 MB  200000 records/s  0:06 left"},
      // Left: 3,000 s at the rate so far, past the hour 3 h 20 min.
      {10, 1000, 4'001'000, 1, false, "10 records  1.0 kB of 4.0 MB  10 records/s  1:06:40 left"},
      // A file that grew while it was read: nothing left, not a negative time.
      {5, 2000, 1000, 1, false, "5 records  2.0 kB of 1.0 kB  5 records/s  0:00 left"},
      {0, 0, 1000, 0.3, false, "0 records  0 B of 1.0 kB"},
      {3, -1, -1, 1, false, "3 records  3 records/s"},
      {1000000, 124'216'586, 124'216'586, 1.44, true,
       "1000000 records  124.2 MB in 1.4 s  694444 records/s"},
      {90000000, 9'000'000'000, -1, 75, true,
       "90000000 records  9.0 GB in 1:15  1200000 records/s"},
      {0, 0, -1, 0, true, "0 records  0 B in 0.0 s"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProgressText(c.records, c.bytes, c.size, c.seconds, c.final), c.text)
        << c.records << " records, " << c.bytes << " bytes";
}

// --progress wins over whatever stderr is; --quiet silences a terminal; the
// tests' stderr is no terminal, so the default shows nothing here.
TEST(BatchProgress, ForcedQuietOrATerminal) {
  EXPECT_EQ(BatchProgress(true, false), Progress::Terminal);
  EXPECT_EQ(BatchProgress(false, true), Progress::None);
  if (::isatty(STDERR_FILENO) == 0) {
    EXPECT_EQ(BatchProgress(false, false), Progress::None);
  }
}

}  // namespace
}  // namespace screen
