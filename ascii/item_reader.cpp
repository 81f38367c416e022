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

// The bytes that end the run of a quoted item, the block's sentinel among
// them, so that scans need no bounds check.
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
inline const char* FindUnquotedStop(const char* p, const char* delimiters,
                                    const std::array<bool, 256>& stops) {
#if defined(__SSE2__)
  if constexpr (Fast) {
    const __m128i separator = _mm_loadu_si128(reinterpret_cast<const __m128i*>(delimiters));
    for (;; p += 16) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      int mask = _mm_movemask_epi8(_mm_or_si128(
          _mm_cmpeq_epi8(bytes, separator), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(ItemReader::EndOfFile))));
      if (mask |= StopMask(bytes, '\r', '\n')) return p + __builtin_ctz(mask);
    }
  }
#else
  (void)delimiters;
#endif
  while (!Stops(stops, *p)) ++p;
  return p;
}

}  // namespace

// Copies what still fits of [from, to) behind the kept bytes.
inline void ItemReader::FixedSink::Keep(const char* from, const char* to) {
  std::size_t n = std::min(capacity - kept, static_cast<std::size_t>(to - from));
  tablelib::CopyShort(out + kept, from, n);
  kept += n;
}

// Grows the text and copies into it (append draws a false overlap warning
// from g++ 12 here).
inline void ItemReader::GrowingSink::Keep(const char* from, const char* to) {
  const std::size_t at = text.size();
  const auto n = static_cast<std::size_t>(to - from);
  text.resize(at + n);
  if (n != 0) std::memcpy(text.data() + at, from, n);
}

void ItemReader::SetDelimiter(char separator) {
  delimiter = separator;
  std::memset(delimiters, separator, sizeof delimiters);
  unquoted_stops = {};
  for (char stop : {separator, '\r', '\n', static_cast<char>(EndOfFile)})
    unquoted_stops[static_cast<unsigned char>(stop)] = true;
}

void ItemReader::ReadWhole(std::string& text) {
  text.clear();
  GrowingSink sink{text};
  if (portable ? ReadInBlock<false>(sink) : ReadInBlock<true>(sink)) return;
  text.clear();
  ReadAcrossBlocks(sink);
}

long long ItemReader::SkipRestOfLine() {
  long long dropped = 0;
  while (!LineEnded()) {
    Read(nullptr, 0);
    ++dropped;
  }
  return dropped;
}

template <bool Fast, typename Sink>
bool ItemReader::ReadInBlock(Sink& sink) {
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
      sink.Keep(p, *q == EndOfFile ? q + 1 : q);
      p = q + 1;
      if (*q == EndOfFile) continue;
      if (*p != Quote) break;
      sink.Keep(p, p + 1);
      ++p;
    }
    while (*p == ' ') ++p;
    if (p == end) return false;
  } else {
    const char* q = FindUnquotedStop<Fast>(p, delimiters, unquoted_stops);
    if (q == end) return false;
    sink.Keep(p, q);
    p = q;
  }
  if (*p == delimiter || *p == '\n') {
    ++p;
  } else if (*p == '\r') {
    ++p;
    if (p == end) return false;
    if (*p == '\n') ++p;
  }
  reader.next = p;
  return true;
}

template <typename Sink>
void ItemReader::ReadAcrossBlocks(Sink& sink) {
  int c;
  while ((c = reader.Peek()) == ' ') reader.Take();
  if (c < 0 || c == EndOfFile) return;
  if (c == Quote) {
    reader.Take();
    ReadQuoted(sink);
    return;
  }
  for (;;) {
    const char* p = reader.next;
    const char* end = reader.end;
    while (p < end && !Stops(unquoted_stops, *p)) ++p;
    sink.Keep(reader.next, p);
    reader.next = p;
    if (p < end) break;
    if (!reader.Refill()) return;
  }
  TakeLineEndOrSeparator();
}

template <typename Sink>
void ItemReader::ReadQuoted(Sink& sink) {
  for (;;) {
    const char* p = reader.next;
    const char* end = reader.end;
    while (p < end && *p != Quote) ++p;
    sink.Keep(reader.next, p);
    reader.next = p;
    if (p == end) {
      if (!reader.Refill()) return;
      continue;
    }
    reader.Take();
    if (reader.Peek() != Quote) break;
    // A doubled quotation mark stands for one.
    sink.Keep(reader.next, reader.next + 1);
    reader.Take();
  }
  int c;
  while ((c = reader.Peek()) == ' ') reader.Take();
  TakeLineEndOrSeparator();
}

template bool ItemReader::ReadInBlock<true>(FixedSink&);
template bool ItemReader::ReadInBlock<false>(FixedSink&);
template void ItemReader::ReadAcrossBlocks(FixedSink&);

void ItemReader::TakeLineEndOrSeparator() {
  int c = reader.Peek();
  if (c == static_cast<unsigned char>(delimiter) || c == '\n') {
    reader.Take();
  } else if (c == '\r') {
    reader.Take();
    if (reader.Peek() == '\n') reader.Take();
  }
}

}  // namespace ascii
