#include "fields/text.h"

#include <cmath>
#include <cstdlib>

namespace fields {

namespace {
bool IsBlankOrNul(char c) { return c == ' ' || c == '\0'; }
}  // namespace

std::string TrimBlanks(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlankOrNul(text[begin])) ++begin;
  while (end > begin && IsBlankOrNul(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

void SplitString(std::string_view text, std::string_view delimiters,
                 std::span<std::string> pieces) {
  if (pieces.size() < 2) return;
  const std::size_t upper = pieces.size() - 1;
  std::size_t k = 1;
  std::size_t start = 0;
  bool full = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (k > upper) {
      full = true;
      break;
    }
    if (delimiters.find(text[i]) == std::string_view::npos) continue;
    std::string piece = TrimBlanks(text.substr(start, i - start));
    bool stored = !piece.empty();
    pieces[k] = std::move(piece);
    if (stored) {
      ++k;
      start = i + 1;
    }
  }
  if (k > upper) {
    full = true;
    k = upper;
  }
  std::string rest = TrimBlanks(text.substr(std::min(start, text.size())));
  // A full array keeps its last piece when nothing but blanks follows it.
  if (full && rest.empty()) return;
  pieces[k] = std::move(rest);
}

double LeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string number;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
  std::size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') number += text[i++], ++digits;
  if (i < text.size() && text[i] == '.') {
    number += text[i++];
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') number += text[i++], ++digits;
  }
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    std::size_t j = i + 1;
    std::string exponent = "e";
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
    std::size_t exponent_digits = 0;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9' && exponent_digits < 6) {
      exponent += text[j++];
      ++exponent_digits;
    }
    if (exponent_digits > 0) number += exponent;
  }
  return std::strtod(number.c_str(), nullptr);
}

long long RoundHalfEven(double value) {
  constexpr double limit = 2147483648.0;
  if (std::isnan(value)) return 0;
  if (value >= limit) return static_cast<long long>(limit);
  if (value <= -limit) return -static_cast<long long>(limit);
  return static_cast<long long>(std::nearbyint(value));
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

std::string ShownName(std::string_view name, bool batch) {
  return batch ? std::string(name) : UpperCase(name);
}

}  // namespace fields
