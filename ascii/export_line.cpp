#include "ascii/export_line.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace ascii {

namespace {
// The way for the lines of plan, below.
char* (*BuilderFor(const LinePlan& plan))(char*, std::string_view, const LinePlan&, LineCounts&);
}  // namespace

LinePlan::LinePlan(std::span<const ColumnSlice> columns, bool include_flag, Scan scan,
                   char delimiter, const encoding::ByteTable* table)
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
    // A Converted column without a table has nothing to convert by.
    kinds_.push_back(c.kind == ValueKind::Converted && table == nullptr ? ValueKind::Text : c.kind);
    plain_ = plain_ && kinds_.back() == ValueKind::Text;
    ascii_kinds_.push_back(kinds_.back() == ValueKind::Converted ? ValueKind::Text : kinds_.back());
    plain_when_ascii_ = plain_when_ascii_ && ascii_kinds_.back() == ValueKind::Text;
  }
  if (table != nullptr) {
    const char quotes[4] = {Quote, Quote, 0, 0};
    for (int b = 0; b < 256; ++b) {
      table_.bytes[b] = table->bytes[b];
      table_.sizes[b] = table->sizes[b];
      table_.undefined[b] = table->undefined[b];
      if (table->sizes[b] == 1 && static_cast<char>(table->bytes[b] & 0xFF) == Quote) {
        std::memcpy(&table_.bytes[b], quotes, 4);
        table_.sizes[b] = 2;
      }
    }
    table_.keeps_ascii = table->keeps_ascii;
  }
  builder_ = BuilderFor(*this);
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
// With Ascii, a value with a byte above 127 is not written: nullptr says so,
// for the code-page table to write it.
template <bool Ascii = false>
[[gnu::always_inline]] inline char* AppendValue(char* out, const char* value,
                                                LinePlan::Column column, const VectorConstants& c) {
  if (column.last == 0) {
    // A value of sixteen bytes or fewer: one block, as most are.
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value));
    if constexpr (Ascii) {
      if ((static_cast<unsigned>(_mm_movemask_epi8(bytes)) & column.inside) != 0) return nullptr;
    }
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
  __m128i high = _mm_setzero_si128();
  for (std::size_t i = 0; i < column.last; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
    quotes = _mm_or_si128(quotes, _mm_cmpeq_epi8(bytes, c.quote));
    if constexpr (Ascii) high = _mm_or_si128(high, bytes);
  }
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value + column.last));
  if constexpr (Ascii) {
    if ((static_cast<unsigned>(_mm_movemask_epi8(high)) |
         (static_cast<unsigned>(_mm_movemask_epi8(bytes)) & column.inside)) != 0)
      return nullptr;
  }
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

// The bytes kept of a value of width bytes: without its trailing blanks and NULs.
std::size_t KeptWidth(const char* value, std::size_t width) {
  while (width > 0 && (value[width - 1] == ' ' || value[width - 1] == '\0')) --width;
  return width;
}

// Copies length bytes through the table, each in one store of four.
char* CopyThroughTable(char* out, const char* from, std::size_t length,
                       const encoding::ByteTable& table, LineCounts& counts) {
  long long undefined = 0;
  for (const char* end = from + length; from < end; ++from) {
    const auto byte = static_cast<unsigned char>(*from);
    std::memcpy(out, &table.bytes[byte], 4);
    out += table.sizes[byte];
    undefined += table.undefined[byte];
  }
  counts.undefined += undefined;
  return out;
}

// The general way of a typed column: FromField, the rule itself.
[[gnu::noinline]] char* TypedByRule(char* out, char type, const char* value, std::size_t width,
                                    std::size_t column, LineCounts& counts) {
  bool valid = true;
  const std::size_t size = typed::FromField(type, std::string_view(value, width),
                                            std::span<char>(out, width + 2), valid);
  if (!valid) counts.invalid->Note(column, counts.record);
  return out + size;
}

[[gnu::always_inline]] inline char* AppendDate(char* out, const char* value,
                                               LinePlan::Column column, std::size_t index,
                                               LineCounts& counts) {
  if (column.width == 8) {
    const int size = typed::CommonDateText(value, out);
    if (size >= 0) return out + size;
  }
  return TypedByRule(out, 'D', value, column.width, index, counts);
}

