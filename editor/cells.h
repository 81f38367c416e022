// What a cell may hold: the width rules by type letter and the messages
// that name them.
#pragma once

#include <string>

namespace editor {

struct WidthRule {
  int largest;
  bool fixed;  // the width must equal largest
};

// Looked up case-sensitively, for a table of kind (a tablelib TableKind;
// 3, dBASE III, without one). A letter without a rule of its own (a blank
// type, "n", "m", ...) gets 1-254, the rule of "C".
WidthRule WidthRuleFor(char type, int kind = 3);

// The DATE, MEMO and LOGICAL texts for "D", "M" and "L" of dBASE III; a
// type of another kind that takes one width names it ("Visual FoxPro I
// fields must be 4 bytes wide."); for every other type RangeMessage of its
// largest width.
std::string WidthMessage(char type, int kind = 3);
// "Error:  this number must be > 0 and < N   ctrl-D = Delete Field", N = largest + 1.
std::string RangeMessage(int largest);

// The Width cell's hint: "Enter 1 - N".
std::string WidthHint(int largest);

}  // namespace editor
