#include "dumptab/export_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dumptab {
namespace {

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
    std::vector<ColumnSlice> columns;
    bool flag;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"three fields", " SMITH   "s + "   12.50" + "19920315", {{1, 8}, {9, 8}, {17, 8}}, false,
       "\"SMITH\",\"   12.50\",\"19920315\"\r\n"},
      {"comma kept, trailing blank dropped", " a, b   ", {{1, 7}}, false, "\"a, b\"\r\n"},
      {"leading blanks kept", "    x  ", {{1, 6}}, false, "\"   x\"\r\n"},
      {"trailing NULs and blanks dropped", " ab\0 \0\0"s, {{1, 6}}, false, "\"ab\"\r\n"},
      {"inner NUL kept", " a\0b  "s, {{1, 5}}, false, "\"a\0b\"\r\n"s},
      {"quotation marks doubled", " say \"hi\"", {{1, 8}}, false, "\"say \"\"hi\"\"\"\r\n"},
      {"only a quotation mark", " \"", {{1, 1}}, false, "\"\"\"\"\r\n"},
      {"empty field", "      ", {{1, 5}}, false, "\"\"\r\n"},
      {"unknown name gives an empty column", " ab", {{1, 2}, {0, 0}}, false,
       "\"ab\",\"\"\r\n"},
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

TEST(DumptabLine, WorstCaseFitsTheBound) {
  std::string record(1 + 200, '"');
  std::vector<ColumnSlice> columns = {{1, 100}, {101, 100}, {0, 0}};
  std::string line = Line(record, columns, true);
  EXPECT_LE(line.size(), MaxLineLength(record.size(), columns.size()));
  EXPECT_EQ(line.size(), 1 + 2 + 3 + 200 + 3 + 200 + 3 + 3u);
}

}  // namespace
}  // namespace dumptab
