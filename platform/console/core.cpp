// The parts of the console that do not depend on a backend: the cell buffer,
// the cursor and the scrolling console lines.
#include <algorithm>

#include "platform/console/state.h"

namespace console {
namespace detail {

std::atomic<void (*)()> InterruptHandler{nullptr};
// Starting at 1 makes the very first ReadKey count down to 0 and look.
int KeyCountdown = 1;

State& Shared() {
  static State state;
  return state;
}

// The mode outlives the reset, so a caller that wants another one sets it before or after.
void ResetState() {
  State& s = Shared();
  Mode mode = s.mode;
  s = State{};
  s.mode = mode;
  s.cells.fill(MakeCell(' ', ConsoleAttribute));
}

void BeforeShow() {
  const State& s = Shared();
  if (s.before_show != nullptr) s.before_show(s.before_show_context);
}

}  // namespace detail

namespace {

// Raises the count that tells a change to the cells or the cursor has been made.
void Touch() { ++detail::Shared().generation; }

void ScrollUp() {
  auto& cells = detail::Shared().cells;
  // Copying forwards is right for this overlap, as the target lies before the source. The top row
  // is lost.
  std::copy(cells.begin() + Columns, cells.end(), cells.begin());
  std::fill(cells.end() - Columns, cells.end(), MakeCell(' ', ConsoleAttribute));
}

void NextLine() {
  detail::State& s = detail::Shared();
  s.cursor_column = 1;
  if (s.cursor_row < Rows) {
    ++s.cursor_row;
  } else {
    ScrollUp();
  }
}

}  // namespace

// Writes through the pointer cannot be noticed here, so handing it out already counts as a change.
// A caller that keeps the pointer must call again for later writes to be counted.
Cell* Buffer() {
  Touch();
  return detail::Shared().cells.data();
}

Mode CurrentMode() { return detail::Shared().mode; }

void SetCursor(int row, int column) {
  detail::State& s = detail::Shared();
  s.cursor_row = std::clamp(row, 1, Rows);
  s.cursor_column = std::clamp(column, 1, Columns);
  Touch();
}

void GetCursor(int& row, int& column) {
  row = detail::Shared().cursor_row;
  column = detail::Shared().cursor_column;
}

void SetCursorShape(int start, int end) {
  detail::Shared().shape_start = start;
  detail::Shared().shape_end = end;
  Touch();
}

void GetCursorShape(int& start, int& end) {
  start = detail::Shared().shape_start;
  end = detail::Shared().shape_end;
}

void Print(std::string_view text) {
  detail::State& s = detail::Shared();
  if (s.mode == Mode::Batch) detail::BatchWrite(text);
  for (unsigned char c : text) {
    // The wrap waits for the next character. After 80 characters from column 1 the cursor stands
    // at column 81, and a PrintLine then moves down one row, not two.
    if (s.cursor_column > Columns) NextLine();
    s.cells[(s.cursor_row - 1) * Columns + (s.cursor_column - 1)] = MakeCell(c, ConsoleAttribute);
    ++s.cursor_column;
  }
  Touch();
}

void PrintLine(std::string_view text) {
  Print(text);
  if (detail::Shared().mode == Mode::Batch) detail::BatchWrite("\n");
  NextLine();
  Touch();
}

// The store is atomic because a signal may arrive at any moment and its handler reads this
// pointer.
void SetInterruptHandler(void (*handler)()) { detail::InterruptHandler.store(handler); }

void SetBeforeShow(void (*write)(void* context), void* context) {
  detail::Shared().before_show = write;
  detail::Shared().before_show_context = context;
}

void Clear() {
  detail::State& s = detail::Shared();
  s.cells.fill(MakeCell(' ', ConsoleAttribute));
  s.cursor_row = 1;
  s.cursor_column = 1;
  Touch();
}

}  // namespace console
