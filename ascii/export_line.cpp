#include "ascii/export_line.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace ascii {

Scan FastLinePath = FastestScan();

LinePlan::LinePlan(std::span<const ColumnSlice> columns, bool include_flag, Scan scan,
                   char delimiter)
    : include_flag_(include_flag),
#ifdef __SSE2__
      path_(scan == Scan::Portable ? Scan::Portable : Scan::Sse2) {
#else
      path_(Scan::Portable) {
  static_cast<void>(scan);
#endif
  const char separator[4] = {Quote, delimiter, Quote, Quote};
  std::memcpy(&separator_, separator, sizeof separator_);
  for (const ColumnSlice& c : columns) {
    Column column{static_cast<std::uint32_t>(c.offset), static_cast<std::uint32_t>(c.width), 0, 0};
    if (c.width > 0) {
      column.last = static_cast<std::uint32_t>((c.width - 1) / 16 * 16);
      column.inside = 0xFFFFu >> (16 - (c.width - column.last));
    }
    columns_.push_back(column);
  }
}

namespace {

#ifdef __SSE2__

struct VectorConstants {
  __m128i not_blank_bit = _mm_set1_epi8(static_cast<char>(~0x20));
  __m128i to_top_bit = _mm_set1_epi8(0x7F);
  __m128i quote = _mm_set1_epi8(Quote);
};

// The bits, among inside's, of a block's bytes that are kept at a value's
// end: neither blank nor NUL, the bytes with no bit but 0x20 set. Any other
// bit left, a saturating add of 0x7F sets the top bit that the mask takes.
[[gnu::always_inline]] inline unsigned Kept(__m128i bytes, unsigned inside,
                                            const VectorConstants& c) {
  return static_cast<unsigned>(_mm_movemask_epi8(
             _mm_adds_epu8(_mm_and_si128(bytes, c.not_blank_bit), c.to_top_bit))) &
         inside;
}

// The block's bytes up to the highest one kept; 0 for none.
[[gnu::always_inline]] inline std::size_t KeptLength(unsigned kept) {
  return kept == 0 ? 0 : 32 - static_cast<std::size_t>(__builtin_clz(kept));
}

// Copies length bytes with each quotation mark doubled, sixteen at a time
// from one quotation mark to the next. Like AppendValue's blocks, a store
// writes up to sixteen bytes past the line so far, and a load reads up to
// sixteen bytes past the value (the record's slack at most).
char* CopyDoublingQuotes(char* out, const char* from, std::size_t length,
                         const VectorConstants& c) {
  for (std::size_t i = 0; i < length; i += 16) {
    const std::size_t block_end = length - i < 16 ? length : i + 16;
    unsigned marks = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)), c.quote)));
    marks &= 0xFFFFu >> (16 - (block_end - i));
    std::size_t start = i;  // the block's bytes from here on are still to be copied
    for (; marks != 0; marks &= marks - 1) {
      const std::size_t mark = i + static_cast<std::size_t>(__builtin_ctz(marks));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + start)));
      out += mark + 1 - start;
      *out++ = Quote;
      start = mark + 1;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + start)));
    out += block_end - start;
  }
  return out;
}

