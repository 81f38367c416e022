// The one-line field input editor and key reading.
#pragma once

#include <string>
#include <string_view>

#include "platform/console/keys.h"

namespace screen {

// Edits text in place at (row, column) in edit_colour; ends on Enter (13),
// Esc (27), or a control character or extended key whose code is in
// exit_keys (exit_code -code). Empty exit_keys: every control character and
// extended key that EditLine does not handle itself ends the edit. On return
// text holds the field's cells (same length), text_length the position of the
// last non-blank, cursor_column the cursor's screen column, and every cell has
// leave_colour. An empty text returns at once and changes nothing.
void EditLine(std::string_view exit_keys, std::string& text, int& text_length, int& exit_code,
              int numeric_only, int upper_case, int leave_colour, int edit_colour, int row,
              int column, int& cursor_column);

// The next waiting key without waiting: "" for none, one character, or NUL
// and the scan code for an extended key.
std::string PollKey();

// Takes the next waiting key, as PollKey does; true when it was Esc. Cheap
// enough for every record of a conversion: most calls only count down to the
// next look at the terminal.
inline bool PollEsc() {
  console::Key key;
  return console::ReadKey(key) && key.ascii == console::keys::Esc.ascii;
}
// As PollEsc, looking at the terminal on this call: for a wait for input.
inline bool PollEscNow() {
  console::Key key;
  return console::ReadKeyNow(key) && key.ascii == console::keys::Esc.ascii;
}

// Discards waiting keys, then waits for one key and returns it upper-cased
// (same form as PollKey).
std::string WaitForKey();

}  // namespace screen
