// Long seeded key walks: after every key the table and the view stay sound.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

#include "editor/session.h"
#include "platform/console/headless.h"
#include "platform/console/keys.h"
#include "tests/editor/fake_host.h"

namespace editor::testing {
namespace {

using namespace console::keys;

// Mixes movement, editing and typed characters, both valid and invalid for a cell. Esc is left out
// because it would end the walk early, and the check after the loop expects the whole script to be
// used up.
const console::Key WalkKeys[] = {
    Enter,     Tab,       ShiftTab,  Up,        Down,      PgUp,      PgDn,
    CtrlPgUp,  CtrlPgDn,  F2,        CtrlA,     CtrlD,     CtrlHome,  Backspace,
    Del,       Char('0'), Char('1'), Char('5'), Char('9'), Char('C'), Char('N'),
    Char('D'), Char('x'), Char('-'), Left,      Right,
};

// Takes the generator by reference, so the walk continues the sequence that built the table and a
// seed fixes both. The mapping done by uniform_int_distribution is left to the standard library,
// so a seed repeats its walk only with the same one.
void PushWalk(std::mt19937& random, int length) {
  std::uniform_int_distribution<std::size_t> pick(0, std::size(WalkKeys) - 1);
  for (int i = 0; i < length; ++i) console::headless::PushKey(WalkKeys[pick(random)]);
}

using InvariantsTest = EditorTest;

TEST_F(InvariantsTest, TableAndViewStaySound) {
  // Runs 120 walks, each seed once per program. The remainder by 3 picks the limit: seed 1 gets
  // 40, seed 2 gets 300 and seed 3 gets 25.
  for (unsigned seed = 1; seed <= 60; ++seed) {
    for (bool dumptab : {false, true}) {
      // The default limit, one above it and one of hundreds of entries.
      const int limit = std::array{25, 40, 300}[seed % 3];
      SCOPED_TRACE(std::to_string(seed) + (dumptab ? " DUMPTAB" : " LOADTAB") + " limit " +
                   std::to_string(limit));
      console::headless::Reset();
      context.SetMaxFields(limit);
      std::mt19937 random(seed);
      // From 0 up to and including the limit, so empty and full tables both can occur.
      const int fields = static_cast<int>(random() % (limit + 1));
      std::vector<Field> table = Numbered(fields);
      for (Field& field : table) {
        field.type = "CNDLMc"[random() % 6];
        // Widths from 1 to 20 are drawn without regard to the type, so a walk also meets entries
        // whose width the editor refuses, such as a date that is not 8 wide.
        field.width = 1 + static_cast<int>(random() % 20);
      }
      if (dumptab) {
        // Leaves room for the flag entry that DumptabFields puts in front: at a limit of 25, at
        // most 24 fields and the flag.
        table.resize(std::min(fields, limit - 1));
        DumptabFields(table);
      } else {
        // Up to two columns more than fields, capped at the limit, so some tables start below
        // their column count.
        LoadtabFields(table, std::min(fields + static_cast<int>(random() % 3), limit));
      }
      PushWalk(random, 400);

      const int first_row = dumptab ? 2 : 1;
      // Takes the session through its start by hand instead of calling EditFields, so the state
      // can be checked between keys. The form is drawn and the first pass made with NoKey before
      // Step reads the script.
      Session session = StartSession(host, dumptab ? DumptabOptions : LoadtabOptions);
      DrawForm(session);
      HandleKeyAndBound(session, NoKey);
      int steps = 0;
      while (Step(session)) {
        ++steps;
        const View& view = session.view;
        ASSERT_GE(context.FieldCount, first_row) << "step " << steps;
        ASSERT_LE(context.FieldCount, limit) << "step " << steps;
        if (!dumptab) {
          // The 1 covers a table with no columns, which still holds one empty entry.
          ASSERT_LE(context.FieldCount, std::max(context.ColumnCount, 1)) << "step " << steps;
        }
        ASSERT_GE(view.current, first_row) << "step " << steps;
        ASSERT_LE(view.current, context.FieldCount) << "step " << steps;
        ASSERT_GE(view.current, view.page_first) << "step " << steps;
        // Together with the line above, this keeps the current entry on the visible page.
        ASSERT_LT(view.current - view.page_first, PageSize) << "step " << steps;
        ASSERT_GE(view.column, NameColumn) << "step " << steps;
        ASSERT_LE(view.column, DecimalsColumn) << "step " << steps;
        int length = 0;
        for (int i = 1; i <= context.FieldCount; ++i) length += context.FieldTable[i].width;
        // The sum is taken afresh after each step, so a stored width, an added or a deleted entry
        // that missed RecordLength shows at once.
        ASSERT_EQ(context.RecordLength, length) << "step " << steps;
        if (dumptab) {
          ASSERT_EQ(fields::NameOf(context.FieldTable[1]), "Deleted Fl");
        }
        // The grid shows the entries of the page.
        const int row = ScreenRow(view);
        ASSERT_EQ(console::headless::TextAt(row, 5, 3), host.FormatNumber(view.current, "###"));
        // The limits stay below 1,000, so the format gives five characters, and the two blanks
        // fill the seven columns.
        ASSERT_EQ(console::headless::TextAt(16, 65, 7),
                  "  " + host.FormatNumber(context.FieldCount, ",####"));
      }
      EXPECT_EQ(console::headless::PendingKeys(), 0);
    }
  }
}

}  // namespace
}  // namespace editor::testing
