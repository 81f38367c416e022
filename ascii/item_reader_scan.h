// The scans of ItemReader, inline: the vector scans and the sinks' copies,
// which are the item reader's internals, not an interface (its tests hold
// the stores to the plain copy).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "ascii/item_reader.h"
#include "ascii/quoting.h"
#include "platform/tablelib/short_bytes.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace ascii {

namespace scan {

// The bytes that end the run of a quoted item, the block's sentinel among
// them, so that scans need no bounds check.
inline constexpr std::array<bool, 256> QuotedStops = [] {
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

// FindQuotedStop with CR and LF among the stops, for one record per line.
inline constexpr std::array<bool, 256> QuotedLineStops = [] {
  std::array<bool, 256> stops = QuotedStops;
  stops['\r'] = stops['\n'] = true;
  return stops;
}();

template <int Width>
inline const char* FindQuotedLineStop(const char* p) {
  while (!Stops(QuotedLineStops, *p)) ++p;
  return p;
}

// FindQuotedLineStop, or an earlier byte below 26 (a tab among them), for a
// caller that takes only a closing mark and leaves any other stop to the
// general way: for widths of 16 and 32 one compare fewer.
template <int Width>
inline const char* FindQuotedLineStopOrControl(const char* p) {
  return FindQuotedLineStop<Width>(p);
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
inline constexpr Run Quotes = RunOf(Quote);
inline constexpr Run Ends = RunOf(ItemReader::EndOfFile);
inline constexpr Run CarriageReturns = RunOf('\r');
inline constexpr Run LineFeeds = RunOf('\n');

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
inline const char* FindQuotedLineStop<16>(const char* p) {
  for (;; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i stops =
        _mm_or_si128(_mm_or_si128(Equal16(bytes, Quotes), Equal16(bytes, Ends)),
                     _mm_or_si128(Equal16(bytes, CarriageReturns), Equal16(bytes, LineFeeds)));
    if (int mask = _mm_movemask_epi8(stops)) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
}

template <>
inline const char* FindQuotedLineStopOrControl<16>(const char* p) {
  const __m128i ends = _mm_load_si128(reinterpret_cast<const __m128i*>(Ends.bytes));
  for (;; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Bytes up to 26: the line ends and the end of file among them.
    const __m128i stops =
        _mm_or_si128(Equal16(bytes, Quotes), _mm_cmpeq_epi8(_mm_min_epu8(bytes, ends), bytes));
    if (int mask = _mm_movemask_epi8(stops)) return p + __builtin_ctz(static_cast<unsigned>(mask));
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
[[gnu::target("avx2")]] inline const char* FindQuotedLineStop<32>(const char* p) {
  for (;; p += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i stops = _mm256_or_si256(
        _mm256_or_si256(Equal32(bytes, Quotes), Equal32(bytes, Ends)),
        _mm256_or_si256(Equal32(bytes, CarriageReturns), Equal32(bytes, LineFeeds)));
    const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(stops));
    if (mask != 0) return p + __builtin_ctz(mask);
  }
}

template <>
[[gnu::target("avx2")]] inline const char* FindQuotedLineStopOrControl<32>(const char* p) {
  const __m256i ends = _mm256_load_si256(reinterpret_cast<const __m256i*>(Ends.bytes));
  for (;; p += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i stops = _mm256_or_si256(Equal32(bytes, Quotes),
                                          _mm256_cmpeq_epi8(_mm256_min_epu8(bytes, ends), bytes));
    const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(stops));
    if (mask != 0) return p + __builtin_ctz(mask);
  }
}

template <>
[[gnu::target("avx2")]] inline const char* FindUnquotedStop<32>(const char* p,
                                                                const char* delimiters,
                                                                const std::array<bool, 256>&) {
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

}  // namespace scan

template <int Width>
[[gnu::always_inline]] inline const char* ItemReader::FindQuotedRunStop(const char* p) const {
  return lines ? scan::FindQuotedLineStop<Width>(p) : scan::FindQuotedStop<Width>(p);
}

// Copies what still fits of [from, to) behind the kept bytes.
[[gnu::always_inline]] inline void ItemReader::FixedSink::Keep(const char* from, const char* to) {
  std::size_t n = std::min(capacity - kept, static_cast<std::size_t>(to - from));
  tablelib::CopyShort(out + kept, from, n);
  kept += n;
}

namespace scan {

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

// The first size bytes of from, size at most 16 (32), stored as one store
// with blanks past them; with Ascii only where none is above 127 (false,
// with nothing stored, where one is).
template <bool Ascii>
inline bool StoreBlanked16(char* to, const char* from, std::size_t size) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  const __m128i kept =
      _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(size)),
                     _mm_load_si128(reinterpret_cast<const __m128i*>(Indexes.bytes)));
  if (Ascii && _mm_movemask_epi8(_mm_and_si128(kept, bytes)) != 0) return false;
  const __m128i blanks = _mm_load_si128(reinterpret_cast<const __m128i*>(Blanks.bytes));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                   _mm_or_si128(_mm_and_si128(kept, bytes), _mm_andnot_si128(kept, blanks)));
  return true;
}

template <bool Ascii>
[[gnu::target("avx2")]] inline bool StoreBlanked32(char* to, const char* from, std::size_t size) {
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
  const __m256i kept =
      _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(size)),
                        _mm256_load_si256(reinterpret_cast<const __m256i*>(Indexes.bytes)));
  if (Ascii && _mm256_movemask_epi8(_mm256_and_si256(kept, bytes)) != 0) return false;
  const __m256i blanks = _mm256_load_si256(reinterpret_cast<const __m256i*>(Blanks.bytes));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_blendv_epi8(blanks, bytes, kept));
  return true;
}

