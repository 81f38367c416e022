#include "screen/utilities.h"

#include "platform/console/console.h"

namespace screen {

int AscCode(std::string_view text) {
  return text.empty() ? -1 : static_cast<unsigned char>(text.front());
}

int CountMatches(std::string_view text, std::string_view pattern) {
  if (text.empty() || pattern.empty()) return 0;
  int count = 0;
  std::size_t start = 0;
  while (text.size() - start >= pattern.size()) {
    std::size_t k = 0;
    while (k < pattern.size() && (pattern[k] == '?' || pattern[k] == text[start + k])) ++k;
    if (k == pattern.size()) {
      ++count;
      start += pattern.size();
    } else {
      ++start;
    }
  }
  return count;
}

void Beep() { console::Beep(); }

}  // namespace screen