// Copies the value sixteen bytes at a time, finds whether it holds a
// quotation mark and, from its last block backwards, its length without
// trailing blanks and NULs; a value with a mark is copied again with each
// doubled. The bytes dropped at the end are no quotation
// marks, so the whole width may be searched. The last block reads past the
// value (into what follows in the record, or the record's slack) and writes
// past it (the line buffer has room): what follows is written over it, and
// its bits are masked off. A width of 0 leaves no bit inside that block.
[[gnu::always_inline]] inline char* AppendValue(char* out, const char* value,
                                                LinePlan::Column column, const VectorConstants& c) {
  if (column.last == 0) {
    // A value of sixteen bytes or fewer: one block, as most are.
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    const unsigned quoted =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, c.quote))) & column.inside;
    const std::size_t length = KeptLength(Kept(bytes, column.inside, c));
    return quoted == 0 ? out + length : CopyDoublingQuotes(out, value, length, c);
  }
  // Wider values: the blocks before the last are only copied and searched
  // for quotation marks; the trim then looks back from the last block, and
  // most values end in it or the one before.
  __m128i quotes = _mm_setzero_si128();
  for (std::size_t i = 0; i < column.last; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
    quotes = _mm_or_si128(quotes, _mm_cmpeq_epi8(bytes, c.quote));
  }
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value + column.last));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + column.last), bytes);
  const unsigned quoted =
      static_cast<unsigned>(_mm_movemask_epi8(quotes)) |
      (static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, c.quote))) & column.inside);
  std::size_t start = column.last;
  unsigned kept = Kept(bytes, column.inside, c);
  while (kept == 0 && start > 0) {
    start -= 16;
    kept = Kept(_mm_loadu_si128(reinterpret_cast<const __m128i*>(value + start)), 0xFFFFu, c);
  }
  const std::size_t length = start + KeptLength(kept);
  return quoted == 0 ? out + length : CopyDoublingQuotes(out, value, length, c);
}

#endif

// The same one byte at a time.
char* CopyDoublingQuotesPortable(char* out, const char* from, std::size_t length) {
  for (const char* end = from + length; from < end; ++from) {
    *out++ = *from;
    if (*from == Quote) *out++ = Quote;
  }
  return out;
}

struct PortableValue {
  struct Constants {};
  [[gnu::always_inline]] static char* Append(char* out, const char* value, LinePlan::Column column,
                                             const Constants&) {
    std::size_t length = column.width;
    while (length > 0 && (value[length - 1] == ' ' || value[length - 1] == '\0')) --length;
    return CopyDoublingQuotesPortable(out, value, length);
  }
};

#ifdef __SSE2__
struct Sse2Value {
  using Constants = VectorConstants;
  [[gnu::always_inline]] static char* Append(char* out, const char* value, LinePlan::Column column,
                                             const Constants& c) {
    return AppendValue(out, value, column, c);
  }
};
#else
using Sse2Value = PortableValue;
#endif

template <typename Value>
char* BuildLineWith(char* out, std::string_view record, const LinePlan& plan) {
  const typename Value::Constants constants;
  // Held in locals: the line's bytes might otherwise alias the plan.
  const LinePlan::Column* column = plan.columns().data();
  const LinePlan::Column* const end = column + plan.columns().size();
  const char* const bytes = record.data();
  const std::uint32_t separator = plan.separator();
  *out++ = Quote;
  if (plan.include_flag()) {
    // Only "*" marks a deleted record; other flag bytes (NUL in some
    // tables) mark none.
    if (!record.empty() && record[0] == '*') *out++ = '*';
  } else if (column != end) {
    out = Value::Append(out, bytes + column->offset, *column, constants);
    ++column;
  }
  for (; column != end; ++column) {
    // One store of four bytes; the value overwrites the fourth.
    std::memcpy(out, &separator, 4);
    out = Value::Append(out + 3, bytes + column->offset, *column, constants);
  }
  std::memcpy(out, "\"\r\n", 4);
  return out + 3;
}

}  // namespace

char* CopyQuoted(char* out, std::string_view value) {
  const char* from = value.data();
  const char* const end = from + value.size();
  while (from < end) {
    const void* mark = std::memchr(from, Quote, static_cast<std::size_t>(end - from));
    const char* stop = mark == nullptr ? end : static_cast<const char*>(mark) + 1;
    std::memcpy(out, from, static_cast<std::size_t>(stop - from));
    out += stop - from;
    if (mark != nullptr) *out++ = Quote;
    from = stop;
  }
  return out;
}

char* BuildLine(char* out, std::string_view record, const LinePlan& plan) {
  return plan.path() == Scan::Portable ? BuildLineWith<PortableValue>(out, record, plan)
                                       : BuildLineWith<Sse2Value>(out, record, plan);
}

}  // namespace ascii
