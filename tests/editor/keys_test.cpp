// Moving the cursor, appending, adding and deleting fields.
#include <gtest/gtest.h>

#include <string>

#include "platform/console/headless.h"
#include "tests/editor/fake_host.h"

namespace editor::testing {
namespace {

using console::headless::BeepCount;

constexpr const char* NotHere = "Insert or Delete fields in the Definition File, not here.";
constexpr const char* ZeroWidth =
    "The Width column may not be 0.  Enter a value there, then move on.";

std::vector<std::string> Names(const fields::Context& context) {
  std::vector<std::string> names;
  for (const Field& field : TableOf(context)) names.push_back(field.name);
  return names;
}

std::vector<std::string> FieldNames(int count) {
  std::vector<std::string> names;
  for (const Field& field : Numbered(count)) names.push_back(field.name);
  return names;
}

using KeysTest = EditorTest;

TEST_F(KeysTest, DumptabNeverReachesTheFlagEntry) {
  const char* scripts[] = {
      "<Up>",
      "<PgUp>",
      "<^PgUp>",
      "<Down><Up><Up>",
      "<Down><Down><Down><Down><Down><Down><Down><Down><Down><Down><Down><Down><Down><Down>"
      "<PgUp><Up>",
      "<^PgDn><^PgUp><Up>",
      "<PgDn><PgUp><PgUp>",
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    console::headless::Reset();
    DumptabFields(Numbered(19));
    RunDumptab(script);
    EXPECT_EQ(Cursor(), std::make_pair(8, 10));
    EXPECT_EQ(GridRow(7), "  1|Deleted Fl|C|  1| 0");
  }
}

TEST_F(KeysTest, TheColumnCountIsThatOfTheEntryTheKeyIsPressedOn) {
  const struct {
    const char* script;
    std::pair<int, int> cursor;
  } cases[] = {
      {"<Tab><Tab><Tab>", {7, 49}},             // N: four columns
      {"<Tab><Tab><Tab><Down>", {8, 49}},       // lands in the C entry's Decimals
      {"<Tab><Tab><Tab><Down><Tab>", {8, 10}},  // ... and leaves it to column 1
      {"<S-Tab>", {7, 49}},                     // wraps to the last column of N
      {"<Down><S-Tab>", {8, 38}},               // ... and of C
      {"<Down><Tab><Tab><Up>", {7, 38}},
      {"<Down><Tab><Tab><Tab>", {8, 10}},   // last entry, no room to append
      {"<Tab><Tab><Tab><Enter>", {8, 10}},  // past Decimals: next entry
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    console::headless::Reset();
    LoadtabFields({{"AMOUNT", 'N', 10, 2}, {"NAME", 'C', 20}});
    RunLoadtab(c.script);
    EXPECT_EQ(Cursor(), c.cursor);
    EXPECT_EQ(context.FieldCount, 2);
  }
}

TEST_F(KeysTest, EnterAndTabAppendAtTheEnd) {
  const struct {
    bool dumptab;
    int fields;
    int column_count;  // LOADTAB
    const char* script;
    int count;
    std::pair<int, int> cursor;
  } cases[] = {
      {false, 2, 3, "<Down><Enter><Enter><Enter>", 3, {9, 10}},
      {false, 2, 3, "<Down><Tab><Tab><Tab>", 3, {9, 10}},
      {false, 2, 2, "<Down><Enter><Enter><Enter>", 2, {8, 10}},  // at ColumnCount
      {false, 2, 3, "<Enter><Enter><Enter>", 2, {8, 10}},        // not the last entry
      {true, 1, 0, "<Enter><Enter><Enter>", 3, {9, 10}},
      // The appended entry has no name: Enter goes no further.
      {true, 1, 0, "<Enter><Enter><Enter><Enter><Enter><Enter>", 3, {9, 10}},
      {true, 24, 0, "<^PgDn><Enter><Enter><Enter>", 25, {7, 10}},  // full
      // Appending on row 19 scrolls.
      {true, 12, 0, "<^PgDn><Tab><Tab><Tab>", 14, {19, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.dumptab ? "DUMPTAB " : "LOADTAB ") + c.script);
    console::headless::Reset();
    if (c.dumptab) {
      DumptabFields(Numbered(c.fields));
      RunDumptab(c.script);
    } else {
      LoadtabFields(Numbered(c.fields), c.column_count);
      RunLoadtab(c.script);
    }
    EXPECT_EQ(context.FieldCount, c.count);
    EXPECT_EQ(Cursor(), c.cursor);
    EXPECT_EQ(BeepCount(), 0);
  }
}

TEST_F(KeysTest, AnAppendedEntryKeepsTheCursorUntilItHasAWidth) {
  LoadtabFields(Numbered(2), 3);
  // Append, name it, try to leave upwards.
  RunLoadtab("<Down><Enter><Enter><Enter>NEW<Up>");
  EXPECT_EQ(host.messages.back(), ZeroWidth);
  EXPECT_EQ(BeepCount(), 1);
  EXPECT_EQ(Cursor(), std::make_pair(9, 10));
  EXPECT_EQ(GridRow(9), "  3|NEW       | |  0| 0");

  // Once the width cell is confirmed (offered as 1), the cursor may leave.
  console::headless::Reset();
  LoadtabFields(Numbered(2), 3);
  RunLoadtab("<Down><Enter><Enter><Enter>NEW<Tab><Tab><Tab><Up>");
  EXPECT_EQ(BeepCount(), 0);
  EXPECT_EQ(Cursor(), std::make_pair(8, 10));
  EXPECT_EQ(GridRow(9), "  3|NEW       |C|  1| 0");
}

TEST_F(KeysTest, TheZeroWidthCheckHoldsOnEveryMove) {
  // DUMPTAB: ctrl-A puts a blank entry (width 0) on entry 2; each move away
  // brings the cursor back to it, on screen.
  const struct {
    const char* script;
    std::pair<int, int> cursor;
    char type = ' ';
  } cases[] = {
      {"<Down>", {8, 10}},           {"<Up>", {8, 10}},
      {"<Tab><Down>", {8, 29}, 'C'},  // the type offered is stored on the way
      {"<PgDn>", {7, 10}},            // the page had moved on: entry 2 comes back on row 7
      {"<^PgDn>", {7, 10}},          {"<PgDn><Down>", {7, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    console::headless::Reset();
    DumptabFields(Numbered(20));
    host.messages.clear();
    RunDumptab(std::string("<^A>X") + c.script);
    EXPECT_EQ(host.messages.back(), ZeroWidth);
    EXPECT_EQ(Cursor(), c.cursor);
    EXPECT_EQ(GridRow(c.cursor.first), std::string("  2|X         |") + c.type + "|  0| 0");
    EXPECT_EQ(context.FieldCount, 22);
  }
}

TEST_F(KeysTest, LoadtabRefusesToAddOrDelete) {
  for (const char* script : {"<^A>", "<^D>", "<Down><Tab><^D>"}) {
    SCOPED_TRACE(script);
    console::headless::Reset();
    LoadtabFields(Numbered(3), 5);
    RunLoadtab(script);
    EXPECT_EQ(host.messages.back(), NotHere);
    EXPECT_EQ(MessageRow(), NotHere);
    EXPECT_EQ(BeepCount(), 1);
    EXPECT_EQ(Names(context), (std::vector<std::string>{"F1", "F2", "F3"}));
  }
}

TEST_F(KeysTest, DumptabAddsAndDeletes) {
  const struct {
    int fields;
    const char* script;
    std::vector<std::string> names;  // without the flag entry
    std::pair<int, int> cursor;
  } cases[] = {
      {3, "<Down><^A>", {"F1", "", "F2", "F3"}, {9, 10}},
      {3, "<Down><Tab><Tab><^A>", {"F1", "", "F2", "F3"}, {9, 38}},  // same column
      {3, "<^A>A<Tab>N<Tab>5<Down>", {"A", "F1", "F2", "F3"}, {9, 38}},
      {3, "<Tab><^Home><^A>", {"F1", "F2", "F3"}, {8, 29}},  // an empty cell adds nothing
      {24, "<^A>", FieldNames(24), {8, 10}},                 // 25 entries: nothing
      {3, "<^D>", {"F2", "F3"}, {8, 10}},
      {3, "<Down><Down><^D>", {"F1", "F2"}, {9, 10}},        // the last one
      {3, "<^A><^D>", {"F1", "F2", "F3"}, {8, 10}},          // a just-added entry
      {3, "<Tab><Tab><^Home>0<^D>", {"F2", "F3"}, {8, 38}},  // unchecked width, then gone
      {3, "<^Home><^D>", {"F2", "F3"}, {8, 10}},             // empty name, then gone
      {1, "<^D>", {"F1"}, {8, 10}},                          // the only field stays
      {1, "<^D><^D><^D>", {"F1"}, {8, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    console::headless::Reset();
    DumptabFields(Numbered(c.fields));
    RunDumptab(c.script);
    std::vector<std::string> names = Names(context);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "Deleted Fl");
    names.erase(names.begin());
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(Cursor(), c.cursor);
    EXPECT_EQ(BeepCount(), 0);
    int length = 0;
    for (const Field& field : TableOf(context)) length += field.width;
    EXPECT_EQ(context.RecordLength, length);
  }
}

// The limit is the context's MaxFields: ctrl-A and the append of Enter stop
// at it, and a table handed over with more entries is cut back to it.
TEST_F(KeysTest, TheFieldLimitIsTheContextsMaxFields) {
  const struct {
    int limit;
    int fields;  // of the table, after the flag entry
    const char* script;
    int count;
  } cases[] = {
      {25, 23, "<^A>", 25},
      {25, 24, "<^A>", 25},
      {25, 24, "<^PgDn><Enter><Enter><Enter>", 25},
      {40, 38, "<^A>", 40},
      {40, 39, "<^A>", 40},
      {40, 38, "<^PgDn><Enter><Enter><Enter>", 40},
      {40, 39, "<^PgDn><Enter><Enter><Enter>", 40},
      {1024, 1022, "<^A>", 1024},
      {1024, 1023, "<^A>", 1024},
      {1024, 1023, "<^PgDn><Enter><Enter><Enter>", 1024},
      {40, 60, "", 40},  // cut back
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.limit) + " " + std::to_string(c.fields) + " " + c.script);
    console::headless::Reset();
    context.SetMaxFields(std::max(c.limit, c.fields + 1));
    DumptabFields(Numbered(c.fields));
    context.MaxFields = c.limit;
    RunDumptab(c.script);
    EXPECT_EQ(context.FieldCount, c.count);
    EXPECT_EQ(BeepCount(), 0);
  }
}

}  // namespace
}  // namespace editor::testing
