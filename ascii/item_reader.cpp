#include "ascii/item_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "ascii/quoting.h"
#include "platform/tablelib/short_bytes.h"

#if defined(__SSE2__)
#include <immintrin.h>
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

// The first stop at or after p; the block's sentinel guarantees one. One
// byte at a time, but for widths of 16 (SSE2) and 32 (AVX2) where they are
// built: that many bytes together, which the block's padding makes safe
// past the sentinel.
template <int Width>
inline const char* FindQuotedStop(const char* p) {
  while (!Stops(QuotedStops, *p)) ++p;
  return p;
}

template <int Width>
inline const char* FindUnquotedStop(const char* p, const char* /*delimiters*/,
                                    const std::array<bool, 256>& stops) {
  while (!Stops(stops, *p)) ++p;
  return p;
}

#if defined(__SSE2__)
// A byte the vector scans look for, 32 times, for compares that load it.
struct alignas(32) Run {
  char bytes[32];
};
constexpr Run RunOf(char c) {
  Run run{};
  for (char& b : run.bytes) b = c;
  return run;
}
constexpr Run Quotes = RunOf(Quote);
constexpr Run Ends = RunOf(ItemReader::EndOfFile);
constexpr Run CarriageReturns = RunOf('\r');
constexpr Run LineFeeds = RunOf('\n');

inline __m128i Equal16(__m128i bytes, const Run& run) {
  return _mm_cmpeq_epi8(bytes, _mm_load_si128(reinterpret_cast<const __m128i*>(run.bytes)));
}

template <>
inline const char* FindQuotedStop<16>(const char* p) {
  for (;; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (int mask = _mm_movemask_epi8(_mm_or_si128(Equal16(bytes, Quotes), Equal16(bytes, Ends))))
      return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
}

template <>
inline const char* FindUnquotedStop<16>(const char* p, const char* delimiters,
                                        const std::array<bool, 256>&) {
  const __m128i separator = _mm_loadu_si128(reinterpret_cast<const __m128i*>(delimiters));
  for (;; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i stops =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, separator), Equal16(bytes, Ends)),
                     _mm_or_si128(Equal16(bytes, CarriageReturns), Equal16(bytes, LineFeeds)));
    if (int mask = _mm_movemask_epi8(stops)) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
}

// AVX2 code only runs where the CPU has it (ItemReader chooses at run time).
[[gnu::target("avx2")]] inline __m256i Equal32(__m256i bytes, const Run& run) {
  return _mm256_cmpeq_epi8(bytes, _mm256_load_si256(reinterpret_cast<const __m256i*>(run.bytes)));
}

template <>
[[gnu::target("avx2")]] inline const char* FindQuotedStop<32>(const char* p) {
  for (;; p += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const auto mask = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_or_si256(Equal32(bytes, Quotes), Equal32(bytes, Ends))));
    if (mask != 0) return p + __builtin_ctz(mask);
  }
}

template <>
[[gnu::target("avx2")]] inline const char* FindUnquotedStop<32>(
    const char* p, const char* delimiters, const std::array<bool, 256>&) {
  const __m256i separator = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(delimiters));
  for (;; p += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i stops = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(bytes, separator), Equal32(bytes, Ends)),
        _mm256_or_si256(Equal32(bytes, CarriageReturns), Equal32(bytes, LineFeeds)));
    const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(stops));
    if (mask != 0) return p + __builtin_ctz(mask);
  }
}
#endif

// The first size bytes of from into the blank field at to: one byte at a
// time, but for widths of 16 and 32 where they are built: an item shorter
// than that many bytes as one store of them, the bytes past it blanks (the
// block's padding makes the load safe).
template <int Width>
inline void StoreBlanked(char* to, const char* from, std::size_t size) {
  tablelib::CopyShort(to, from, size);
}

#if defined(__SSE2__)
constexpr Run Blanks = RunOf(' ');
struct alignas(32) Ramp {
  char bytes[32];
};
constexpr Ramp Indexes = [] {
  Ramp ramp{};
  for (int i = 0; i < 32; ++i) ramp.bytes[i] = static_cast<char>(i);
  return ramp;
}();

template <>
inline void StoreBlanked<16>(char* to, const char* from, std::size_t size) {
  if (size > 16) {
    tablelib::CopyShort(to, from, size);
    return;
  }
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  const __m128i kept = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(size)),
                                      _mm_load_si128(reinterpret_cast<const __m128i*>(Indexes.bytes)));
  const __m128i blanks = _mm_load_si128(reinterpret_cast<const __m128i*>(Blanks.bytes));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                   _mm_or_si128(_mm_and_si128(kept, bytes), _mm_andnot_si128(kept, blanks)));
}

