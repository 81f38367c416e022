#include "loadtab/item_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace loadtab {

namespace {

constexpr char Quote = '"';

// Bytes that end an unquoted item.
constexpr std::array<bool, 256> UnquotedStops = [] {
  std::array<bool, 256> stops{};
  stops[','] = stops['\r'] = stops['\n'] = stops[ItemReader::EndOfFile] = true;
  return stops;
}();

// Copies what still fits of [from, to) behind the kept bytes.
inline void Keep(char* out, std::size_t capacity, std::size_t& kept, const char* from,
                 const char* to) {
  std::size_t room = capacity - kept;
  std::size_t n = std::min(room, static_cast<std::size_t>(to - from));
  if (n > 0) {
    std::memcpy(out + kept, from, n);
    kept += n;
  }
}

}  // namespace

std::size_t ItemReader::Read(char* out, std::size_t capacity) {
  int c;
  while ((c = reader.Peek()) == ' ') reader.Take();
  if (c < 0 || c == EndOfFile) return 0;
  if (c == Quote) {
    reader.Take();
    return ReadQuoted(out, capacity);
  }
  std::size_t kept = 0;
  for (;;) {
    const char* p = reader.next;
    const char* end = reader.end;
    while (p < end && !UnquotedStops[static_cast<unsigned char>(*p)]) ++p;
    Keep(out, capacity, kept, reader.next, p);
    reader.next = p;
    if (p < end) break;
    if (!reader.Refill()) return kept;
  }
  TakeLineEndOrComma();
  return kept;
}

std::size_t ItemReader::ReadQuoted(char* out, std::size_t capacity) {
  std::size_t kept = 0;
  for (;;) {
    const char* p = reader.next;
    const char* end = reader.end;
    while (p < end && *p != Quote && *p != EndOfFile) ++p;
    Keep(out, capacity, kept, reader.next, p);
    reader.next = p;
    if (p == end) {
      if (!reader.Refill()) return kept;
      continue;
    }
    if (*p == EndOfFile) return kept;
    reader.Take();
    if (reader.Peek() != Quote) break;
    // A doubled quotation mark stands for one.
    const char quote = Quote;
    Keep(out, capacity, kept, &quote, &quote + 1);
    reader.Take();
  }
  int c;
  while ((c = reader.Peek()) == ' ') reader.Take();
  TakeLineEndOrComma();
  return kept;
}

void ItemReader::TakeLineEndOrComma() {
  int c = reader.Peek();
  if (c == ',' || c == '\n') {
    reader.Take();
  } else if (c == '\r') {
    reader.Take();
    if (reader.Peek() == '\n') reader.Take();
  }
}

}  // namespace loadtab
