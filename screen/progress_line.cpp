/*
 * Shows the number of the record being worked on, in the screen's cells or on stderr. For the
 * screen, the constructor writes the fixed text and registers WriteNumber with the console, and
 * the destructor withdraws it; for stderr, ShowOnStderr keeps rewriting one line.
 */
#include "screen/progress_line.h"

#include <charconv>
#include <cstdio>
#include <string>

#include "platform/console/console.h"
#include "screen/video.h"

namespace screen {

namespace {

constexpr int Row = 23;
constexpr int Colour = 15;
constexpr int TextColumn = 18;
// Text fills columns 18 to 56 (39 characters), so the number follows directly.
constexpr int NumberColumn = 57;
constexpr std::string_view Text = "Working on record #  (Esc = Cancel) :  ";

}  // namespace

ProgressLine::ProgressLine(Progress where) : where(where) {
  if (where != Progress::Screen) return;
  WriteAt(Text, Row, TextColumn, Colour);
  console::SetBeforeShow(&WriteNumber, this);
}

ProgressLine::~ProgressLine() {
  if (where == Progress::Screen) {
    WriteNumber(this);
    // The console was given a pointer to this object, so the callback must go before the object
    // does.
    console::SetBeforeShow(nullptr, nullptr);
  }
  if (where == Progress::Terminal && shown) std::fputs("\r\033[K", stderr);
}

// The numbers only grow, so the new one covers every digit of the one before.
void ProgressLine::WriteNumber(void* line) {
  ProgressLine& self = *static_cast<ProgressLine*>(line);
  if (self.current == self.written) return;
  self.written = self.current;
  // A blank and the longest 64-bit number (20 characters) fit.
  char text[24] = {' '};
  const auto end = std::to_chars(text + 1, text + sizeof text, self.current).ptr;
  WriteAt(std::string_view(text, static_cast<std::size_t>(end - text)), Row, NumberColumn, Colour);
}

void ProgressLine::ShowOnStderr(std::int64_t record_number) {
  auto now = std::chrono::steady_clock::now();
  // last means nothing until shown is set.
  if (shown && now - last < std::chrono::milliseconds(100)) return;
  last = now;
  shown = true;
  std::fprintf(stderr, "\rWorking on record # %lld", static_cast<long long>(record_number));
}

void ProgressLine::Erase() { WriteAt(std::string(80, ' '), Row, 1, Colour); }

}  // namespace screen
