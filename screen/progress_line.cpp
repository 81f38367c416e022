#include "screen/progress_line.h"

#include <cstdio>
#include <string>

#include "screen/video.h"

namespace screen {

namespace {

constexpr int Row = 23;
constexpr int Colour = 15;
constexpr int TextColumn = 18;
constexpr int NumberColumn = 57;
constexpr std::string_view Text = "Working on record #  (Esc = Cancel) :  ";

}  // namespace

ProgressLine::ProgressLine(Progress where) : where(where) {
  if (where == Progress::Screen) WriteAt(Text, Row, TextColumn, Colour);
}

ProgressLine::~ProgressLine() {
  if (where == Progress::Terminal && shown) std::fputs("\r\033[K", stderr);
}

void ProgressLine::ShowOnScreen(std::int64_t record_number) {
  int changed = number.Increment();
  if (record_number == 1) changed = 0;
  WriteAt(number.Text().substr(changed), Row, NumberColumn + changed, Colour);
}

void ProgressLine::ShowOnStderr(std::int64_t record_number) {
  auto now = std::chrono::steady_clock::now();
  if (shown && now - last < std::chrono::milliseconds(100)) return;
  last = now;
  shown = true;
  std::fprintf(stderr, "\rWorking on record # %lld", static_cast<long long>(record_number));
}

void ProgressLine::Erase() { WriteAt(std::string(80, ' '), Row, 1, Colour); }

}  // namespace screen
