// The record number as the progress line shows it: a blank, then the digits.
#pragma once

#include <string_view>

namespace loadtab {

// Counting up changes only the last digits, and only they need writing again.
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

}  // namespace loadtab
