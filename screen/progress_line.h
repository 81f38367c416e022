// The progress of a conversion, the same in both programs: on the screen
// row 23 reads "Working on record #  (Esc = Cancel) :  " and the record's
// number, counted up in place so that each record rewrites only the digits
// that changed; in batch mode a count goes to stderr now and then.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

namespace screen {

enum class Progress {
  Screen,    // the line on row 23
  Terminal,  // a count on stderr (a terminal), at most every 100 ms
  None,
};

// The record number as the line shows it: a blank, then the digits.
class RecordNumberText {
 public:
  // Adds 1; returns the position in Text() of the first character that changed.
  int Increment() {
    int i = length - 1;
    while (i >= 1 && text[i] == '9') text[i--] = '0';
    if (i >= 1) {
      ++text[i];
      return i;
    }
    text[1] = '1';
    text[length++] = '0';
    return 1;
  }

  std::string_view Text() const { return std::string_view(text, length); }

 private:
  char text[24] = {' ', '0'};
  int length = 2;
};

class ProgressLine {
 public:
  // On the screen, writes the line's text.
  explicit ProgressLine(Progress where);
  // On stderr, clears the count it wrote.
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Record record_number (1, 2, 3, ... in turn) is being worked on.
  void Show(std::int64_t record_number) {
    if (where == Progress::Screen) {
      ShowOnScreen(record_number);
    } else if (where == Progress::Terminal && (record_number & 0xFFF) == 1) {
      ShowOnStderr(record_number);
    }
  }

  // Blanks row 23.
  static void Erase();

 private:
  void ShowOnScreen(std::int64_t record_number);
  void ShowOnStderr(std::int64_t record_number);

  Progress where;
  RecordNumberText number;
  bool shown = false;
  std::chrono::steady_clock::time_point last{};
};

}  // namespace screen
