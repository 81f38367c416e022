#include "ascii/item_rules.h"

namespace ascii {

std::string ReferenceReader::Read() {
  std::string item;
  while (Peek() == ' ') Take();
  if (AtEnd()) return item;
  if (Peek() == Quote) {
    Take();
    for (;;) {
      if (Peek() < 0) {
        ++unclosed;
        return item;
      }
      if (lines && (Peek() == '\r' || Peek() == '\n')) {
        ++unclosed;
        TakeSeparatorOrLineEnd();
        return item;
      }
      const char c = Take();
      if (c != Quote) {
        item += c;
      } else if (Peek() == Quote) {
        item += Take();
      } else {
        break;
      }
    }
    while (Peek() == ' ') Take();
  } else {
    while (!AtEnd() && Peek() != static_cast<unsigned char>(delimiter) && Peek() != '\r' &&
           Peek() != '\n')
      item += Take();
  }
  TakeSeparatorOrLineEnd();
  return item;
}

void ReferenceReader::TakeSeparatorOrLineEnd() {
  if (Peek() == static_cast<unsigned char>(delimiter) || Peek() == '\n') {
    Take();
  } else if (Peek() == '\r') {
    Take();
    if (Peek() == '\n') Take();
  }
}

}  // namespace ascii
