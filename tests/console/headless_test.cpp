/*
 * Runs the console interface against an in-memory screen and a scripted keyboard. Tests act
 * through the ordinary calls such as Print, SetCursor and NextKey, then look at the result through
 * the headless functions. The backend keeps global state, so the fixture resets it and starts
 * interactive mode before each test. Rows and columns are counted from 1, while Buffer is indexed
 * from 0.
 */
#include "platform/console/headless.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console/console.h"
#include "platform/console/keys.h"

namespace console {
namespace {

class Headless : public ::testing::Test {
 protected:
  // Reset comes first so that keys, cells and handlers left by an earlier test are gone before
  // Start.
  void SetUp() override {
    headless::Reset();
    Start(Mode::Interactive);
  }
};

// Gives the full row that RowText returns. The text must not be longer than Columns, or the
// unsigned subtraction would wrap to a huge count.
std::string Padded(const std::string& text) {
  return text + std::string(Columns - text.size(), ' ');
}

TEST_F(Headless, ResetGivesABlankScreen) {
  for (int row : {1, 13, 25}) EXPECT_EQ(headless::RowText(row), Padded("")) << row;
  EXPECT_EQ(headless::AttrAt(25, 80), ConsoleAttribute);
  int row = 0, column = 0, start = 0, end = 0;
  GetCursor(row, column);
  GetCursorShape(start, end);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(start, 6);
  EXPECT_EQ(end, 7);
}

TEST_F(Headless, PrintWrapsPastColumn80) {
  // Columns 78 to 80 take ABC, D and E go on to row 4, and the cursor rests after them in column
  // 3.
  SetCursor(3, 78);
  Print("ABCDE");
  EXPECT_EQ(headless::TextAt(3, 78, 3), "ABC");
  EXPECT_EQ(headless::TextAt(4, 1, 2), "DE");
  int row = 0, column = 0;
  GetCursor(row, column);
  EXPECT_EQ(row, 4);
  EXPECT_EQ(column, 3);
}

TEST_F(Headless, PrintLineOnRow25ScrollsTheWholeBuffer) {
  Buffer()[0] = MakeCell('T', 0x4F);  // the title row goes too, as on a PC
  SetCursor(3, 1);
  for (int n = 3; n <= 26; ++n) PrintLine("line " + std::to_string(n));
  EXPECT_EQ(headless::RowText(1), Padded("line 3"));
  EXPECT_EQ(headless::AttrAt(1, 1), ConsoleAttribute);
  EXPECT_EQ(headless::RowText(24), Padded("line 26"));
  EXPECT_EQ(headless::RowText(25), Padded(""));
  int row = 0, column = 0;
  GetCursor(row, column);
  EXPECT_EQ(row, 25);
  EXPECT_EQ(column, 1);
}

TEST_F(Headless, PrintKeepsBytesAndAttribute) {
  // Escape, bell and the byte 0x9B must land in cells as they are, not act as terminal controls.
  Print(std::string("\x1b\x9b\x07\xC9", 4));
  EXPECT_EQ(headless::CharAt(1, 1), 0x1B);
  EXPECT_EQ(headless::CharAt(1, 2), 0x9B);
  EXPECT_EQ(headless::CharAt(1, 3), 0x07);
  EXPECT_EQ(headless::CharAt(1, 4), 0xC9);
  EXPECT_EQ(headless::AttrAt(1, 4), ConsoleAttribute);
}

TEST_F(Headless, ClearBlanksAndHomesTheCursor) {
  // Offset 5 * Columns + 5 counts from 0, so it is row 6, column 6 in the calls below.
  Buffer()[5 * Columns + 5] = MakeCell('X', 0x1E);
  SetCursor(10, 10);
  Clear();
  EXPECT_EQ(headless::CharAt(6, 6), ' ');
  EXPECT_EQ(headless::AttrAt(6, 6), ConsoleAttribute);
  int row = 0, column = 0;
  GetCursor(row, column);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(column, 1);
}

TEST_F(Headless, CursorIsClampedToTheScreen) {
  int row = 0, column = 0;
  SetCursor(0, 99);
  GetCursor(row, column);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(column, 80);
  SetCursor(30, -4);
  GetCursor(row, column);
  EXPECT_EQ(row, 25);
  EXPECT_EQ(column, 1);
}

TEST_F(Headless, KeyScriptInOrderThenEsc) {
  headless::PushKeys({keys::F2, keys::Enter});
  headless::PushText("a");
  EXPECT_EQ(headless::PendingKeys(), 3);
  Key key;
  ASSERT_TRUE(ReadKey(key));
  EXPECT_EQ(key, keys::F2);
  EXPECT_EQ(NextKey(), keys::Enter);
  EXPECT_EQ(NextKey(), keys::Char('a'));
  // Taking the last scripted key does not yet count as exhausted; that shows once a key has been
  // asked for beyond the script, where NextKey supplies Esc so that a waiting loop can end.
  EXPECT_FALSE(headless::ScriptExhausted());
  EXPECT_FALSE(ReadKey(key));
  EXPECT_EQ(NextKey(), keys::Esc);
  EXPECT_TRUE(headless::ScriptExhausted());
  EXPECT_GE(headless::PresentCount(), 3);
}

TEST_F(Headless, BatchModeCopiesConsoleLinesToStderr) {
  // SetUp has already started interactive mode, so the state is reset before starting again in
  // batch mode.
  headless::Reset();
  Start(Mode::Batch);
  EXPECT_EQ(CurrentMode(), Mode::Batch);
  Print("Checking ");
  PrintLine("A.DBF");
  // Print adds no line end, so both calls form one line on stderr while the screen buffer still
  // receives the text.
  EXPECT_EQ(headless::BatchOutput(), "Checking A.DBF\n");
  EXPECT_EQ(headless::TextAt(1, 1, 14), "Checking A.DBF");
}

// Serves as an address to compare; this test does not call it.
void CloseFiles() {}

TEST_F(Headless, BeepsStopAndInterruptHandlerAreRecorded) {
  Beep();
  Beep();
  EXPECT_EQ(headless::BeepCount(), 2);
  SetInterruptHandler(CloseFiles);
  EXPECT_EQ(headless::InterruptHandler(), &CloseFiles);
  Stop(Leave::KeepMessages);
  EXPECT_TRUE(headless::Stopped());
  EXPECT_EQ(headless::LastLeave(), Leave::KeepMessages);
  headless::Reset();
  EXPECT_EQ(headless::InterruptHandler(), nullptr);
}

}  // namespace
}  // namespace console