template <>
inline void StoreBlanked<16>(char* to, const char* from, std::size_t size) {
  if (size > 16) {
    tablelib::CopyShort(to, from, size);
    return;
  }
  StoreBlanked16<false>(to, from, size);
}

template <>
[[gnu::target("avx2")]] inline void StoreBlanked<32>(char* to, const char* from, std::size_t size) {
  if (size > 32) {
    tablelib::CopyShort(to, from, size);
    return;
  }
  StoreBlanked32<false>(to, from, size);
}
#endif

// StoreBlanked for bytes that are all ASCII (none above 127); false, with
// nothing stored, where one is not. For widths of 16 and 32 an item shorter
// than that many bytes is tested in the one load of its store.
template <int Width>
inline bool StoreBlankedAscii(char* to, const char* from, std::size_t size) {
  if ((OredBytes(from, size) & 0x8080808080808080ULL) != 0) return false;
  StoreBlanked<Width>(to, from, size);
  return true;
}

// StoreBlanked, telling whether the bytes stored are all ASCII: for widths
// of 16 and 32 an item shorter than that many bytes is tested in the one
// load of its store, one up to twice as long in two overlapping loads.
template <int Width>
inline bool StoreBlankedTelling(char* to, const char* from, std::size_t size) {
  StoreBlanked<Width>(to, from, size);
  return (OredBytes(from, size) & 0x8080808080808080ULL) == 0;
}

#if defined(__SSE2__)
template <>
inline bool StoreBlankedTelling<16>(char* to, const char* from, std::size_t size) {
  if (size > 16) {
    if (size > 32) return StoreBlankedTelling<1>(to, from, size);
    tablelib::CopyShort(to, from, size);
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + size - 16));
    return _mm_movemask_epi8(_mm_or_si128(head, tail)) == 0;
  }
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  const __m128i kept =
      _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(size)),
                     _mm_load_si128(reinterpret_cast<const __m128i*>(Indexes.bytes)));
  const __m128i blanks = _mm_load_si128(reinterpret_cast<const __m128i*>(Blanks.bytes));
  const __m128i stored = _mm_or_si128(_mm_and_si128(kept, bytes), _mm_andnot_si128(kept, blanks));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), stored);
  // Blanks are ASCII: the bytes stored tell.
  return _mm_movemask_epi8(stored) == 0;
}

template <>
[[gnu::target("avx2")]] inline bool StoreBlankedTelling<32>(char* to, const char* from,
                                                            std::size_t size) {
  if (size > 32) {
    if (size > 64) return StoreBlankedTelling<1>(to, from, size);
    // Two loads cover the bytes, the second overlapping the first.
    tablelib::CopyShort(to, from, size);
    const __m256i head = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    const __m256i tail = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + size - 32));
    return _mm256_movemask_epi8(_mm256_or_si256(head, tail)) == 0;
  }
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
  const __m256i kept =
      _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(size)),
                        _mm256_load_si256(reinterpret_cast<const __m256i*>(Indexes.bytes)));
  const __m256i blanks = _mm256_load_si256(reinterpret_cast<const __m256i*>(Blanks.bytes));
  const __m256i stored = _mm256_blendv_epi8(blanks, bytes, kept);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), stored);
  return _mm256_movemask_epi8(stored) == 0;
}

template <>
inline bool StoreBlankedAscii<16>(char* to, const char* from, std::size_t size) {
  if (size > 16) return StoreBlankedAscii<1>(to, from, size);
  return StoreBlanked16<true>(to, from, size);
}

template <>
[[gnu::target("avx2")]] inline bool StoreBlankedAscii<32>(char* to, const char* from,
                                                          std::size_t size) {
  if (size > 32) return StoreBlankedAscii<1>(to, from, size);
  return StoreBlanked32<true>(to, from, size);
}
#endif

}  // namespace scan

// As FixedSink while the bytes fit in out; past it, into spill.
[[gnu::always_inline]] inline void ItemReader::SpillingSink::Keep(const char* from,
                                                                  const char* to) {
  const auto n = static_cast<std::size_t>(to - from);
  if (kept + n <= capacity) {
    high |= scan::OredBytes(from, n);
    tablelib::CopyShort(out + kept, from, n);
    kept += n;
  } else {
    KeepSpilled(from, to);
  }
}