template <>
[[gnu::target("avx2")]] inline void StoreBlanked<32>(char* to, const char* from,
                                                     std::size_t size) {
  if (size > 32) {
    tablelib::CopyShort(to, from, size);
    return;
  }
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
  const __m256i kept =
      _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(size)),
                        _mm256_load_si256(reinterpret_cast<const __m256i*>(Indexes.bytes)));
  const __m256i blanks = _mm256_load_si256(reinterpret_cast<const __m256i*>(Blanks.bytes));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_blendv_epi8(blanks, bytes, kept));
}
#endif

}  // namespace

// Copies what still fits of [from, to) behind the kept bytes.
inline void ItemReader::FixedSink::Keep(const char* from, const char* to) {
  std::size_t n = std::min(capacity - kept, static_cast<std::size_t>(to - from));
  tablelib::CopyShort(out + kept, from, n);
  kept += n;
}

// The bytes of [text, text + size) ORed a word at a time, the last word
// overlapping the one before, so that a byte above 127 shows in the result's
// high bits; no byte is looked at alone but in runs of fewer than four.
inline std::uint64_t OredBytes(const char* text, std::size_t size) {
  if (size >= 8) {
    std::uint64_t high = 0;
    std::uint64_t eight;
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
      std::memcpy(&eight, text + i, 8);
      high |= eight;
    }
    std::memcpy(&eight, text + size - 8, 8);
    return high | eight;
  }
  if (size >= 4) {
    std::uint32_t head;
    std::uint32_t tail;
    std::memcpy(&head, text, 4);
    std::memcpy(&tail, text + size - 4, 4);
    return head | tail;
  }
  std::uint64_t high = 0;
  for (std::size_t i = 0; i < size; ++i) high |= static_cast<unsigned char>(text[i]);
  return high;
}

// As FixedSink while the bytes fit in out; past it, into spill.
inline void ItemReader::SpillingSink::Keep(const char* from, const char* to) {
  const auto n = static_cast<std::size_t>(to - from);
  if (kept + n <= capacity) {
    high |= OredBytes(from, n);
    tablelib::CopyShort(out + kept, from, n);
    kept += n;
  } else {
    KeepSpilled(from, to);
  }
}

