#include "screen/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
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

// The line on stderr is drawn at most this often, the first time after as
// long: a short run shows none.
constexpr auto Redraw = std::chrono::milliseconds(250);
// The clock is read about every few milliseconds whatever the rate: the
// records between two readings double while readings come quicker than
// this, and shrink in proportion while they come slower than four times
// this (a pipe that brings a record a second). At most every 4,096 records:
// the reading costs nothing beside them then.
constexpr auto LookEvery = std::chrono::milliseconds(5);
constexpr std::int64_t MostStride = 4096;

std::string Bytes(std::int64_t bytes) {
  char text[32];
  if (bytes < 1000) {
    std::snprintf(text, sizeof text, "%lld B", static_cast<long long>(bytes));
  } else {
    const char* units[] = {"kB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1000;
    int unit = 0;
    while (value >= 999.95 && unit < 3) {
      value /= 1000;
      ++unit;
    }
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  }
  return text;
}

// 0:07, 12:34, 1:02:03.
std::string Duration(double seconds) {
  const auto whole = static_cast<long long>(seconds + 0.5);
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                  whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  }
  return text;
}

}  // namespace

Progress BatchProgress(bool forced, bool quiet) {
  if (forced) return Progress::Terminal;
  if (quiet) return Progress::None;
  return ::isatty(STDERR_FILENO) == 1 ? Progress::Terminal : Progress::None;
}

std::string ProgressText(std::int64_t records, std::int64_t bytes, std::int64_t size,
                         double seconds, bool final) {
  std::string text = std::to_string(records) + (records == 1 ? " record" : " records");
  if (bytes >= 0) {
    text += "  " + Bytes(bytes);
    if (final) {
      char taken[32];
      std::snprintf(taken, sizeof taken, " in %.1f s", seconds);
      text += seconds < 60 ? std::string(taken) : " in " + Duration(seconds);
    } else if (size >= 0) {
      text += " of " + Bytes(size);
    }
  }
  if (seconds > 0 && records > 0)
    text += "  " + std::to_string(static_cast<long long>(static_cast<double>(records) / seconds)) +
            " records/s";
  if (!final && size >= 0 && bytes > 0 && seconds > 0) {
    const double left =
        static_cast<double>(size > bytes ? size - bytes : 0) * seconds / static_cast<double>(bytes);
    text += "  " + Duration(left) + " left";
  }
  return text;
}

ProgressLine::ProgressLine(Progress where, const Meter& meter) : where(where), meter(meter) {
  if (where == Progress::Terminal) {
    start = last_look = last_draw = Clock::now();
    next_look = 1;
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
      width = std::size_t{size.ws_col} - 1;
  }
  if (where != Progress::Screen) return;
  WriteAt(Text, Row, TextColumn, Colour);
  console::SetBeforeShow(&WriteNumber, this);
}

ProgressLine::~ProgressLine() {
  if (where == Progress::Screen) {
    WriteNumber(this);
    console::SetBeforeShow(nullptr, nullptr);
  }
  if (where == Progress::Terminal && drawn > 0) Draw(true);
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

void ProgressLine::Look(std::int64_t record_number) {
  const Clock::time_point now = Clock::now();
  const auto since = now - last_look;
  if (since < LookEvery) {
    stride = std::min(stride * 2, MostStride);
  } else if (since > 4 * LookEvery) {
    stride = std::max<std::int64_t>(1, stride * LookEvery / since);
  }
  last_look = now;
  next_look = record_number + stride;
  if (now - last_draw < Redraw) return;
  last_draw = now;
  Draw(false);
}

// Over the line before, from its start: blanks cover what the new text does
// not, so that no control sequence is needed and a file gets the same.
void ProgressLine::Draw(bool final) {
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const std::int64_t bytes = meter.bytes != nullptr ? meter.bytes(meter.source, current) : -1;
  std::string text = ProgressText(current, bytes, meter.size, seconds, final);
  if (text.size() > width) text.resize(width);
  std::string line = "\r" + text;
  if (text.size() < drawn) line.append(drawn - text.size(), ' ');
  drawn = text.size();
  if (final) line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void ProgressLine::Erase() { WriteAt(std::string(80, ' '), Row, 1, Colour); }

}  // namespace screen