inline void ItemReader::SpillingSink::KeepSpilled(const char* from, const char* to) {
  if (kept < capacity) {
    const std::size_t n = capacity - kept;
    high |= scan::OredBytes(from, n);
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

template <typename Sink>
struct ItemReader::Going {
  Sink& sink;
  Part part = Part::Before;
  const char* mark = nullptr;  // the opening quotation mark, while in view,
  std::int64_t opened = -1;    // or its offset in the data
  bool unclosed = false;       // the item ended before its closing mark
  [[gnu::always_inline]] void Keep(const char* from, const char* to) { sink.Keep(from, to); }
  void Quoted(const char* at) { mark = at; }
  void Unclosed() { unclosed = true; }
  [[gnu::always_inline]] const char* Stop(Part at, const char* p) {
    part = at;
    return p;
  }
};

// The parts are labels, so that a scan from an item's start runs straight
// through, and one resumed in the next buffer goes on where it stopped.
template <int Width, typename Keep>
[[gnu::always_inline]] inline const char* ItemReader::ScanItem(Part part, const char* p, bool final,
                                                               Keep& keep) const {
  const char* const end = reader.end;
  const char* stop;
  switch (part) {
    case Part::Before:
      break;
    case Part::Unquoted:
      goto unquoted;
    case Part::Quoted:
      goto quoted;
    case Part::Mark:
      goto mark;
    case Part::Closed:
      goto closed;
    case Part::CarriageReturn:
      goto past_carriage_return;
    case Part::Done:
      return keep.Stop(Part::Done, p);
  }
  while (*p == ' ') ++p;
  if (*p == Quote) {
    keep.Quoted(p);
    ++p;
    goto quoted;
  }
  // Only blanks before the buffer's end: still before the item, which may
  // begin with a quotation mark in the next buffer.
  if (p == end && !final) return keep.Stop(Part::Before, p);
unquoted:
  stop = scan::FindUnquotedStop<Width>(p, delimiters, unquoted_stops);
  keep.Keep(p, stop);
  if (*stop == delimiter || *stop == '\n') return keep.Stop(Part::Done, stop + 1);
  p = stop;
  if (*p == '\r') goto carriage_return;
  if (p == end && !final) return keep.Stop(Part::Unquoted, p);
  // A byte 26 or the end of the data: the item ends, the byte is not taken.
  return keep.Stop(Part::Done, p);
quoted:
  for (;;) {
    stop = FindQuotedRunStop<Width>(p);
    if (*stop == Quote) [[likely]] {
      keep.Keep(p, stop);
      p = stop + 1;
    mark:
      if (p == end && !final) return keep.Stop(Part::Mark, p);
      if (*p != Quote) break;
      // Two marks in a row stand for one.
      keep.Keep(p, p + 1);
      ++p;
      continue;
    }
    if (stop == end) {
      keep.Keep(p, stop);
      if (!final) return keep.Stop(Part::Quoted, stop);
      keep.Unclosed();
      return keep.Stop(Part::Done, stop);
    }
    if (*stop == EndOfFile) {
      // A byte 26 inside quotation marks is data.
      keep.Keep(p, stop + 1);
      p = stop + 1;
      continue;
    }
    // With lines, the line ends before the closing mark: so does the item.
    keep.Keep(p, stop);
    keep.Unclosed();
    p = stop;
    if (*p == '\n') return keep.Stop(Part::Done, p + 1);
    goto carriage_return;
  }
closed:
  while (*p == ' ') ++p;
  if (p == end && !final) return keep.Stop(Part::Closed, p);
  if (*p == delimiter || *p == '\n') return keep.Stop(Part::Done, p + 1);
  // Anything else begins the next item.
  if (*p != '\r') return keep.Stop(Part::Done, p);
carriage_return:
  ++p;
past_carriage_return:
  if (p == end && !final) return keep.Stop(Part::CarriageReturn, p);
  if (*p == '\n') return keep.Stop(Part::Done, p + 1);
  return keep.Stop(Part::Done, p);
}

// Past the separator, LF or CR LF at stop; null for anything else (a block's
// end shows as the sentinel, which is none of them).
[[gnu::always_inline]] inline const char* ItemReader::PastItemEnd(const char* stop) const {
  if (*stop == delimiter || *stop == '\n') return stop + 1;
  if (*stop == '\r' && stop[1] == '\n') return stop + 2;
  return nullptr;
}

template <int Width, bool Lines>
[[gnu::always_inline]] inline bool ItemReader::TakeAs(const char*& from, const char*& to) {
  const char* p = reader.next;
  const char* after;
  if (*p == Quote) {
    from = p + 1;
    // With lines a line end (or any byte below 26) stops the run too, and
    // is left to the general way.
    to = Lines ? scan::FindQuotedLineStopOrControl<Width>(from) : scan::FindQuotedStop<Width>(from);
    if (*to != Quote || to[1] == Quote) return false;
    after = PastItemEnd(to + 1);
  } else if (*p != ' ') {
    from = p;
    to = scan::FindUnquotedStop<Width>(p, delimiters, unquoted_stops);
    after = PastItemEnd(to);
  } else {
    return false;
  }
  if (after == nullptr) return false;
  reader.next = after;
  return true;
}

}  // namespace ascii
