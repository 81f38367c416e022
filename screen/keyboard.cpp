/*
 * Edits one field of text on the screen and turns key presses into strings. EditLine copies the
 * cells under the field into a Field and paints the text over them; then each key changes the
 * Field, and Show copies it to the console buffer. The caller's string is rewritten only after the
 * loop, so until then it still holds the original. PollKey and WaitForKey work apart from the
 * editor and share one string form, made by KeyText.
 */
#include "screen/keyboard.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "screen/cells.h"
#include "screen/key_text.h"
#include "screen/video.h"

namespace screen {
namespace {

namespace keys = console::keys;
using console::Cell;
using console::MakeCell;

// Cursor scan lines on a colour display.
constexpr int InsertShapeStart = 3;
constexpr int OverwriteShapeStart = 6;
constexpr int ShapeEnd = 7;

constexpr std::uint8_t Blank = ' ';

// Judges one character by itself, so "1-.E" passes key by key; a blank is refused.
bool NumericCharacter(std::uint8_t ch) {
  return (ch >= '0' && ch <= '9') ||
         std::string_view("-+.Ee$,").find(static_cast<char>(ch)) != std::string_view::npos;
}

std::uint8_t Capital(std::uint8_t ch) {
  return ch >= 'a' && ch <= 'z' ? static_cast<std::uint8_t>(ch - 'a' + 'A') : ch;
}

std::uint8_t CharOf(Cell cell) { return static_cast<std::uint8_t>(cell & 0xFF); }
std::uint8_t AttrOf(Cell cell) { return static_cast<std::uint8_t>(cell >> 8); }

// Control characters and scan codes are looked up in the same set, so a byte in exit_keys matches
// a key of either kind.
bool EndsEdit(std::string_view exit_keys, std::uint8_t code) {
  return exit_keys.empty() || exit_keys.find(static_cast<char>(code)) != std::string_view::npos;
}

// The field's cells while it is edited. The screen shows them after every
// key; cells outside the buffer are kept here only.
class Field {
 public:
  Field(long long origin, std::size_t width, int edit_colour)
      : origin_(origin), edit_colour_(edit_colour), cells_(width) {
    const Cell* screen = console::Buffer();
    for (std::size_t i = 0; i < width; ++i) {
      const long long index = origin_ + static_cast<long long>(i);
      // A cell outside the buffer has no colours to take over, so it starts as a blank with
      // attribute 0x07.
      cells_[i] = detail::InBuffer(index) ? screen[index] : MakeCell(Blank, 0x07);
    }
  }

  long long Width() const { return static_cast<long long>(cells_.size()); }
  Cell& operator[](long long i) { return cells_[static_cast<std::size_t>(i)]; }

  // ch in the edit colour; 255 keeps the cell's colours.
  void Paint(long long i, std::uint8_t ch) {
    Cell& cell = (*this)[i];
    cell = MakeCell(
        ch, edit_colour_ == KeepColours ? AttrOf(cell) : static_cast<std::uint8_t>(edit_colour_));
  }

  void Show() const {
    Cell* screen = console::Buffer();
    for (std::size_t i = 0; i < cells_.size(); ++i) {
      const long long index = origin_ + static_cast<long long>(i);
      if (detail::InBuffer(index)) screen[index] = cells_[i];
    }
  }

