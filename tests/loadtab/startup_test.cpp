#include "loadtab/startup.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "loadtab/program.h"

namespace loadtab {
namespace {

TEST(LoadtabNames, OneNamePerWordUpperCasedForShowingAndKeptAsTyped) {
  struct {
    std::vector<std::string> words;
    std::string shown[3];
    std::string typed[3];
  } cases[] = {
      {{"cust.def", "Cust.txt", "cust.dbf"},
       {"CUST.DEF", "CUST.TXT", "CUST.DBF"},
       {"cust.def", "Cust.txt", "cust.dbf"}},
      {{"t.def", "my data.csv", " Sales Report.dbf "},
       {"T.DEF", "MY DATA.CSV", " SALES REPORT.DBF "},
       {"t.def", "my data.csv", " Sales Report.dbf "}},
      {{"a", "b", "c", "fourth", "fifth"}, {"A", "B", "C"}, {"a", "b", "c"}},
      {{"a.def", "b.txt"}, {"A.DEF", "B.TXT", ""}, {"a.def", "b.txt", ""}},
      {{"", "b", "c"}, {"", "B", "C"}, {"", "b", "c"}},
      {{}, {"", "", ""}, {"", "", ""}},
      {{"d\xe9"
        "f.def",
        "x", "y"},
       {"D\xe9"
        "F.DEF",
        "X", "Y"},
       {"d\xe9"
        "f.def",
        "x", "y"}},
  };
  for (const auto& c : cases) {
    Program program;
    fields::CommandLine line;
    line.names = c.words;
    ReadNames(program, line);
    const std::string row = ::testing::PrintToString(c.words);
    EXPECT_EQ(program.DefinitionFileName, c.shown[0]) << row;
    EXPECT_EQ(program.context.SourceFileName, c.shown[1]) << row;
    EXPECT_EQ(program.context.TargetFileName, c.shown[2]) << row;
    EXPECT_EQ(program.DefinitionPath, c.typed[0]) << row;
    EXPECT_EQ(program.SourcePath, c.typed[1]) << row;
    EXPECT_EQ(program.TargetPath, c.typed[2]) << row;
  }
}

TEST(LoadtabPrepareTables, MovesSkippedColumnsOutOfTheFieldTable) {
  fields::Context context;
  const std::pair<int, const char*> loaded[] = {{0, ""}, {10, "A"}, {0, ""}, {8, "B"}, {0, ""}};
  for (const auto& [width, name] : loaded) {
    fields::FieldDescriptor& entry = context.FieldTable[++context.FieldCount];
    entry.width = static_cast<std::uint8_t>(width);
    if (width != 0) {
      fields::SetName(entry, name);
      entry.type = 'C';
    }
  }
  PrepareTables(context);
  EXPECT_EQ(context.ColumnCount, 5);
  EXPECT_EQ(context.FieldCount, 2);
  EXPECT_EQ(context.ColumnTable[2].width, 10);
  EXPECT_EQ(context.ColumnTable[5].width, 0);
  EXPECT_EQ(fields::NameOf(context.FieldTable[1]), "A");
  EXPECT_EQ(fields::NameOf(context.FieldTable[2]), "B");
  EXPECT_EQ(context.FieldTable[2].width, 8);
  EXPECT_EQ(context.FieldTable[3].width, 0);
  EXPECT_EQ(context.FieldTable[3].type, 0);
}

}  // namespace
}  // namespace loadtab
