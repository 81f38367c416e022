// The progress of a conversion, the same in both programs: on the screen
// row 23 reads "Working on record #  (Esc = Cancel) :  " and the record's
// number; in batch mode a count goes to stderr now and then.
#pragma once

#include <chrono>
#include <cstdint>

namespace screen {

enum class Progress {
  Screen,    // the line on row 23
  Terminal,  // a count on stderr (a terminal), at most every 100 ms
  None,
};

class ProgressLine {
 public:
  // On the screen, writes the line's text.
  explicit ProgressLine(Progress where);
  // On the screen, leaves the last record's number; on stderr, clears the
  // count it wrote.
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Record record_number (1, 2, 3, ... in turn) is being worked on. On the
  // screen the number goes into the cells only when the console is about to
  // show them (console::SetBeforeShow), so a record costs a store.
  void Show(std::int64_t record_number) {
    current = record_number;
    if (where == Progress::Terminal && (record_number & 0xFFF) == 1) ShowOnStderr(record_number);
  }

  // Blanks row 23.
  static void Erase();

 private:
  static void WriteNumber(void* line);
  void ShowOnStderr(std::int64_t record_number);

  Progress where;
  std::int64_t current = 0;
  std::int64_t written = 0;  // the number in the cells
  bool shown = false;
  std::chrono::steady_clock::time_point last{};
};

}  // namespace screen