void ItemReader::SpillingSink::KeepSpilled(const char* from, const char* to) {
  if (kept < capacity) {
    const std::size_t n = capacity - kept;
    high |= OredBytes(from, n);
    tablelib::CopyShort(out + kept, from, n);
    kept = capacity;
    from += n;
  }
  const std::size_t n =
      std::min(capacity + spill_capacity - kept, static_cast<std::size_t>(to - from));
  if (n != 0) std::memcpy(spill + (kept - capacity), from, n);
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

ItemReader::Scan ItemReader::ScanFor([[maybe_unused]] Scanning scanning) {
#if defined(__SSE2__)
  if (scanning == Scanning::Fast && __builtin_cpu_supports("avx2")) return Scan::Avx2;
  if (scanning != Scanning::Portable) return Scan::Sse2;
#endif
  return Scan::Portable;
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
  if (ReadInBlock(sink)) return;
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

template <int Width, typename Sink>
[[gnu::always_inline]] inline bool ItemReader::ScanInBlock(Sink& sink) {
  const char* p = reader.next;
  const char* const end = reader.end;
  while (*p == ' ') ++p;
  if (p == end) return false;
  if (*p == Quote) {
    ++p;
    for (;;) {
      const char* q = FindQuotedStop<Width>(p);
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
    const char* q = FindUnquotedStop<Width>(p, delimiters, unquoted_stops);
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

template <typename Sink>
bool ItemReader::ReadInBlockPortable(Sink& sink) {
  return ScanInBlock<1>(sink);
}

template <typename Sink>
bool ItemReader::ReadInBlockSse2(Sink& sink) {
  return ScanInBlock<16>(sink);
}

#if defined(__SSE2__)
template <typename Sink>
[[gnu::target("avx2")]] bool ItemReader::ReadInBlockAvx2(Sink& sink) {
  return ScanInBlock<32>(sink);
}
#else
template <typename Sink>
bool ItemReader::ReadInBlockAvx2(Sink& sink) {
  return ScanInBlock<32>(sink);
}
#endif

// Past the separator, LF or CR LF at stop; null for anything else (a block's
// end shows as the sentinel, which is none of them).
inline const char* ItemReader::PastItemEnd(const char* stop) const {
  if (*stop == delimiter || *stop == '\n') return stop + 1;
  if (*stop == '\r' && stop[1] == '\n') return stop + 2;
  return nullptr;
}

template <int Width>
[[gnu::always_inline]] inline bool ItemReader::ScanIntoBlank(char* field, std::size_t width) {
  const char* p = reader.next;
  const char* from = p;
  const char* to;
  const char* after;
  if (*p == Quote) {
    from = p + 1;
    to = FindQuotedStop<Width>(from);
    // Not the closing mark but a byte 26 in the block: the general way.
    if (*to != Quote) return ReadAndTell(field, width);
    if (to[1] == Quote) return ScanDoubledIntoBlank<Width>(field, width, from, to);
    after = PastItemEnd(to + 1);
  } else if (*p != ' ') {
    to = FindUnquotedStop<Width>(p, delimiters, unquoted_stops);
    after = PastItemEnd(to);
  } else {
    return ReadAndTell(field, width);
  }
  if (after == nullptr) return ReadAndTell(field, width);
  StoreBlanked<Width>(field, from, std::min(static_cast<std::size_t>(to - from), width));
  reader.next = after;
  return *after == EndOfFile && AtEnd();
}

// The quoted item from `from` on, a doubled mark at to: the runs between
// the marks copied one after another; the general way, which writes the
// same bytes first, where the item does not end in the block.
template <int Width>
[[gnu::always_inline]] inline bool ItemReader::ScanDoubledIntoBlank(char* field, std::size_t width,
                                                                    const char* from,
                                                                    const char* to) {
  std::size_t kept = 0;
  do {
    // The run and one mark of the two.
    const std::size_t n = std::min(static_cast<std::size_t>(to + 1 - from), width - kept);
    tablelib::CopyShort(field + kept, from, n);
    kept += n;
    from = to + 2;
    to = FindQuotedStop<Width>(from);
    if (*to != Quote) return ReadAndTell(field, width);
  } while (to[1] == Quote);
  const char* after = PastItemEnd(to + 1);
  if (after == nullptr) return ReadAndTell(field, width);
  tablelib::CopyShort(field + kept, from,
                      std::min(static_cast<std::size_t>(to - from), width - kept));
  reader.next = after;
  return *after == EndOfFile && AtEnd();
}

template <int Width>
[[gnu::always_inline]] inline bool ItemReader::ScanRecordIntoBlank(char* record,
                                                                   const FieldSlot* first,
                                                                   const FieldSlot* last) {
  for (const FieldSlot* slot = first; slot != last; ++slot) {
    const bool ended = slot->width == 0 ? ReadAndTell(nullptr, 0)
                                        : ScanIntoBlank<Width>(record + slot->offset, slot->width);
    if (ended) return true;
  }
  return false;
}

[[gnu::noinline]] bool ItemReader::ReadAndTell(char* field, std::size_t width) {
  Read(field, width);
  return AtEnd();
}

#if defined(__SSE2__)
[[gnu::target("avx2")]]
#endif
bool ItemReader::ReadRecordAvx2(char* record, const FieldSlot* first, const FieldSlot* last) {
  return ScanRecordIntoBlank<32>(record, first, last);
}

bool ItemReader::ReadRecordSse2(char* record, const FieldSlot* first, const FieldSlot* last) {
  return ScanRecordIntoBlank<16>(record, first, last);
}

bool ItemReader::ReadRecordPortable(char* record, const FieldSlot* first, const FieldSlot* last) {
  return ScanRecordIntoBlank<1>(record, first, last);
}

template bool ItemReader::ReadInBlockPortable(FixedSink&);
template bool ItemReader::ReadInBlockSse2(FixedSink&);
template bool ItemReader::ReadInBlockAvx2(FixedSink&);
template void ItemReader::ReadAcrossBlocks(FixedSink&);
template bool ItemReader::ReadInBlockPortable(SpillingSink&);
template bool ItemReader::ReadInBlockSse2(SpillingSink&);
template bool ItemReader::ReadInBlockAvx2(SpillingSink&);
template void ItemReader::ReadAcrossBlocks(SpillingSink&);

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
