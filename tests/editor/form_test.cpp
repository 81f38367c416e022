// What the editor paints: the form, the grid, its paging and the counters.
#include <gtest/gtest.h>

#include <string>

#include "platform/console/headless.h"
#include "tests/editor/fake_host.h"

namespace editor::testing {
namespace {

using console::headless::AttrAt;
using console::headless::TextAt;

// Every cell of the grid area of a row is a blank in 0x70.
bool GridRowBlank(int row) {
  // Starts at column 4, one before the usual three-digit number, so a leftover digit of a
  // four-digit entry number is caught too.
  for (int column = 4; column <= 52; ++column)
    if (TextAt(row, column, 1) != " " || AttrAt(row, column) != 0x70) return false;
  return true;
}

using FormTest = EditorTest;

TEST_F(FormTest, DrawsTitleDescriptionAndTheHelpOfEachProgram) {
  // Both programs share the form and differ in rows 9 and 10 of the help, so one loop checks the
  // common cells and branches for these two.
  for (bool loadtab : {true, false}) {
    SCOPED_TRACE(loadtab ? "LOADTAB" : "DUMPTAB");
    console::headless::Reset();
    host.calls.clear();
    if (loadtab) {
      LoadtabFields({{"NAME", 'C', 10}});
      RunLoadtab("");
    } else {
      DumptabFields({{"NAME", 'C', 10}});
      RunDumptab("");
    }
    // Stops here if nothing was recorded, since front() on an empty vector is undefined. The calls
    // were cleared for this pass, so the first one belongs to this program.
    ASSERT_FALSE(host.calls.empty());
    EXPECT_EQ(host.calls.front(), "ShowTitle");
    EXPECT_EQ(TextAt(1, 1, 10), "TITLE LINE");
    EXPECT_EQ(AttrAt(1, 1), 0x4F);
    EXPECT_EQ(TextAt(25, 2, 16), "DESCRIPTION LINE");
    EXPECT_EQ(AttrAt(25, 2), 0x70);
    EXPECT_EQ(TextAt(7, 63, 9), "F2 = Save");
    if (loadtab) {
      // LOADTAB leaves the two help lines blank, but still in the form's colour: 22 columns from
      // 56 end at 77, and both ends are checked.
      for (int row : {9, 10}) {
        EXPECT_EQ(TextAt(row, 56, 22), std::string(22, ' ')) << row;
        EXPECT_EQ(AttrAt(row, 56), 0x70);
        EXPECT_EQ(AttrAt(row, 77), 0x70);
      }
    } else {
      EXPECT_EQ(TextAt(9, 59, 18), "ctrl-A = Add Field");
      EXPECT_EQ(TextAt(10, 59, 17), "ctrl-D = Delete \"");
    }
  }
}

TEST_F(FormTest, GridRowsAndTheBlankRest) {
  LoadtabFields({{"CUSTNO", 'N', 6},
                 {"NAME", 'C', 30},
                 {"PAID", 'L', 1},
                 {"AMOUNT", 'N', 12, 2},
                 {"when", 'd', 8}});
  // An empty script ends the edit at once, so the grid is seen as first painted, with the cursor
  // on the first name.
  RunLoadtab("");
  EXPECT_EQ(GridRow(7), "  1|CUSTNO    |N|  6| 0");
  EXPECT_EQ(GridRow(8), "  2|NAME      |C| 30| 0");
  EXPECT_EQ(GridRow(9), "  3|PAID      |L|  1| 0");
  EXPECT_EQ(GridRow(10), "  4|AMOUNT    |N| 12| 2");
  // The lower-case type is shown as stored, because the cursor never reached this entry.
  EXPECT_EQ(GridRow(11), "  5|when      |d|  8| 0");
  EXPECT_EQ(AttrAt(11, 5), 0x70);
  EXPECT_EQ(AttrAt(8, 38), 0x70);
  // Five entries fill rows 7 to 11, which leaves 12 to 19 blank.
  for (int row = 12; row <= 19; ++row) EXPECT_TRUE(GridRowBlank(row)) << row;
  EXPECT_EQ(Cursor(), std::make_pair(7, 10));
}

// A page is the 13 rows from 7 to 19. PgDn and PgUp move the page by 13, so from entry 20 PgUp
// shows 7 first, while Up or Down at the edge scrolls by one. When the last entry is just past the
// page, as with 14 entries, ctrl-PgDn scrolls to 2 through 14 with the cursor on row 19; with 20
// it puts entry 20 alone on row 7.
TEST_F(FormTest, Paging) {
  const struct {
    int count;
    const char* script;
    int first_shown;  // the entry on row 7
    int last_row;     // the last grid row drawn; the rest is blank
    std::pair<int, int> cursor;
  } cases[] = {
      {20, "", 1, 19, {7, 10}},
      {20,
       "<Down><Down><Down><Down><Down><Down><Down><Down><Down><Down><Down><Down>",
       1,
       19,
       {19, 10}},
      {20,
       "<Down><Down><Down><Down><Down><Down><Down><Down><Down><Down><Down><Down><Down>",
       2,
       19,
       {19, 10}},
      {20, "<PgDn>", 14, 13, {7, 10}},
      {20, "<PgDn><Down><Down><PgDn>", 20, 7, {7, 10}},
      {25, "<PgDn>", 14, 18, {7, 10}},
      {10, "<PgDn>", 1, 16, {7, 10}},  // one page only: PgDn does nothing
      {20, "<^PgDn>", 20, 7, {7, 10}},
      {14, "<^PgDn>", 2, 19, {19, 10}},
      {20, "<^PgDn><PgUp>", 7, 19, {7, 10}},
      {20, "<^PgDn><^PgUp>", 1, 19, {7, 10}},
      {20, "<PgDn><Up>", 13, 14, {7, 10}},
      {20,
       "<Down><Down><Down><Down><Down><Down><Down><Down><Down><Down><Down><Down><Down>"
       "<Up><Up><Up><Up><Up><Up><Up><Up><Up><Up><Up><Up><Up>",
       1,
       19,
       {7, 10}},
      {20, "<^PgDn><Down>", 20, 7, {7, 10}},
      {3, "<Up><PgUp><Down><Down><Down><Down>", 1, 9, {9, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " entries, " + c.script);
    console::headless::Reset();
    LoadtabFields(Numbered(c.count));
    RunLoadtab(c.script);
    for (int row = 7; row <= c.last_row; ++row) {
      // With 14 shown first, row 13 holds 14 + 13 - 7 = 20, the last of 20 entries.
      const int entry = c.first_shown + row - 7;
      EXPECT_EQ(TextAt(row, 5, 3), host.FormatNumber(entry, "###")) << row;
      // The last name of a table of that many entries is the name of the entry itself, so entry 14
      // gives F14, padded to the cell.
      EXPECT_EQ(TextAt(row, 10, 10), fields::FixedText(Numbered(entry).back().name, 10)) << row;
    }
    // Rows below a short last page must be cleared, or entries of the page before would stay
    // visible.
    for (int row = c.last_row + 1; row <= 19; ++row) EXPECT_TRUE(GridRowBlank(row)) << row;
    EXPECT_EQ(Cursor(), c.cursor);
  }
}

// Hundreds of entries page like a few: entry numbers of three and four
// digits keep their units in column 7, the counters theirs in column 71.
TEST_F(FormTest, PagingThroughHundredsOfEntries) {
  const struct {
    int count;
    const char* script;
    int first_shown;  // the entry on row 7
    int last_row;
    std::pair<int, int> cursor;
  } cases[] = {
      {145, "<PgDn><PgDn><PgDn><PgDn><PgDn><PgDn><PgDn><PgDn><PgDn><PgDn><PgDn>", 144, 8, {7, 10}},
      {145, "<^PgDn>", 145, 7, {7, 10}},
      {145, "<^PgDn><Up>", 144, 8, {7, 10}},
      {145, "<^PgDn><PgUp>", 132, 19, {7, 10}},
      {145, "<^PgDn><PgUp><PgUp><^PgUp>", 1, 19, {7, 10}},
      {145, "<PgDn><PgDn><Up>", 26, 19, {7, 10}},
      {145, "<PgDn><PgDn><PgDn><PgDn><PgUp><PgUp><PgUp><PgUp><PgUp>", 1, 19, {7, 10}},
      {1024, "<^PgDn><PgUp><PgUp>", 998, 19, {7, 10}},
      {1024, "<^PgDn><PgUp><PgUp><PgUp>", 985, 19, {7, 10}},
      {1024, "<^PgDn><Up>", 1023, 8, {7, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " entries, " + c.script);
    console::headless::Reset();
    // Raises the limit before the table is filled, since 145 and 1,024 entries exceed the default.
    context.SetMaxFields(c.count);
    // Width 250 makes the totals easy to check: 145 times 250 is 36,250 and 1,024 times 250 is
    // 256,000.
    LoadtabFields(Numbered(c.count, 'C', 250));
    RunLoadtab(c.script);
    for (int row = 7; row <= c.last_row; ++row) {
      const int entry = c.first_shown + row - 7;
      std::string number = std::to_string(entry);
      // Reads from column 4 so that a fourth digit is included: 145 appears as a blank and three
      // digits, 1023 fills all four columns.
      EXPECT_EQ(TextAt(row, 4, 4), std::string(4 - number.size(), ' ') + number) << row;
      EXPECT_EQ(TextAt(row, 10, 10), fields::FixedText("F" + number, 10)) << row;
    }
    for (int row = c.last_row + 1; row <= 19; ++row) EXPECT_TRUE(GridRowBlank(row)) << row;
    EXPECT_EQ(Cursor(), c.cursor);
    // Seven columns from 65 end at 71, so a longer number grows to the left and its units stay in
    // place.
    EXPECT_EQ(TextAt(16, 65, 7), c.count == 145 ? "    145" : "  1,024");
    EXPECT_EQ(TextAt(19, 65, 7), c.count == 145 ? " 36,250" : "256,000");
  }
}

TEST_F(FormTest, DumptabStartsOnEntryTwoWithTheFlagShown) {
  DumptabFields({{"NAME", 'C', 20}});
  RunDumptab("");
  EXPECT_EQ(GridRow(7), "  1|Deleted Fl|C|  1| 0");
  EXPECT_EQ(GridRow(8), "  2|NAME      |C| 20| 0");
  EXPECT_EQ(Cursor(), std::make_pair(8, 10));
  // The flag entry counts toward the record: 1 + 20 = 21.
  EXPECT_EQ(TextAt(19, 67, 5), "   21");
}

// The upper counter is the number of entries, the lower one the sum of their widths: 10 + 8 + 254
// = 272, and four times 254 plus 218 gives 1,234. Decimals add nothing, as the last case shows:
// width 7 with 3 decimals still counts 7.
TEST_F(FormTest, Counters) {
  const struct {
    std::vector<Field> table;
    const char* script;
    const char* count;
    const char* length;
  } cases[] = {
      {{{"A", 'C', 10}, {"B", 'D', 8}, {"C", 'C', 254}}, "", "    3", "  272"},
      {{{"A", 'C', 254}, {"B", 'C', 254}, {"C", 'C', 254}, {"D", 'C', 254}, {"E", 'C', 218}},
       "",
       "    5",
       "1,234"},
      // A stored width counts at once.
      {{{"A", 'C', 10}, {"B", 'C', 8}}, "<Tab><Tab><^Home>12<Enter>", "    2", "   20"},
      {{{"A", 'N', 10}}, "<Tab><Tab><^Home>7<Tab><^Home>3<Enter>", "    1", "    7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    console::headless::Reset();
    LoadtabFields(c.table);
    RunLoadtab(c.script);
    EXPECT_EQ(TextAt(16, 67, 5), c.count);
    EXPECT_EQ(TextAt(19, 67, 5), c.length);
    EXPECT_EQ(AttrAt(16, 67), 0x70);
    EXPECT_EQ(AttrAt(19, 71), 0x70);
  }
}

TEST_F(FormTest, AnEmptyTableIsOneEmptyEntry) {
  // LOADTAB with no fields at all.
  LoadtabFields({});
  // The editor adds the empty entry itself, so the script can type straight into it. The closing
  // Enter in Decimals leaves the table at one entry.
  RunLoadtab("ID<Tab>N<Tab>5<Enter><Enter>");
  EXPECT_EQ(context.FieldCount, 1);
  EXPECT_EQ(GridRow(7), "  1|ID        |N|  5| 0");
  EXPECT_TRUE(GridRowBlank(8));
  EXPECT_EQ(TextAt(16, 67, 5), "    1");
  EXPECT_EQ(TextAt(19, 67, 5), "    5");

  // DUMPTAB with the flag entry alone gets one empty entry the cursor can reach.
  console::headless::Reset();
  // Only the flag entry is loaded here, so the count of 2 below comes from the editor adding one.
  DumptabFields({});
  RunDumptab("");
  EXPECT_EQ(context.FieldCount, 2);
  EXPECT_EQ(GridRow(8), "  2|          | |  0| 0");
  EXPECT_EQ(Cursor(), std::make_pair(8, 10));
}

}  // namespace
}  // namespace editor::testing