[[gnu::always_inline]] inline char* AppendLogical(char* out, const char* value,
                                                  LinePlan::Column column, std::size_t index,
                                                  LineCounts& counts) {
  if (column.width == 1) {
    const int size = typed::LogicalText(*value, out);
    if (size >= 0) return out + size;
  }
  return TypedByRule(out, 'L', value, column.width, index, counts);
}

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
  static char* AppendConverted(char* out, const char* value, LinePlan::Column column,
                               const encoding::ByteTable& table, LineCounts& counts,
                               const Constants&) {
    return CopyThroughTable(out, value, KeptWidth(value, column.width), table, counts);
  }
  static char* AppendNumber(char* out, const char* value, LinePlan::Column column,
                            std::size_t index, LineCounts& counts, const Constants&) {
    return TypedByRule(out, 'N', value, column.width, index, counts);
  }
};

#ifdef __SSE2__
// AppendNumber's way for 17 to 32 bytes (as GIS tools write N 19 and N
// 24.15), in two blocks, out of line; wider numbers are FromField's.
[[gnu::noinline]] char* WideNumber(char* out, const char* value, LinePlan::Column column,
                                   std::size_t index, LineCounts& counts) {
  if (column.last > 16) return TypedByRule(out, 'N', value, column.width, index, counts);
  const VectorConstants c;
  const auto digits_of = [](__m128i bytes) {
    const __m128i less = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(less, _mm_set1_epi8(9)), less)));
  };
  const auto points_of = [](__m128i bytes) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.'))));
  };
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value + 16));
  const unsigned kept = Kept(low, 0xFFFFu, c) | Kept(high, column.inside, c) << 16;
  const unsigned digits = digits_of(low) | digits_of(high) << 16;
  const unsigned points = (points_of(low) | points_of(high) << 16) & kept;
  if (kept == 0) return out;
  const unsigned lowest = kept & (0u - kept);
  const auto first = static_cast<std::size_t>(__builtin_ctz(kept));
  const unsigned minus = value[first] == '-' ? lowest : 0u;
  if (((kept + lowest) & kept) != 0 || (kept & ~digits & ~points & ~minus) != 0 ||
      (points & (points - 1)) != 0 || (digits & kept) == 0)
    return TypedByRule(out, 'N', value, column.width, index, counts);
  const std::size_t length = 32 - static_cast<std::size_t>(__builtin_clz(kept)) - first;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(value + first)));
  if (length > 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(value + first + 16)));
  return out + length;
}

struct Sse2Value {
  using Constants = VectorConstants;
  [[gnu::always_inline]] static char* Append(char* out, const char* value, LinePlan::Column column,
                                             const Constants& c) {
    return AppendValue(out, value, column, c);
  }

  // A value without a byte above 127 is written as Text when the code page
  // keeps ASCII, as most are; another goes through the table.
  [[gnu::always_inline]] static char* AppendConverted(char* out, const char* value,
                                                      LinePlan::Column column,
                                                      const encoding::ByteTable& table,
                                                      LineCounts& counts, const Constants& c) {
    if (table.keeps_ascii) {
      if (char* end = AppendValue<true>(out, value, column, c)) return end;
    }
    return CopyThroughTable(out, value, KeptWidth(value, column.width), table, counts);
  }

  // A number of up to 16 bytes whose kept bytes are an optional minus,
  // digits and at most one point, with no blank among them, as most are,
  // is those bytes; another is FromField's.
  [[gnu::always_inline]] static char* AppendNumber(char* out, const char* value,
                                                   LinePlan::Column column, std::size_t index,
                                                   LineCounts& counts, const Constants& c) {
    if (column.last != 0) return WideNumber(out, value, column, index, counts);
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value));
    const __m128i less = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    const unsigned kept = Kept(bytes, column.inside, c);
    const auto digits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(less, _mm_set1_epi8(9)), less)));
    if (kept == 0) return out;
    const unsigned lowest = kept & (0u - kept);
    const unsigned others = kept & ~digits;
    const auto first = static_cast<std::size_t>(__builtin_ctz(kept));
    // In one stretch: adding its lowest bit carries through it.
    bool plain = ((kept + lowest) & kept) == 0;
    if (others != 0) {
      // A point, a minus first: the others of the usual numbers.
      const unsigned points =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.')))) &
          kept;
      const unsigned minus = value[first] == '-' ? lowest : 0u;
      plain = plain && (others & ~points & ~minus) == 0 && (points & (points - 1)) == 0 &&
              (digits & kept) != 0;
    }
    if (!plain) return TypedByRule(out, 'N', value, column.width, index, counts);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(value + first)));
    return out + (32 - static_cast<std::size_t>(__builtin_clz(kept)) - first);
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

