// The progress of a conversion, the same in both programs: on the screen
// row 23 reads "Working on record #  (Esc = Cancel) :  " and the record's
// number; in batch mode one line on stderr, redrawn in place a few times a
// second (records, bytes, rate, time left when the input's size is known),
// and at the end a last line of the totals.
#pragma once

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>

namespace screen {

enum class Progress {
  Screen,    // the line on row 23
  Terminal,  // the line on stderr: a terminal, or any file with --progress
  None,
};

// Where a batch run's progress goes: forced (--progress) on stderr whatever
// it is, quiet (--quiet) nowhere, else on stderr when it is a terminal.
Progress BatchProgress(bool forced, bool quiet);

// What the line on stderr says of the input besides the records.
struct Meter {
  // The bytes of the input worked through by record record_number, asked
  // for only when the line is drawn; null: no bytes shown.
  std::int64_t (*bytes)(const void* source, std::int64_t record_number) = nullptr;
  const void* source = nullptr;
  std::int64_t size = -1;  // the input's bytes; -1 when not known (a pipe)
};

// The text of the line on stderr after records records and bytes bytes
// (bytes < 0: not shown) of an input of size bytes (size < 0: not known) in
// seconds: "1200000 records  15.2 MB of 124.2 MB  812345 records/s  0:12 left";
// final, the totals: "1000000 records  124.2 MB in 1.4 s  714285 records/s".
std::string ProgressText(std::int64_t records, std::int64_t bytes, std::int64_t size,
                         double seconds, bool final);

class ProgressLine {
 public:
  // On the screen, writes the line's text.
  explicit ProgressLine(Progress where, const Meter& meter = {});
  // On the screen, leaves the last record's number; on stderr, replaces the
  // line, if it was drawn, by the totals.
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Record record_number (1, 2, 3, ... in turn) is being worked on. On the
  // screen the number goes into the cells only when the console is about to
  // show them (console::SetBeforeShow), so a record costs a store and a
  // comparison; on stderr the clock is read every few milliseconds.
  void Show(std::int64_t record_number) {
    current = record_number;
    if (record_number >= next_look) Look(record_number);
  }

  // Blanks row 23.
  static void Erase();

 private:
  using Clock = std::chrono::steady_clock;
  static void WriteNumber(void* line);
  void Look(std::int64_t record_number);
  void Draw(bool final);

  Progress where;
  Meter meter;
  std::int64_t current = 0;
  std::int64_t written = 0;  // the number in the cells
  // On stderr: the record at which the clock is read next, and the records
  // between two readings, adapted to the rate.
  std::int64_t next_look = std::numeric_limits<std::int64_t>::max();
  std::int64_t stride = 1;
  Clock::time_point start{};
  Clock::time_point last_look{};
  Clock::time_point last_draw{};
  std::size_t width = 79;  // the terminal's columns less one: a line never wraps
  std::size_t drawn = 0;   // the length of the line on stderr; 0: not drawn
};

}  // namespace screen