 private:
  long long origin_;
  int edit_colour_;
  std::vector<Cell> cells_;
};

}  // namespace

void EditLine(std::string_view exit_keys, std::string& text, int& text_length, int& exit_code,
              int numeric_only, int upper_case, int leave_colour, int edit_colour, int row,
              int column, int& cursor_column) {
  int shape_start = 0, shape_end = 0;
  console::GetCursorShape(shape_start, shape_end);
  bool insert = shape_end - shape_start >= 4;
  // A width of 0 would make last -1 and leave no cell to index. The cursor shape is still
  // unchanged here, so there is nothing to restore.
  if (text.empty()) return;

  const bool numeric = (numeric_only & 0xFF) == 1;
  const bool upper = (upper_case & 0xFF) == 1;
  // Only the low byte of each number counts: a colour of -1 becomes 255, which keeps the colours.
  leave_colour &= 0xFF;
  edit_colour &= 0xFF;
  row &= 0xFF;
  column &= 0xFF;

  const long long origin = detail::CellIndex(row, column);
  Field field(origin, text.size(), edit_colour);
  const long long last = field.Width() - 1;
  auto show_text = [&] {
    for (long long i = 0; i <= last; ++i) {
      const auto ch = static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]);
      field.Paint(i, upper ? Capital(ch) : ch);
    }
  };
  auto blank = [&](long long from) {
    for (long long i = from; i <= last; ++i) field.Paint(i, Blank);
  };
  // Moves whole cells, colours included: "ABCD" with at 1 becomes "ACD ". The freed last cell
  // keeps its own colours.
  auto delete_at = [&](long long at) {
    for (long long i = at; i < last; ++i) field[i] = field[i + 1];
    field[last] = MakeCell(Blank, AttrOf(field[last]));
  };
  auto last_non_blank = [&] {
    long long i = last;
    while (i >= 0 && CharOf(field[i]) == Blank) --i;
    return i;  // -1 for an all-blank field
  };

  show_text();
  field.Show();
  // The cursor as an offset into the field.
  long long at = std::clamp<long long>((cursor_column & 0xFF) - column, 0, last);

  // 0 keeps the loop running. Enter and Esc leave their own code, other ending keys leave theirs
  // negated, so the sign tells the two kinds apart.
  int code = 0;
  while (code == 0) {
    console::SetCursorShape(insert ? InsertShapeStart : OverwriteShapeStart, ShapeEnd);
    // A field that runs past column 80 continues on the next row.
    const long long index = origin + at;
    // Row 5, column 78 and offset 5 give index 402, which is row 6, column 3. For an index outside
    // the buffer the cursor is not moved, but editing goes on.
    if (detail::InBuffer(index)) {
      console::SetCursor(static_cast<int>(index / console::Columns) + 1,
                         static_cast<int>(index % console::Columns) + 1);
    }
    const console::Key key = console::NextKey();
    if (key.ascii >= 32) {
      // A refused key can skip Show as well, because no cell has changed.
      if (numeric && !NumericCharacter(key.ascii)) continue;
      if (insert) {
        // Runs from the right so that each cell is copied before it is overwritten; the last one
        // drops out. "ABCD" with X typed at offset 1 becomes "AXBC".
        for (long long i = last; i > at; --i) field[i] = field[i - 1];
      }
      field[at] = MakeCell(upper ? Capital(key.ascii) : key.ascii, AttrOf(field[at]));
      if (at < last) ++at;
    } else if (key.ascii == keys::Backspace.ascii) {
      if (at == 0) continue;
      delete_at(--at);
    } else if (key.ascii == keys::Enter.ascii || key.ascii == keys::Esc.ascii) {
      code = key.ascii;
    } else if (key.ascii != 0) {
      if (EndsEdit(exit_keys, key.ascii)) code = -key.ascii;
    } else {
      switch (key.scan) {
        case keys::Del.scan:
          delete_at(at);
          break;
        case keys::Left.scan:
          at = std::max(at - 1, 0LL);
          break;
        case keys::Right.scan:
          at = std::min(at + 1, last);
          break;
        case keys::Home.scan:
          at = 0;
          break;
        case keys::End.scan:
          // In a field of width 4, "AB  " gives offset 2, "ABCD" gives 3 and an all-blank field
          // gives 0.
          at = std::min(last_non_blank() + 1, last);
          break;
        case keys::CtrlHome.scan:
          blank(0);
          at = 0;
          break;
        case keys::CtrlEnd.scan:
          blank(at);
          break;
        case keys::AltU.scan:
          // text still holds what the caller passed, so this undoes every change to the
          // characters; the cursor stays where it is.
          show_text();
          break;
        case keys::Ins.scan:
          insert = !insert;
          break;
        default:
          if (EndsEdit(exit_keys, key.scan)) code = -key.scan;
      }
    }
    field.Show();
  }

  // Not wrapped at the screen's edge: column 78 with offset 5 gives 83, not 3.
  cursor_column = static_cast<int>(column + at);
  exit_code = code;
  text_length = static_cast<int>(last_non_blank() + 1);
  for (long long i = 0; i <= last; ++i) {
    text[static_cast<std::size_t>(i)] = static_cast<char>(CharOf(field[i]));
    if (leave_colour != KeepColours) {
      field[i] = MakeCell(CharOf(field[i]), static_cast<std::uint8_t>(leave_colour));
    }
  }
  field.Show();
  console::SetCursorShape(shape_start, shape_end);
}

std::string detail::KeyText(console::Key key, bool upper_case) {
  // The braces matter: they build a string of two characters, while parentheses would mean "0
  // copies of the scan code" and give an empty string.
  if (key.ascii == 0) return std::string{'\0', static_cast<char>(key.scan)};
  return std::string(1, static_cast<char>(upper_case ? Capital(key.ascii) : key.ascii));
}

std::string PollKey() {
  console::Key key;
  if (!console::ReadKey(key)) return {};
  return detail::KeyText(key, false);
}

std::string WaitForKey() {
  // An extended key's string starts with NUL but has length 2, so it does not end the draining
  // early.
  while (!PollKey().empty()) {
  }
  return detail::KeyText(console::NextKey(), true);
}

}  // namespace screen