// No byte above 127 in the record, sixteen bytes at a time, the last block
// ending at the record's end.
[[gnu::always_inline]] inline bool IsAsciiRecord(std::string_view record) {
  const char* const bytes = record.data();
  const std::size_t size = record.size();
#ifdef __SSE2__
  if (size >= 16) {
    const auto block = [bytes](std::size_t at) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    };
    __m128i high = block(size - 16);
    std::size_t i = 0;
    for (; i + 64 < size; i += 64)
      high = _mm_or_si128(_mm_or_si128(high, _mm_or_si128(block(i), block(i + 16))),
                          _mm_or_si128(block(i + 32), block(i + 48)));
    for (; i + 16 < size; i += 16) high = _mm_or_si128(high, block(i));
    return _mm_movemask_epi8(high) == 0;
  }
#endif
  return encoding::IsAscii(record);
}

// BuildLineWith for a plan that is not plain: each column by its kind.
template <typename Value>
[[gnu::noinline]] char* BuildLineOfKinds(char* out, std::string_view record, const LinePlan& plan,
                                         const ValueKind* const kinds, LineCounts& counts) {
  const typename Value::Constants constants;
  const LinePlan::Column* const columns = plan.columns().data();
  const std::size_t count = plan.columns().size();
  const char* const bytes = record.data();
  const std::uint32_t separator = plan.separator();
  const bool flag = plan.include_flag();
  const encoding::ByteTable& table = plan.table();
  // Each column is followed by a separator, and the last one's is taken
  // back: no test per column of whether one comes first.
  *out++ = Quote;
  if (flag) {
    if (!record.empty() && record[0] == '*') *out++ = '*';
    std::memcpy(out, &separator, 4);
    out += 3;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const LinePlan::Column column = columns[i];
    const char* const value = bytes + column.offset;
    const ValueKind kind = kinds[i];
    if (kind == ValueKind::Text) {
      out = Value::Append(out, value, column, constants);
    } else if (kind == ValueKind::Converted) {
      out = Value::AppendConverted(out, value, column, table, counts, constants);
    } else if (kind == ValueKind::Number) {
      out = Value::AppendNumber(out, value, column, i, counts, constants);
    } else if (kind == ValueKind::Date) {
      out = AppendDate(out, value, column, i, counts);
    } else {
      out = AppendLogical(out, value, column, i, counts);
    }
    std::memcpy(out, &separator, 4);
    out += 3;
  }
  if (flag || count > 0) out -= 3;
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

namespace {

char* PlainLine(char* out, std::string_view record, const LinePlan& plan, LineCounts&) {
  return BuildLine(out, record, plan);
}

char* PortableLineOfKinds(char* out, std::string_view record, const LinePlan& plan,
                          LineCounts& counts) {
  return BuildLineOfKinds<PortableValue>(out, record, plan, plan.kinds().data(), counts);
}

char* Sse2LineOfKinds(char* out, std::string_view record, const LinePlan& plan,
                      LineCounts& counts) {
  return BuildLineOfKinds<Sse2Value>(out, record, plan, plan.kinds().data(), counts);
}

// A record of ASCII alone, as most are, has nothing to convert where the
// code page keeps ASCII: its Converted columns are Text.
char* Sse2LineOfAsciiOrKinds(char* out, std::string_view record, const LinePlan& plan,
                             LineCounts& counts) {
  if (!IsAsciiRecord(record)) return Sse2LineOfKinds(out, record, plan, counts);
  if (plan.plain_when_ascii()) return BuildLine(out, record, plan);
  return BuildLineOfKinds<Sse2Value>(out, record, plan, plan.ascii_kinds().data(), counts);
}

char* (*BuilderFor(const LinePlan& plan))(char*, std::string_view, const LinePlan&, LineCounts&) {
  if (plan.plain()) return PlainLine;
  if (plan.path() == Scan::Portable) return PortableLineOfKinds;
  const bool converted = std::find(plan.kinds().begin(), plan.kinds().end(),
                                   ValueKind::Converted) != plan.kinds().end();
  return converted && plan.table().keeps_ascii ? Sse2LineOfAsciiOrKinds : Sse2LineOfKinds;
}

}  // namespace

char* BuildLine(char* out, std::string_view record, const LinePlan& plan, LineCounts& counts) {
  return plan.builder_(out, record, plan, counts);
}

}  // namespace ascii
