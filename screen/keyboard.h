// The one-line field input editor and key reading.
#pragma once

#include <string>
#include <string_view>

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

// Discards waiting keys, then waits for one key and returns it upper-cased
// (same form as PollKey).
std::string WaitForKey();

}  // namespace screen
