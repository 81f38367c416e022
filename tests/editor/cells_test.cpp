// Checking and storing each cell, the messages of a refusal, and the hints.
#include <gtest/gtest.h>

#include <string>

#include "platform/console/headless.h"
#include "tests/editor/fake_host.h"

namespace editor::testing {
namespace {

using console::headless::AttrAt;
using console::headless::BeepCount;
using console::headless::CharAt;

constexpr const char* NameFirst = "Enter a name first, then move on.";
constexpr const char* NotHere = "Insert or Delete fields in the Definition File, not here.";

std::string Range(int limit) {
  return "Error:  this number must be > 0 and < " + std::to_string(limit) +
         "   ctrl-D = Delete Field";
}

using CellsTest = EditorTest;

TEST_F(CellsTest, ChecksAndStores) {
  const struct {
    Field field;
    const char* script;
    Field stored;
    std::string message;  // the last one shown; "" when it must be a hint
    int beeps;
    std::pair<int, int> cursor;
  } cases[] = {
      // Width.
      {{"A", 'C', 10}, "<Tab><Tab><^Home>0<Enter>", {"A", 'C', 10}, Range(255), 1, {7, 38}},
      {{"A", 'C', 10}, "<Tab><Tab><^Home>255<Enter>", {"A", 'C', 10}, Range(255), 1, {7, 38}},
      {{"A", 'C', 10}, "<Tab><Tab><^Home>254<Enter>", {"A", 'C', 254}, "", 0, {7, 10}},
      {{"A", 'C', 10}, "<Tab><Tab><^Home>x<Enter>", {"A", 'C', 10}, Range(255), 1, {7, 38}},
      {{"A", 'C', 10}, "<Tab><Tab><^Home>2.5<Enter>", {"A", 'C', 2}, "", 0, {7, 10}},
      {{"A", 'C', 10}, "<Tab><Tab><^Home>3.5<Enter>", {"A", 'C', 4}, "", 0, {7, 10}},
      {{"A", 'N', 10}, "<Tab><Tab><^Home>20<Enter>", {"A", 'N', 10}, Range(20), 1, {7, 38}},
      // An N 24.15 read from a definition file stays when its cells are
      // passed; a width or decimals typed keep the editor's limits.
      {{"A", 'N', 24, 15}, "<Tab><Tab><Enter><Enter>", {"A", 'N', 24, 15}, "", 0, {7, 10}},
      {{"A", 'N', 24, 15}, "<Tab><Tab><^Home>23<Enter>", {"A", 'N', 24, 15}, Range(20), 1, {7, 38}},
      {{"A", 'N', 30, 20}, "<Tab><Tab><Tab><Enter>", {"A", 'N', 30, 20}, "", 0, {7, 10}},
      {{"A", 'N', 30, 20},
       "<Tab><Tab><Tab><^Home>19<Enter>",
       {"A", 'N', 30, 20},
       Range(16),
       1,
       {7, 49}},
      {{"A", 'D', 8},
       "<Tab><Tab><^Home>7<Enter>",
       {"A", 'D', 8},
       "dBase DATE fields must be 8 characters wide.",
       1,
       {7, 38}},
      {{"A", 'D', 8},
       "<Tab><Tab><^Home>7<^D>",
       {"A", 'D', 8},
       "dBase DATE fields must be 8 characters wide.",
       1,
       {7, 38}},
      {{"A", 'M', 10},
       "<Tab><Tab><^Home>1<Enter>",
       {"A", 'M', 10},
       "dBase MEMO fields must be 10 characters wide.",
       1,
       {7, 38}},
      {{"A", 'L', 1},
       "<Tab><Tab><^Home>2<Enter>",
       {"A", 'L', 1},
       "dBase LOGICAL fields must be 1 character wide.",
       1,
       {7, 38}},
      {{"A", 'L', 1}, "<Tab><Tab><Enter>", {"A", 'L', 1}, "", 0, {7, 10}},
      // ctrl-D stores a width unchecked, cut to what the byte holds; LOADTAB
      // then refuses the delete.
      {{"A", 'C', 10}, "<Tab><Tab><^Home>0<^D>", {"A", 'C', 0}, NotHere, 1, {7, 38}},
      {{"A", 'C', 10}, "<Tab><Tab><^Home>999<^D>", {"A", 'C', 255}, NotHere, 1, {7, 38}},
      {{"A", 'C', 10}, "<Tab><Tab><^Home>-5<^D>", {"A", 'C', 0}, NotHere, 1, {7, 38}},
      {{"A", 'c', 10}, "<S-Tab><^Home>300<Enter>", {"A", 'c', 255}, "", 0, {7, 10}},
      {{"A", 'c', 10}, "<S-Tab><^Home>0<Enter>", {"A", 'c', 10}, Range(32768), 1, {7, 38}},
      // Letters without a width rule of their own: 1 to 254. Shift-Tab reaches
      // the Width cell without passing the Type cell, which would store a capital.
      {{"A", 'n', 10}, "<S-Tab><^Home>255<Enter>", {"A", 'n', 10}, Range(255), 1, {7, 38}},
      {{"A", ' ', 10}, "<S-Tab><^Home>254<Enter>", {"A", ' ', 254}, "", 0, {7, 10}},
      // Decimals.
      {{"A", 'N', 19, 2},
       "<Tab><Tab><Tab><^Home>16<Enter>",
       {"A", 'N', 19, 2},
       Range(16),
       1,
       {7, 49}},
      {{"A", 'N', 10, 2}, "<Tab><Tab><Tab><^Home>0<Enter>", {"A", 'N', 10, 0}, "", 0, {7, 10}},
      {{"A", 'N', 19, 2}, "<Tab><Tab><Tab><^Home>15<Enter>", {"A", 'N', 19, 15}, "", 0, {7, 10}},
      // An N field holds fewer decimals than its width, as the table library
      // has it: the editor refuses what the library would.
      {{"A", 'N', 10, 2}, "<Tab><Tab><Tab><^Home>9<Enter>", {"A", 'N', 10, 9}, "", 0, {7, 10}},
      {{"A", 'N', 10, 2},
       "<Tab><Tab><Tab><^Home>10<Enter>",
       {"A", 'N', 10, 2},
       Range(10),
       1,
       {7, 49}},
      {{"A", 'N', 10, 2},
       "<Tab><Tab><Tab><^Home>-1<Enter>",
       {"A", 'N', 10, 2},
       Range(10),
       1,
       {7, 49}},
      // ctrl-D stores decimals unchecked, cut to the 0-15 they may hold.
      {{"A", 'N', 10, 2}, "<Tab><Tab><Tab><^Home>20<^D>", {"A", 'N', 10, 15}, NotHere, 1, {7, 49}},
      {{"A", 'N', 10, 2}, "<Tab><Tab><Tab><^Home>300<^D>", {"A", 'N', 10, 15}, NotHere, 1, {7, 49}},
      // Type.
      {{"A", 'C', 10},
       "<Tab>X<Enter>",
       {"A", 'C', 10},
       "This field must be one of these: CNLMD",
       1,
       {7, 29}},
      {{"A", 'C', 10}, "<Tab>n<Enter>", {"A", 'N', 10}, "", 0, {7, 38}},
      {{"A", 'C', 10}, "<Tab><^Home><Enter>", {"A", ' ', 10}, "", 0, {7, 38}},
      {{"A", 'd', 8},
       "<Tab><Enter>",
       {"A", 'D', 8},
       "dBase DATE fields must be 8 characters wide.",
       0,
       {7, 38}},
      // Name: typed letters become capitals; an empty one is refused.
      {{"A", 'C', 10}, "<^Home>cust_no<Enter>", {"CUST_NO", 'C', 10}, "", 0, {7, 29}},
      {{"A", 'C', 10}, "<^Home><Enter>", {"A", 'C', 10}, NameFirst, 1, {7, 10}},
      {{"A", 'C', 10}, "<^Home><F2>", {"A", 'C', 10}, NameFirst, 1, {7, 10}},
      {{"A", 'C', 10}, "<^Home><^D>", {"", 'C', 10}, NotHere, 1, {7, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.field.type + "' " + c.script);
    console::headless::Reset();
    host.messages.clear();
    host.conversions.clear();
    LoadtabFields({c.field});
    RunLoadtab(c.script);
    ASSERT_EQ(context.FieldCount, 1);
    const fields::FieldDescriptor& entry = context.FieldTable[1];
    EXPECT_EQ(fields::NameOf(entry), c.stored.name);
    EXPECT_EQ(entry.type, c.stored.type);
    EXPECT_EQ(entry.width, c.stored.width);
    EXPECT_EQ(entry.decimals, c.stored.decimals);
    if (!c.message.empty()) {
      EXPECT_EQ(MessageRow(), c.message);
    }
    EXPECT_EQ(BeepCount(), c.beeps);
    EXPECT_EQ(Cursor(), c.cursor);
    EXPECT_TRUE(host.conversions.empty());
  }
}

TEST_F(CellsTest, AnErasedTypeIsStoredBlankAndOfferedAgainAsC) {
  LoadtabFields({{"A", 'N', 10}, {"B", 'C', 5}});
  RunLoadtab("<Tab><^Home><Enter><S-Tab>");
  EXPECT_EQ(context.FieldTable[1].type, ' ');
  EXPECT_EQ(CharAt(7, 29), 'C');  // the cell as offered when Esc ended the edit
  EXPECT_EQ(AttrAt(7, 29), 0x70);
}

TEST_F(CellsTest, ALowerCaseTypeShowsAsStoredAndIsOfferedAsACapital) {
  LoadtabFields({{"A", 'c', 10}, {"B", 'n', 5}});
  RunLoadtab("<Down><Tab>");
  EXPECT_EQ(GridRow(7), "  1|A         |c| 10| 0");
  EXPECT_EQ(CharAt(8, 29), 'N');
  EXPECT_EQ(context.FieldTable[2].type, 'n');
}

TEST_F(CellsTest, AnEmptyNameMayLeaveOnlyTheLastOfSeveralEntries) {
  const struct {
    int fields;
    const char* script;
    bool refused;
  } cases[] = {
      {2, "<^Home><Down>", true},       // not the last entry
      {2, "<Down><^Home><Up>", false},  // the last of two
      {1, "<^Home><Tab>", true},        // the only one
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    console::headless::Reset();
    host.messages.clear();
    std::vector<Field> table{{"FIRST", 'C', 5}, {"SECOND", 'C', 5}};
    table.resize(c.fields);
    LoadtabFields(table);
    RunLoadtab(c.script);
    EXPECT_EQ(BeepCount(), c.refused ? 1 : 0);
    if (c.refused) {
      EXPECT_EQ(MessageRow(), NameFirst);
    }
    EXPECT_EQ(TableOf(context).size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i)
      EXPECT_EQ(TableOf(context)[i].name, table[i].name);  // nothing stored
  }
}

TEST_F(CellsTest, HintsShowWhenTheColumnChanges) {
  LoadtabFields({{"A", 'N', 10, 2}, {"B", 'C', 5}, {"C", 'D', 8}, {"D", 'C', 5}});
  RunLoadtab("<Tab><Tab><Tab><Down><S-Tab><Down><Down><Up><Tab>");
  const std::string name_hint = "dBase field names may contain these characters:   A-Z, 0-9 and _.";
  const std::string date = "dBase DATE fields must be 8 characters wide.";
  const std::vector<std::string> expected{
      name_hint, "Enter one of these: CNLMD", "Enter 1 - 19", "Enter 1 - 15",
      // Down in the Decimals column: no new hint.
      "Enter 1 - 254",  // Shift-Tab to B's Width
      date,             // Down to the date entry: shown at once
      // Down to D's Width, in the same column: the date message stays.
      date,       // Up: shown again
      name_hint,  // Tab past the last column: next entry, column 1
  };
  EXPECT_EQ(host.messages, expected);
  EXPECT_EQ(BeepCount(), 0);
}

TEST_F(CellsTest, DumptabHasItsOwnNameHint) {
  DumptabFields({{"A", 'C', 5}});
  RunDumptab("");
  EXPECT_EQ(MessageRow(), "Don't edit names or we'll be unable to find them.  Use:  A-Z, 0-9, _");
}

}  // namespace
}  // namespace editor::testing
