/*
 * Checks how one record becomes one line of the ASCII file, and how the progress number reports
 * the digits that changed. BuildLine gets the raw record and a list of slices; its result is
 * compared first with hand-written lines, then with a slow and simple version of the same rule on
 * generated records. A further test fills a record with quotation marks to hold the output against
 * MaxLineLength. The progress test replays the reported changes on a row of text, as a screen
 * would receive them.
 */
#include "dumptab/export_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dumptab/progress_number.h"

namespace dumptab {
namespace {

// The buffer has exactly the size MaxLineLength promises, so BuildLine must stay within that
// bound. It is filled with 0xff, a byte the test records do not contain, so a position left
// unwritten shows in the comparison. The returned end pointer gives the real length and is used
// before resize.
std::string Line(std::string_view record, const std::vector<ColumnSlice>& columns, bool flag) {
  std::string out(MaxLineLength(record.size(), columns.size()), '\xff');
  char* end = BuildLine(out.data(), record, columns, flag);
  out.resize(static_cast<std::size_t>(end - out.data()));
  return out;
}

TEST(DumptabLine, ColumnsAreQuotedTrimmedAndEscaped) {
  using namespace std::string_literals;
  struct Case {
    const char* what;
    std::string record;
    // Offsets count from the flag byte at 0, so the first field starts at 1. In the first case the
    // 8 bytes of SMITH put the next slice at 9 and the one after at 17. The slice {0, 0} stands
    // for a name that was not found.
    std::vector<ColumnSlice> columns;
    bool flag;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"three fields",
       " SMITH   "s + "   12.50" + "19920315",
       {{1, 8}, {9, 8}, {17, 8}},
       false,
       "\"SMITH\",\"   12.50\",\"19920315\"\r\n"},
      {"comma kept, trailing blank dropped", " a, b   ", {{1, 7}}, false, "\"a, b\"\r\n"},
      {"leading blanks kept", "    x  ", {{1, 6}}, false, "\"   x\"\r\n"},
      {"trailing NULs and blanks dropped", " ab\0 \0\0"s, {{1, 6}}, false, "\"ab\"\r\n"},
      {"inner NUL kept", " a\0b  "s, {{1, 5}}, false, "\"a\0b\"\r\n"s},
      {"quotation marks doubled", " say \"hi\"", {{1, 8}}, false, "\"say \"\"hi\"\"\"\r\n"},
      {"only a quotation mark", " \"", {{1, 1}}, false, "\"\"\"\"\r\n"},
      {"empty field", "      ", {{1, 5}}, false, "\"\"\r\n"},
      {"unknown name gives an empty column", " ab", {{1, 2}, {0, 0}}, false, "\"ab\",\"\"\r\n"},
      {"flag of a deleted record", "*ab", {{1, 2}}, true, "\"*\",\"ab\"\r\n"},
      {"flag of an active record", " ab", {{1, 2}}, true, "\"\",\"ab\"\r\n"},
      {"columns in any order", " abcd", {{3, 2}, {1, 2}}, false, "\"cd\",\"ab\"\r\n"},
      {"same field twice", " ab", {{1, 2}, {1, 2}}, false, "\"ab\",\"ab\"\r\n"},
      {"no columns, no flag", " ab", {}, false, "\"\"\r\n"},
      {"no columns, flag only", "*ab", {}, true, "\"*\"\r\n"},
      {"other bytes unchanged", " \x1a\r\n\xe9,", {{1, 5}}, false, "\"\x1a\r\n\xe9,\"\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Line(c.record, c.columns, c.flag), c.expected) << c.what;
  }
}

// The rule written plainly: trailing blanks and NULs off, quotation marks doubled.
std::string PlainLine(std::string_view record, const std::vector<ColumnSlice>& columns, bool flag) {
  std::vector<std::string> items;
  // Copies a flag byte that is not blank as it stands; the generated records below use only blank
  // and "*".
  if (flag) items.push_back(record[0] == ' ' ? "" : std::string(1, record[0]));
  for (const ColumnSlice& c : columns) {
    // substr throws when the offset lies beyond the record. A slice of width 0 at the very end is
    // still valid and gives an empty value.
    std::string value(record.substr(c.offset, c.width));
    while (!value.empty() && (value.back() == ' ' || value.back() == '\0')) value.pop_back();
    items.push_back(value);
  }
  // The outer quotation marks are added whatever the list holds, so no items at all still give a
  // pair of them.
  std::string line = "\"";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) line += "\",\"";
    for (char ch : items[i]) line += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  }
  return line + "\"\r\n";
}

