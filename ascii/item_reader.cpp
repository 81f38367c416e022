#include "ascii/item_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "ascii/quoting.h"
#include "platform/tablelib/short_bytes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ascii {

namespace {

// Bytes that end an unquoted item, and the run of a quoted one. Both hold
// the block's sentinel, so that scans need no bounds check.
constexpr std::array<bool, 256> UnquotedStops = [] {
  std::array<bool, 256> stops{};
  stops[','] = stops['\r'] = stops['\n'] = stops[ItemReader::EndOfFile] = true;
  return stops;
}();
constexpr std::array<bool, 256> QuotedStops = [] {
  std::array<bool, 256> stops{};
  stops[Quote] = stops[ItemReader::EndOfFile] = true;
  return stops;
}();
static_assert(BlockReader::Sentinel == ItemReader::EndOfFile);

inline bool Stops(const std::array<bool, 256>& stops, char c) {
  return stops[static_cast<unsigned char>(c)];
}

// The first stop at or after p; the block's sentinel guarantees one. Fast,
// with SSE2, looks at 16 bytes together (the block's padding makes reading
// past the sentinel safe).
#if defined(__SSE2__)
inline int StopMask(__m128i bytes, char a, char b) {
  return _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(a)),
                                        _mm_cmpeq_epi8(bytes, _mm_set1_epi8(b))));
}
#endif

template <bool Fast>
inline const char* FindQuotedStop(const char* p) {
#if defined(__SSE2__)
  if constexpr (Fast) {
    for (;; p += 16) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      if (int mask = StopMask(bytes, Quote, ItemReader::EndOfFile)) return p + __builtin_ctz(mask);
    }
  }
#endif
  while (!Stops(QuotedStops, *p)) ++p;
  return p;
}

template <bool Fast>
inline const char* FindUnquotedStop(const char* p) {
#if defined(__SSE2__)
  if constexpr (Fast) {
    for (;; p += 16) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      if (int mask = StopMask(bytes, ',', ItemReader::EndOfFile) | StopMask(bytes, '\r', '\n'))
        return p + __builtin_ctz(mask);
    }
  }
#endif
  while (!Stops(UnquotedStops, *p)) ++p;
  return p;
}

// Copies what still fits of [from, to) behind the kept bytes.
inline void Keep(char* out, std::size_t capacity, std::size_t& kept, const char* from,
                 const char* to) {
  std::size_t n = std::min(capacity - kept, static_cast<std::size_t>(to - from));
  tablelib::CopyShort(out + kept, from, n);
  kept += n;
}

}  // namespace

template <bool Fast>
bool ItemReader::ReadInBlock(char* out, std::size_t capacity, std::size_t& kept) {
  const char* p = reader.next;
  const char* const end = reader.end;
  while (*p == ' ') ++p;
  if (p == end) return false;
  if (*p == Quote) {
    ++p;
    for (;;) {
      const char* q = FindQuotedStop<Fast>(p);
      if (q == end) return false;
      // A byte 26 before the block's end is data.
      Keep(out, capacity, kept, p, *q == EndOfFile ? q + 1 : q);
      p = q + 1;
      if (*q == EndOfFile) continue;
      if (*p != Quote) break;
      Keep(out, capacity, kept, p, p + 1);
      ++p;
    }
    while (*p == ' ') ++p;
    if (p == end) return false;
  } else {
    const char* q = FindUnquotedStop<Fast>(p);
    if (q == end) return false;
    Keep(out, capacity, kept, p, q);
    p = q;
  }
  if (*p == ',' || *p == '\n') {
    ++p;
  } else if (*p == '\r') {
    ++p;
    if (p == end) return false;
    if (*p == '\n') ++p;
  }
  reader.next = p;
  return true;
}

template bool ItemReader::ReadInBlock<true>(char*, std::size_t, std::size_t&);
template bool ItemReader::ReadInBlock<false>(char*, std::size_t, std::size_t&);

std::size_t ItemReader::ReadAcrossBlocks(char* out, std::size_t capacity) {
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
    while (p < end && *p != Quote) ++p;
    Keep(out, capacity, kept, reader.next, p);
    reader.next = p;
    if (p == end) {
      if (!reader.Refill()) return kept;
      continue;
    }
    reader.Take();
    if (reader.Peek() != Quote) break;
    // A doubled quotation mark stands for one.
    Keep(out, capacity, kept, reader.next, reader.next + 1);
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

}  // namespace ascii
