/*
 * Runs the line editor and the key readers against the headless console, where keys are queued in
 * advance and results are read back from the cell buffer. The editor is driven by one table: for
 * each row the loop prepares a known screen and cursor shape, queues the keys, lets EditLine run
 * to its end and compares text, length, exit code, cursor, colours and neighbouring cells. Screen,
 * keys and cursor shape belong to the console, so a test calls Reset before it queues keys. An
 * empty queue answers Esc and is recorded as exhausted, which tells a reader that waits from one
 * that polls.
 */
#include "screen/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/headless.h"
#include "platform/console/keys.h"
#include "screen/key_text.h"
#include "tests/screen/picture.h"

namespace screen {
namespace {

namespace keys = console::keys;
using console::Key;
using console::headless::AttrAt;
using console::headless::CharAt;
using console::headless::TextAt;

// Makes one ordinary key press per byte. The loop variable is unsigned, so a byte such as 0xE9
// reaches keys::Char as 233 and not as a negative number where char is signed.
std::vector<Key> Typed(std::string_view text) {
  std::vector<Key> typed;
  for (unsigned char c : text) typed.push_back(keys::Char(c));
  return typed;
}

// Appends second to its own copy of first, so a table row can follow typed text with special keys:
// Then(Typed("xy"), {keys::Enter}) gives x, y, Enter.
std::vector<Key> Then(std::vector<Key> first, const std::vector<Key>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

const std::string NoExitKeys;
// An exit list holds one byte per key. For F2 that byte is 0x3C, which is 60, and the row that
// lists it expects the same number negated, -60, after passing over the unlisted F3.
const std::string F2Only = "\x3C";

// One run of EditLine: its inputs, the keys to feed it and, in the out_ members, what must come
// back. Members with an initializer may be left out of a row. Designated initializers have to
// follow declaration order, so moving a member here breaks the rows that name it.
struct EditCase {
  const char* name;
  // Its size is also the width of the field, so trailing blanks count: "AB   " is a field of five
  // columns that holds two characters.
  std::string text;
  std::vector<Key> keys;
  // Has as many bytes as text in every row, because an edit shifts, blanks or replaces characters
  // but does not resize the string.
  std::string out_text;
  // Position of the last non-blank character counted from 1, or 0 for a blank field: "ACDE " gives
  // 4. Only the space is blank, so "A", NUL, tab, space gives 3.
  int out_length;
  // 13 for Enter, 27 for Esc, otherwise negative: the character code of a control key (ctrl-D
  // gives -4) or the scan code of an extended key (Down gives -80).
  int out_exit;
  // Counted on from the field's first column without wrapping at 80. A field of five that starts
  // in column 78 can end with 82, which is column 2 of the next row.
  int out_cursor;
  // A start outside the field is pulled to its nearer end. With "ABC" in columns 10 to 12, a
  // cursor of 3 starts on 10 and one of 200 on 12.
  int cursor = 10;
  std::string exit_keys = NoExitKeys;
  bool insert = false;  // the cursor shape at the start
  // With 1, typing "x1e,E$+-.9a " stores only "1e,E$+-.9"; the x, the a and the closing space are
  // dropped, so the cursor stops at 19 after nine steps from 10. The value 2 does not switch the
  // filter on, and x is stored.
  int numeric = 0;
  // Applies to the text passed in as well as to typed letters: "ab  " with c and z typed over it
  // gives "CZ  ". Higher bits do not disturb it, so 0x101 acts like 1.
  int upper = 0;
  int row = 5;
  int column = 10;
  int leave = 0x70;
  int edit = 0x0F;
};

TEST(EditLine, KeyTable) {
  // The character code comes first, then the scan code. The exit list "\x05" is matched by the
  // character, so the result is -5 and not -18.
  const Key ctrl_e{5, 18};
  // To check a row by hand, turn the cursor into an index by subtracting column. In "editing keys
  // still act", two Rights move from 10 to 12, on C; Del leaves "ABDE "; Left goes to 11, on B;
  // Backspace removes the A and leaves "BDE  " with the cursor on 10. End and Home come back to
  // 10, Ins switches to insert mode, and x pushes the rest right: "xBDE ", length 4, cursor 11.
  const EditCase cases[] = {
      {.name = "Enter",
       .text = "ABC",
       .keys = {keys::Enter},
       .out_text = "ABC",
       .out_length = 3,
       .out_exit = 13,
       .out_cursor = 10},
      {.name = "Esc",
       .text = "ABC",
       .keys = {keys::Esc},
       .out_text = "ABC",
       .out_length = 3,
       .out_exit = 27,
       .out_cursor = 11,
       .cursor = 11},
      {.name = "typing overwrites",
       .text = "ABCDE",
       .keys = Then(Typed("xy"), {keys::Enter}),
       .out_text = "xyCDE",
       .out_length = 5,
       .out_exit = 13,
       .out_cursor = 12},
      {.name = "typing on the last column stays there",
       .text = "ABC",
       .keys = Then(Typed("xy"), {keys::Enter}),
       .out_text = "ABy",
       .out_length = 3,
       .out_exit = 13,
       .out_cursor = 12,
       .cursor = 12},
      {.name = "insert mode pushes the last character out",
       .text = "ABCDE",
       .keys = {keys::Char('x'), keys::Enter},
       .out_text = "AxBCD",
       .out_length = 5,
       .out_exit = 13,
       .out_cursor = 12,
       .cursor = 11,
       .insert = true},
      {.name = "insert on the last column replaces it",
       .text = "ABC",
       .keys = {keys::Char('x'), keys::Enter},
       .out_text = "ABx",
       .out_length = 3,
       .out_exit = 13,
       .out_cursor = 12,
       .cursor = 12,
       .insert = true},
      {.name = "Backspace on the first column",
       .text = "ABC",
       .keys = {keys::Backspace, keys::Enter},
       .out_text = "ABC",
       .out_length = 3,
       .out_exit = 13,
       .out_cursor = 10},
      {.name = "Backspace pulls the rest left",
       .text = "ABCDE",
       .keys = {keys::Backspace, keys::Enter},
       .out_text = "ACDE ",
       .out_length = 4,
       .out_exit = 13,
       .out_cursor = 11,
       .cursor = 12},
      {.name = "Del",
       .text = "ABCDE",
       .keys = {keys::Del, keys::Enter},
       .out_text = "ACDE ",
       .out_length = 4,
       .out_exit = 13,
       .out_cursor = 11,
       .cursor = 11},
      {.name = "Del on the last column",
       .text = "ABCDE",
       .keys = {keys::Del, keys::Enter},
       .out_text = "ABCD ",
       .out_length = 4,
       .out_exit = 13,
       .out_cursor = 14,
       .cursor = 14},
      {.name = "Left stops at the first column",
       .text = "AB",
       .keys = {keys::Left, keys::Left, keys::Char('x'), keys::Enter},
       .out_text = "xB",
       .out_length = 2,
       .out_exit = 13,
       .out_cursor = 11,
       .cursor = 11},
      {.name = "Right stops at the last column",
       .text = "AB",
       .keys = {keys::Right, keys::Right, keys::Char('y'), keys::Enter},
       .out_text = "Ay",
       .out_length = 2,
       .out_exit = 13,
       .out_cursor = 11},
      {.name = "Home",
       .text = "ABCDE",
       .keys = {keys::Home, keys::Char('x'), keys::Enter},
       .out_text = "xBCDE",
       .out_length = 5,
       .out_exit = 13,
       .out_cursor = 11,
       .cursor = 13},
      {.name = "End behind the last non-blank",
       .text = "AB   ",
       .keys = {keys::End, keys::Enter},
       .out_text = "AB   ",
       .out_length = 2,
       .out_exit = 13,
       .out_cursor = 3,
       .cursor = 1,
       .column = 1},
      {.name = "End on a full field",
       .text = "ABC",
       .keys = {keys::End, keys::Enter},
       .out_text = "ABC",
       .out_length = 3,
       .out_exit = 13,
       .out_cursor = 12},
      {.name = "End on a blank field",
       .text = "   ",
       .keys = {keys::End, keys::Enter},
       .out_text = "   ",
       .out_length = 0,
       .out_exit = 13,
       .out_cursor = 10,
       .cursor = 12},
      {.name = "only the blank is empty",
       .text = std::string("A\0\t ", 4),
       .keys = {keys::End, keys::Enter},
       .out_text = std::string("A\0\t ", 4),
       .out_length = 3,
       .out_exit = 13,
       .out_cursor = 13},
      {.name = "ctrl-Home blanks the field",
       .text = "ABC",
       .keys = {keys::CtrlHome, keys::Enter},
       .out_text = "   ",
       .out_length = 0,
       .out_exit = 13,
       .out_cursor = 10,
       .cursor = 12},
      {.name = "ctrl-End blanks from the cursor",
       .text = "ABCDE",
       .keys = {keys::CtrlEnd, keys::Enter},
       .out_text = "AB   ",
       .out_length = 2,
       .out_exit = 13,
       .out_cursor = 12,
       .cursor = 12},
      {.name = "ctrl-End on the last column",
       .text = "ABCDE",
       .keys = {keys::CtrlEnd, keys::Enter},
       .out_text = "ABCD ",
       .out_length = 4,
       .out_exit = 13,
       .out_cursor = 14,
       .cursor = 14},
      {.name = "Alt-U brings back the text passed in",
       .text = "abc",
       .keys = {keys::Char('x'), keys::CtrlEnd, keys::AltU, keys::Enter},
       .out_text = "ABC",
       .out_length = 3,
       .out_exit = 13,
       .out_cursor = 11,
       .upper = 1},
      {.name = "Ins toggles insert mode",
       .text = "ABC",
       .keys = {keys::Ins, keys::Char('x'), keys::Ins, keys::Char('y'), keys::Enter},
       .out_text = "xyB",
       .out_length = 3,
       .out_exit = 13,
       .out_cursor = 12},
      {.name = "Ins leaves insert mode",
       .text = "ABC",
       .keys = {keys::Ins, keys::Char('x'), keys::Enter},
       .out_text = "xBC",
       .out_length = 3,
       .out_exit = 13,
       .out_cursor = 11,
       .insert = true},
      {.name = "numeric only",
       .text = std::string(11, ' '),
       .keys = Then(Typed("x1e,E$+-.9a "), {keys::Enter}),
       .out_text = "1e,E$+-.9  ",
       .out_length = 9,
       .out_exit = 13,
       .out_cursor = 19,
       .numeric = 1},
      {.name = "numeric only uses the low byte",
       .text = "  ",
       .keys = {keys::Char('x'), keys::Enter},
       .out_text = "x ",
       .out_length = 1,
       .out_exit = 13,
       .out_cursor = 11,
       .numeric = 2},
      {.name = "upper case shows and stores capitals",
       .text = "ab  ",
       .keys = Then(Typed("cz"), {keys::Enter}),
       .out_text = "CZ  ",
       .out_length = 2,
       .out_exit = 13,
       .out_cursor = 12,
       .upper = 0x101},
      {.name = "upper case changes only a-z",
       .text = "xyz",
       .keys = Then(Typed("\xE9\x7F"), {keys::Enter}),
       .out_text = "\xE9\x7FZ",
       .out_length = 3,
       .out_exit = 13,
       .out_cursor = 12,
       .upper = 1},
      {.name = "characters 127-255 are printable",
       .text = "...",
       .keys = Then(Typed("\x7F\xFF"), {keys::Enter}),
       .out_text = "\x7F\xFF.",
       .out_length = 3,
       .out_exit = 13,
       .out_cursor = 12},
      {.name = "a listed extended key ends with its negated code",
       .text = "AB",
       .keys = {keys::F3, keys::F2},
       .out_text = "AB",
       .out_length = 2,
       .out_exit = -60,
       .out_cursor = 10,
       .exit_keys = F2Only},
      {.name = "unlisted control and extended keys are ignored",
       .text = "AB",
       .keys = {keys::Tab, keys::CtrlA, keys::Up, keys::F3, keys::Char('x'), keys::Enter},
       .out_text = "xB",
       .out_length = 2,
       .out_exit = 13,
       .out_cursor = 11,
       .exit_keys = F2Only},
      {.name = "a listed control character",
       .text = "AB",
       .keys = {keys::CtrlD, ctrl_e},
       .out_text = "AB",
       .out_length = 2,
       .out_exit = -5,
       .out_cursor = 10,
       .exit_keys = "\x05"},
      {.name = "handled keys act even when listed",
       .text = "ABC",
       .keys = {keys::Right, keys::Enter},
       .out_text = "ABC",
       .out_length = 3,
       .out_exit = 13,
       .out_cursor = 11,
       .exit_keys = "\x4D"},
      {.name = "no exit keys: Tab",
       .text = "AB",
       .keys = {keys::Tab},
       .out_text = "AB",
       .out_length = 2,
       .out_exit = -9,
       .out_cursor = 10},
      {.name = "no exit keys: Shift-Tab",
       .text = "AB",
       .keys = {keys::ShiftTab},
       .out_text = "AB",
       .out_length = 2,
       .out_exit = -15,
       .out_cursor = 10},
      {.name = "no exit keys: Up",
       .text = "AB",
       .keys = {keys::Up},
       .out_text = "AB",
       .out_length = 2,
       .out_exit = -72,
       .out_cursor = 10},
      {.name = "no exit keys: Down",
       .text = "AB",
       .keys = {keys::Down},
       .out_text = "AB",
       .out_length = 2,
       .out_exit = -80,
       .out_cursor = 10},
      {.name = "no exit keys: F2",
       .text = "AB",
       .keys = {keys::F2},
       .out_text = "AB",
       .out_length = 2,
       .out_exit = -60,
       .out_cursor = 10},
      {.name = "no exit keys: PgDn",
       .text = "AB",
       .keys = {keys::PgDn},
       .out_text = "AB",
       .out_length = 2,
       .out_exit = -81,
       .out_cursor = 11,
       .cursor = 11},
      {.name = "no exit keys: ctrl-A",
       .text = "AB",
       .keys = {keys::CtrlA},
       .out_text = "AB",
       .out_length = 2,
       .out_exit = -1,
       .out_cursor = 10},
      {.name = "no exit keys: ctrl-D",
       .text = "AB",
       .keys = {keys::CtrlD},
       .out_text = "AB",
       .out_length = 2,
       .out_exit = -4,
       .out_cursor = 10},
      {.name = "no exit keys: ctrl-C is a control key",
       .text = "AB",
       .keys = {keys::CtrlC},
       .out_text = "AB",
       .out_length = 2,
       .out_exit = -3,
       .out_cursor = 10},
      {.name = "no exit keys: editing keys still act",
       .text = "ABCDE",
       .keys = {keys::Right, keys::Right, keys::Del, keys::Left, keys::Backspace, keys::End,
                keys::Home, keys::Ins, keys::Char('x'), keys::Enter},
       .out_text = "xBDE ",
       .out_length = 4,
       .out_exit = 13,
       .out_cursor = 11},
      {.name = "a cursor left of the field starts on its first column",
       .text = "ABC",
       .keys = {keys::Char('x'), keys::Enter},
       .out_text = "xBC",
       .out_length = 3,
       .out_exit = 13,
       .out_cursor = 11,
       .cursor = 3},
      {.name = "a cursor right of the field starts on its last column",
       .text = "ABC",
       .keys = {keys::Char('x'), keys::Enter},
       .out_text = "ABx",
       .out_length = 3,
       .out_exit = 13,
       .out_cursor = 12,
       .cursor = 200},
      {.name = "a field past column 80 continues on the next row",
       .text = "ABCDE",
       .keys = {keys::End, keys::Char('x'), keys::Enter},
       .out_text = "ABCDx",
       .out_length = 5,
       .out_exit = 13,
       .out_cursor = 82,
       .cursor = 78,
       .column = 78},
      {.name = "a field past the buffer end",
       .text = "ABCDE",
       .keys = {keys::End, keys::Char('x'), keys::Home, keys::Char('y'), keys::Enter},
       .out_text = "yBCDx",
       .out_length = 5,
       .out_exit = 13,
       .out_cursor = 80,
       .cursor = 79,
       .row = 25,
       .column = 79},
      {.name = "leave colour 255 keeps the edit colour",
       .text = "AB",
       .keys = {keys::Enter},
       .out_text = "AB",
       .out_length = 2,
       .out_exit = 13,
       .out_cursor = 10,
       .leave = 255},
      {.name = "edit colour 255 keeps the cells' colours",
       .text = "AB",
       .keys = {keys::CtrlHome, keys::Enter},
       .out_text = "  ",
       .out_length = 0,
       .out_exit = 13,
       .out_cursor = 10,
       .leave = 255,
       .edit = 255},
  };
  for (const EditCase& c : cases) {
    // Keeps keys, screen and cursor shape of the previous row from reaching this one.
    console::headless::Reset();
    // The background is chosen to be recognised later: a neighbour that is no longer a dot was
    // overwritten, and 0x1E inside the field means that its colour was kept.
    testing::FillScreen('.', 0x1E);
    // EditLine takes no argument for insert mode; it reads the mode from the cursor shape, and
    // this one means insert. It has to be set after Reset and before the shape is saved below.
    if (c.insert) console::SetCursorShape(3, 7);
    int start = 0, end = 0;
    // Saves the shape in force before the call. Ins switches modes during some rows, and the
    // caller must still find its own shape afterwards.
    console::GetCursorShape(start, end);
    // The whole script goes in first, because EditLine comes back only when it has read a key that
    // ends the edit.
    for (Key k : c.keys) console::headless::PushKey(k);

    // EditLine edits its argument in place, and the row is const and still needed for the checks,
    // so it works on a copy.
    std::string text = c.text;
    // No row expects -99, so a length or exit code that EditLine failed to set shows up as a
    // mismatch.
    int length = -99, exit_code = -99, cursor = c.cursor;
    EditLine(c.exit_keys, text, length, exit_code, c.numeric, c.upper, c.leave, c.edit, c.row,
             c.column, cursor);

    EXPECT_EQ(text, c.out_text) << c.name;
    EXPECT_EQ(length, c.out_length) << c.name;
    EXPECT_EQ(exit_code, c.out_exit) << c.name;
    EXPECT_EQ(cursor, c.out_cursor) << c.name;
    // Together with the next check this pins the exact number of keys read: nothing is left over,
    // and no key was asked for beyond the script. Without the second check, an ignored Enter would
    // be hidden in the Esc rows by the headless Esc.
    EXPECT_EQ(console::headless::PendingKeys(), 0) << c.name;
    EXPECT_FALSE(console::headless::ScriptExhausted()) << c.name;

    const int width = static_cast<int>(c.text.size());
    // Number of field cells that lie inside the 25 by 80 buffer. For row 25, column 79 the start
    // is cell 1998, so 2 of the 5 characters are visible and only "yB" is compared on the screen,
    // while the string is checked in full.
    const int visible = std::min(width, 2000 - ((c.row - 1) * 80 + c.column - 1));
    EXPECT_EQ(TextAt(c.row, c.column, visible), c.out_text.substr(0, visible)) << c.name;
    // The leave colour wins unless it is 255, then the edit colour unless that is 255 too, and
    // last the 0x1E of the background.
    const int expected_attr = c.leave != 255 ? c.leave : c.edit != 255 ? c.edit : 0x1E;
    for (int i = 0; i < visible; ++i) {
      // Counts cells from 0 across row ends. On row 5, column 78, the fourth character has index
      // 400, which is row 6, column 1.
      const int index = (c.row - 1) * 80 + c.column - 1 + i;
      EXPECT_EQ(AttrAt(index / 80 + 1, index % 80 + 1), expected_attr) << c.name << " cell " << i;
    }
    // A field in column 1 has no left neighbour on its row, so the check is skipped there.
    if (c.column > 1) {
      EXPECT_EQ(CharAt(c.row, c.column - 1), '.') << c.name;
    }
    // First cell behind the field, which must still hold the background. "ABC" at row 5, column 10
    // gives 332, which is row 5, column 13; the field at the buffer end gives 2003 and has no such
    // cell.
    const int after = (c.row - 1) * 80 + c.column - 1 + width;
    if (after < 2000) {
      EXPECT_EQ(CharAt(after / 80 + 1, after % 80 + 1), '.') << c.name;
    }

    int shape_start = 0, shape_end = 0;
    console::GetCursorShape(shape_start, shape_end);
    EXPECT_EQ(shape_start, start) << c.name;
    EXPECT_EQ(shape_end, end) << c.name;
    // Turns the unwrapped cursor column into a real screen position: row 5 with out_cursor 82 is
    // cell 401, hence row 6, column 2.
    const int cell = (c.row - 1) * 80 + c.out_cursor - 1;
    if (cell < 2000) {
      int row = 0, column = 0;
      console::GetCursor(row, column);
      EXPECT_EQ(row, cell / 80 + 1) << c.name;
      EXPECT_EQ(column, cell % 80 + 1) << c.name;
    }
  }
}

// A field of width zero must have no effect at all. The three outputs start with different values,
// so a write to one of them or a mix-up shows, and both queued keys must still be waiting.
TEST(EditLine, EmptyTextReturnsAtOnce) {
  console::headless::Reset();
  testing::FillScreen('.', 0x1E);
  console::headless::PushKeys({keys::Char('x'), keys::Enter});
  std::string text;
  int length = 7, exit_code = 8, cursor = 9;
  EditLine("", text, length, exit_code, 0, 0, 0x70, 0x0F, 5, 10, cursor);
  EXPECT_EQ(length, 7);
  EXPECT_EQ(exit_code, 8);
  EXPECT_EQ(cursor, 9);
  EXPECT_EQ(text, "");
  EXPECT_EQ(console::headless::PendingKeys(), 2);
  EXPECT_EQ(AttrAt(5, 10), 0x1E);
}

TEST(EditLine, ShowsTheFieldInTheEditColourBeforeReadingAKey) {
  console::headless::Reset();
  // With the script empty the headless console answers Esc: the screen at
  // that moment is the screen the user saw while editing.
  std::string text = "ab";
  int length = 0, exit_code = 0, cursor = 10;
  // The leave colour is 255, so the edit colour is still on the screen after the return and can be
  // checked there. Upper case is on, so the lower-case text must appear as "AB" although no letter
  // was typed.
  EditLine("", text, length, exit_code, 0, 1, 255, 0x0F, 5, 10, cursor);
  EXPECT_EQ(TextAt(5, 10, 2), "AB");
  EXPECT_EQ(AttrAt(5, 10), 0x0F);
  EXPECT_EQ(AttrAt(5, 11), 0x0F);
  EXPECT_EQ(exit_code, 27);
  EXPECT_GE(console::headless::PresentCount(), 1);
}

// PollKey returns an ordinary key as one byte and an extended key as a NUL followed by its scan
// code. The final check shows that polling an empty queue does not count as waiting.
TEST(PollKey, ReturnsWaitingKeysWithoutWaiting) {
  console::headless::Reset();
  EXPECT_EQ(PollKey(), "");
  console::headless::PushKeys({keys::F2, keys::Char('a'), keys::Enter, keys::Up});
  // The length is given because a plain literal would end at its leading NUL and compare as an
  // empty string.
  EXPECT_EQ(PollKey(), std::string("\0\x3C", 2));
  EXPECT_EQ(PollKey(), "a");
  EXPECT_EQ(PollKey(), "\r");
  EXPECT_EQ(PollKey(), std::string("\0\x48", 2));
  EXPECT_EQ(PollKey(), "");
  EXPECT_FALSE(console::headless::ScriptExhausted());
}

// Typing ahead must not answer a question that was not yet on the screen. Neither y nor o is
// returned, and the exhausted script proves that a new key was asked for after the queue was
// emptied.
TEST(WaitForKey, DiscardsWaitingKeysThenWaits) {
  console::headless::Reset();
  console::headless::PushKeys({keys::Char('y'), keys::Char('o')});
  // Both keys were typed ahead; the answer is the next key, here the headless Esc.
  EXPECT_EQ(WaitForKey(), "\x1B");
  EXPECT_EQ(console::headless::PendingKeys(), 0);
  EXPECT_TRUE(console::headless::ScriptExhausted());
}

TEST(KeyText, UpperCasesOnlyOrdinaryLetters) {
  // The rows probe the edges of a-z: '{' directly follows 'z' and stays as it is, and so does
  // 0xE9. The last row has a scan code equal to 'a'; changing it to 'A' would name a different
  // key, so only the character of an ordinary key may be capitalised.
  const struct {
    Key key;
    bool upper;
    std::string text;
  } cases[] = {
      {keys::Char('y'), true, "Y"},
      {keys::Char('y'), false, "y"},
      {keys::Char('z'), true, "Z"},
      {keys::Char('Q'), true, "Q"},
      {keys::Char('{'), true, "{"},
      {keys::Char(0xE9), true, "\xE9"},
      {keys::Esc, true, "\x1B"},
      {keys::F2, true, std::string("\0\x3C", 2)},
      {console::keys::Extended('a'), true, std::string("\0a", 2)},  // ctrl-F4's scan code
  };
  // The codes are cast to int so that a failure prints numbers instead of raw characters.
  for (const auto& c : cases)
    EXPECT_EQ(detail::KeyText(c.key, c.upper), c.text)
        << int(c.key.ascii) << "/" << int(c.key.scan);
}

}  // namespace
}  // namespace screen
