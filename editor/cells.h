// What a cell may hold: the width rules by type letter and the messages
// that name them.
#pragma once

#include <string>

namespace editor {

struct WidthRule {
  int largest;
  bool fixed;  // the width must equal largest
};

// Looked up case-sensitively. A letter without a rule of its own (a blank
// type, "n", "m", ...) gets 1-254, the rule of "C".
WidthRule WidthRuleFor(char type);

// The DATE, MEMO and LOGICAL texts for "D", "M" and "L"; for every other
// type RangeMessage of its largest width.
std::string WidthMessage(char type);
// "Error:  this number must be > 0 and < N   ctrl-D = Delete Field", N = largest + 1.
std::string RangeMessage(int largest);

// The Width cell's hint: "Enter 1 - N".
std::string WidthHint(int largest);

}  // namespace editor