TEST(DumptabLine, AgreesWithThePlainRuleOnManyRecords) {
  // Bytes chosen to hit the word-at-a-time paths: blanks and NULs around
  // eight-byte boundaries, quotation marks anywhere.
  const char alphabet[] = {' ', ' ', ' ', '\0', '"', 'a', ',', '\x20' | '\x80', '\xdf'};
  // The fixed seed makes each run test the same records, so a failing round can be repeated.
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so they are shifted out. The
    // result lies in 0 to bound - 1, and bound must not be 0.
    return (seed >> 8) % bound;
  };
  for (int round = 0; round < 3000; ++round) {
    std::vector<ColumnSlice> columns;
    // Starts at 1 to leave room for the flag byte; the columns then follow one another without
    // gaps.
    std::size_t length = 1;
    for (std::uint32_t n = next(5); n > 0; --n) {
      std::size_t width = next(40);
      columns.push_back({length, width});
      length += width;
    }
    std::string record(length, ' ');
    record[0] = next(2) ? '*' : ' ';
    for (std::size_t i = 1; i < length; ++i) {
      record[i] = next(3) == 0 ? alphabet[next(sizeof alphabet)] : 'x';
      // Extra blanks on top of those in the alphabet make longer runs, which exercise the
      // trimming.
      if (next(4) == 0) record[i] = ' ';
    }
    bool flag = next(2) == 1;
    ASSERT_EQ(Line(record, columns, flag), PlainLine(record, columns, flag)) << round;
  }
}

TEST(DumptabLine, WorstCaseFitsTheBound) {
  std::string record(1 + 200, '"');
  std::vector<ColumnSlice> columns = {{1, 100}, {101, 100}, {0, 0}};
  std::string line = Line(record, columns, true);
  EXPECT_LE(line.size(), MaxLineLength(record.size(), columns.size()));
  // The terms are the opening mark, the doubled mark of the flag byte, a separator of 3, 200 for
  // each full column with its separator, and the closing mark with CR LF: 415 in all.
  EXPECT_EQ(line.size(), 1 + 2 + 3 + 200 + 3 + 200 + 3 + 3u);
}

TEST(DumptabProgress, WritingTheChangedDigitsShowsEachNumber) {
  std::string row(40, '.');
  ProgressNumber number;
  for (long n = 1; n <= 123456; ++n) {
    number.Next();
    // The row is kept from one number to the next. If 199 to 200 reported only the last digit, the
    // row would read 190 and the check below would fail.
    row.replace(static_cast<std::size_t>(number.changed_offset()), number.changed().size(),
                number.changed());
    std::string expected(1, ' ');
    expected += std::to_string(n);
    ASSERT_EQ(row.substr(0, expected.size()), expected) << n;
    ASSERT_EQ(number.text(), expected) << n;
    if (n == 1 || n == 10 || n == 100000) {
      EXPECT_EQ(number.changed_offset(), 0) << "a new digit rewrites the whole number";
    } else if (n % 10 != 0) {
      // Without a carry only the last digit changes, as from 41 to 42. A step such as 19 to 20
      // changes more, so multiples of ten are left to the text checks.
      EXPECT_EQ(number.changed().size(), 1u) << n;
    }
  }
}

}  // namespace
}  // namespace dumptab
