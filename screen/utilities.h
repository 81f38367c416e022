// String and sound utilities.
#pragma once

#include <string_view>

#include "fields/text.h"

namespace screen {

using fields::TrimBlanks;
// Code of the first character (0-255), -1 for an empty text.
int AscCode(std::string_view text);
// Non-overlapping occurrences of pattern in text; "?" in pattern matches any character.
int CountMatches(std::string_view text, std::string_view pattern);
// The error signal; returns when it has ended (about 0.27 s on a terminal).
void Beep();

}  // namespace screen
