// The record number of the export's progress line, " n", counted up in place
// so that each record changes only the digits that changed: mostly one cell.
#pragma once

#include <string_view>

namespace dumptab {

class ProgressNumber {
 public:
  // Counts one up. changed() is then the part of text() to write again, at
  // offset changed_offset() from the text's start (its leading blank).
  void Next() {
    int i = Size - 1;
    while (i >= first_ && text_[i] == '9') text_[i--] = '0';
    if (i < first_) {
      first_ = i;
      text_[i] = '1';
      from_ = i - 1;
    } else {
      ++text_[i];
      from_ = whole_ ? first_ - 1 : i;
    }
    whole_ = false;
    text_[first_ - 1] = ' ';
  }
  std::string_view text() const { return View(first_ - 1); }
  std::string_view changed() const { return View(from_); }
  int changed_offset() const { return from_ - (first_ - 1); }

 private:
  static constexpr int Size = 24;
  std::string_view View(int from) const {
    return std::string_view(text_ + from, static_cast<std::size_t>(Size - from));
  }

  char text_[Size] = {};
  int first_ = Size;  // where the digits begin
  int from_ = Size;
  bool whole_ = true;  // the first number is written whole, blank included
};

}  // namespace dumptab
