// Small text helpers of the field table: trimming, splitting, leading numbers.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace fields {

// The text without leading and trailing blanks and NUL characters; inner
// blanks, NULs, tabs and every other character stay.
std::string TrimBlanks(std::string_view text);

// Cuts text at every character of delimiters into pieces[1], pieces[2], ...
// (pieces[0] is never touched; the upper bound is pieces.size() - 1), each
// piece trimmed. An empty piece is not stored: the delimiter after it then
// begins the next piece. Once the array is full, its last element takes the
// trimmed rest of the text; an empty rest leaves it as it was. Elements past
// the last one filled keep their old content. Never writes past the array.
void SplitString(std::string_view text, std::string_view delimiters, std::span<std::string> pieces);

// The number a text begins with: optional sign, digits, optional decimal point
// and digits, optional exponent (E or D, either case, optional sign, digits).
// Reading stops at the first character that does not fit; no number gives 0.
// Leading blanks are skipped.
double LeadingNumber(std::string_view text);

// Nearest whole number, halves to the even neighbour, clamped to +-2^31.
long long RoundHalfEven(double value);

// Upper-cases the ASCII letters a-z; every other byte stays.
std::string UpperCase(std::string_view text);

// A file name as the messages show it: upper-cased on the screen, as the
// programs always showed names there; as typed in batch mode, whose
// messages must name a file that exists on a case-sensitive file system.
std::string ShownName(std::string_view name, bool batch);

}  // namespace fields
