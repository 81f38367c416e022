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

LinePlan::Kernel KernelFor(ValueKind kind, std::size_t width) {
  using Kernel = LinePlan::Kernel;
  switch (kind) {
    case ValueKind::Text:
      return Kernel::Text;
    case ValueKind::Converted:
      return Kernel::Converted;
    case ValueKind::Number:
      return width <= 16 ? Kernel::Number : width <= 32 ? Kernel::WideNumber : Kernel::ByRule;
    case ValueKind::Date:
      return width == 8 ? Kernel::Date : Kernel::ByRule;
    case ValueKind::Logical:
      return width == 1 ? Kernel::Logical : Kernel::ByRule;
  }
  return Kernel::ByRule;
}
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
    // A Converted column without a table has nothing to convert by.
    const ValueKind kind =
        c.kind == ValueKind::Converted && table == nullptr ? ValueKind::Text : c.kind;
    Column column{static_cast<std::uint32_t>(c.offset),
                  static_cast<std::uint32_t>(c.width),
                  0,
                  0,
                  kind,
                  KernelFor(kind, c.width),
                  static_cast<std::uint32_t>(columns_.size())};
    if (c.width > 0) {
      column.last = static_cast<std::uint32_t>((c.width - 1) / 16 * 16);
      column.inside = static_cast<std::uint16_t>(0xFFFFu >> (16 - (c.width - column.last)));
    }
    columns_.push_back(column);
    kinds_.push_back(kind);
    plain_ = plain_ && kind == ValueKind::Text;
    plain_when_ascii_ =
        plain_when_ascii_ && (kind == ValueKind::Text || kind == ValueKind::Converted);
  }
  plain_when_ascii_ = plain_when_ascii_ && table != nullptr && table->keeps_ascii;
  taken_back_ = include_flag || !columns_.empty() ? 3 : 0;
  columns_to_end_ = columns_;
  columns_to_end_.push_back(
      {0, 0, 0, 0, ValueKind::Text, Kernel::End, static_cast<std::uint32_t>(columns_.size())});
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

// What AppendValue does with the blocks it copies: nothing, as a rule.
struct NoGather {
#ifdef __SSE2__
  [[gnu::always_inline]] void Take(__m128i) {}
#endif
};

#ifdef __SSE2__

// Or gathers them, for one test of their top bits after the line.
struct GatherHigh {
  __m128i high = _mm_setzero_si128();
  [[gnu::always_inline]] void Take(__m128i bytes) { high = _mm_or_si128(high, bytes); }
};

struct VectorConstants {
  __m128i not_blank_bit = _mm_set1_epi8(static_cast<char>(~0x20));
  __m128i to_top_bit = _mm_set1_epi8(0x7F);
  __m128i quote = _mm_set1_epi8(Quote);
};

// And those of numbers, for the lines of a plan that is not plain.
// A digit plus digit_shift is, as a signed byte, below digit_limit; no
// other byte is.
struct KindConstants : VectorConstants {
  __m128i digit_shift = _mm_set1_epi8(static_cast<char>(0x80 - '0'));
  __m128i digit_limit = _mm_set1_epi8(static_cast<char>(0x80 + 10));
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
// sixteen bytes past the value (the record's slack at most). Out of line,
// with its own constant: the lines' constants then stay in registers.
[[gnu::noinline]] char* CopyDoublingQuotes(char* out, const char* from, std::size_t length) {
  const __m128i quote = _mm_set1_epi8(Quote);
  for (std::size_t i = 0; i < length; i += 16) {
    const std::size_t block_end = length - i < 16 ? length : i + 16;
    unsigned marks = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)), quote)));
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
// for the code-page table to write it. Each block loaded goes to gather.
template <bool Ascii = false, typename Gather = NoGather>
[[gnu::always_inline]] inline char* AppendValue(char* out, const char* value,
                                                LinePlan::Column column, const VectorConstants& c,
                                                Gather& gather) {
  if (column.last == 0) {
    // A value of sixteen bytes or fewer: one block, as most are.
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value));
    gather.Take(bytes);
    if constexpr (Ascii) {
      if ((static_cast<unsigned>(_mm_movemask_epi8(bytes)) & column.inside) != 0) return nullptr;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    const unsigned quoted =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, c.quote))) & column.inside;
    const std::size_t length = KeptLength(Kept(bytes, column.inside, c));
    return quoted == 0 ? out + length : CopyDoublingQuotes(out, value, length);
  }
  // Wider values: the blocks before the last are only copied and searched
  // for quotation marks; the trim then looks back from the last block, and
  // most values end in it or the one before.
  __m128i quotes = _mm_setzero_si128();
  __m128i high = _mm_setzero_si128();
  for (std::size_t i = 0; i < column.last; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value + i));
    gather.Take(bytes);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
    quotes = _mm_or_si128(quotes, _mm_cmpeq_epi8(bytes, c.quote));
    if constexpr (Ascii) high = _mm_or_si128(high, bytes);
  }
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value + column.last));
  gather.Take(bytes);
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
  return quoted == 0 ? out + length : CopyDoublingQuotes(out, value, length);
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

// Which column of the plan a typed value is, for the count of invalid
// values: read on the rule's way alone.
struct ColumnAt {
  const LinePlan::Column* column;
  std::size_t index() const { return column->index; }
};

// The general way of a typed column: FromField, the rule itself.
[[gnu::noinline]] char* TypedByRule(char* out, char type, const char* value, std::size_t width,
                                    std::size_t column, LineCounts& counts) {
  bool valid = true;
  const std::size_t size = typed::FromField(type, std::string_view(value, width),
                                            std::span<char>(out, width + 2), valid);
  // A line built again notes nothing twice: it has no tally.
  if (!valid && counts.invalid != nullptr) counts.invalid->Note(column, counts.record);
  return out + size;
}

// A Date column of 8 bytes.
[[gnu::always_inline]] inline char* AppendDate(char* out, const char* value, ColumnAt at,
                                               LineCounts& counts) {
  const int size = typed::CommonDateText(value, out);
  if (size >= 0) return out + size;
  return TypedByRule(out, 'D', value, 8, at.index(), counts);
}

// A Logical column of 1 byte.
[[gnu::always_inline]] inline char* AppendLogical(char* out, const char* value, ColumnAt at,
                                                  LineCounts& counts) {
  const int size = typed::LogicalText(*value, out);
  if (size >= 0) return out + size;
  return TypedByRule(out, 'L', value, 1, at.index(), counts);
}

// A typed column of the kernel ByRule.
[[gnu::noinline]] char* ByRule(char* out, const char* value, LinePlan::Column column, ColumnAt at,
                               LineCounts& counts) {
  const char type = column.kind == ValueKind::Number ? 'N'
                    : column.kind == ValueKind::Date ? 'D'
                                                     : 'L';
  return TypedByRule(out, type, value, column.width, at.index(), counts);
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
  using KindConstants = Constants;
  template <typename Gather = NoGather>
  [[gnu::always_inline]] static char* Append(char* out, const char* value, LinePlan::Column column,
                                             const Constants&, Gather&& = {}) {
    std::size_t length = column.width;
    while (length > 0 && (value[length - 1] == ' ' || value[length - 1] == '\0')) --length;
    return CopyDoublingQuotesPortable(out, value, length);
  }
  static char* AppendConverted(char* out, const char* value, LinePlan::Column column,
                               const encoding::ByteTable& table, LineCounts& counts,
                               const Constants&) {
    return CopyThroughTable(out, value, KeptWidth(value, column.width), table, counts);
  }
  static char* AppendChecked(char* out, const char* value, LinePlan::Column column,
                             const encoding::ByteTable& table, LineCounts& counts,
                             const Constants& c) {
    return column.kind == ValueKind::Text ? Append(out, value, column, c)
                                          : AppendConverted(out, value, column, table, counts, c);
  }
  static char* AppendWideNumber(char* out, const char* value, LinePlan::Column column, ColumnAt at,
                                LineCounts& counts) {
    return TypedByRule(out, 'N', value, column.width, at.index(), counts);
  }
  static char* AppendNumber(char* out, const char* value, LinePlan::Column column, ColumnAt at,
                            LineCounts& counts, const Constants&) {
    return TypedByRule(out, 'N', value, column.width, at.index(), counts);
  }
};

#ifdef __SSE2__
// Whether the kept bytes of a number's block (bits) are in one stretch an
// optional minus, digits and at most one point, with a digit among them.
[[gnu::always_inline]] inline bool UsualNumber(__m128i bytes, unsigned kept, unsigned digits,
                                               unsigned lowest) {
  const auto marks = [bytes](char mark) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(mark))));
  };
  const unsigned points = marks('.') & kept;
  const unsigned minus = marks('-') & lowest;
  return ((kept + lowest) & kept) == 0 && (kept & ~digits & ~minus) == points &&
         (points & (points - 1)) == 0 && (kept & digits) != 0;
}

// AppendNumber's way for 17 to 32 bytes (as GIS tools write N 19 and N
// 24.15), in two blocks, out of line; wider numbers are FromField's.
[[gnu::noinline]] char* WideNumber(char* out, const char* value, LinePlan::Column column,
                                   ColumnAt at, LineCounts& counts) {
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
    return TypedByRule(out, 'N', value, column.width, at.index(), counts);
  const std::size_t length = 32 - static_cast<std::size_t>(__builtin_clz(kept)) - first;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(value + first)));
  if (length > 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(value + first + 16)));
  return out + length;
}

// AppendChecked's way for a value with a byte above 127, out of line.
[[gnu::noinline]] char* HighText(char* out, const char* value, LinePlan::Column column,
                                 const encoding::ByteTable& table, LineCounts& counts) {
  if (column.kind == ValueKind::Converted)
    return CopyThroughTable(out, value, KeptWidth(value, column.width), table, counts);
  NoGather none;
  return AppendValue(out, value, column, VectorConstants(), none);
}

struct Sse2Value {
  using Constants = VectorConstants;
  using KindConstants = ascii::KindConstants;
  static char* AppendWideNumber(char* out, const char* value, LinePlan::Column column, ColumnAt at,
                                LineCounts& counts) {
    return WideNumber(out, value, column, at, counts);
  }
  template <typename Gather = NoGather>
  [[gnu::always_inline]] static char* Append(char* out, const char* value, LinePlan::Column column,
                                             const Constants& c, Gather&& gather = {}) {
    return AppendValue(out, value, column, c, gather);
  }

  // A value without a byte above 127 is written as Text when the code page
  // keeps ASCII, as most are; another goes through the table.
  [[gnu::always_inline]] static char* AppendConverted(char* out, const char* value,
                                                      LinePlan::Column column,
                                                      const encoding::ByteTable& table,
                                                      LineCounts& counts, const Constants& c) {
    if (table.keeps_ascii) {
      NoGather none;
      if (char* end = AppendValue<true>(out, value, column, c, none)) return end;
    }
    return CopyThroughTable(out, value, KeptWidth(value, column.width), table, counts);
  }

  // A Text or Converted column where the code page keeps ASCII: a value
  // without a byte above 127 is the same either way.
  [[gnu::always_inline]] static char* AppendChecked(char* out, const char* value,
                                                    LinePlan::Column column,
                                                    const encoding::ByteTable& table,
                                                    LineCounts& counts, const Constants& c) {
    NoGather none;
    if (char* end = AppendValue<true>(out, value, column, c, none)) return end;
    return HighText(out, value, column, table, counts);
  }

  // A number of up to 16 bytes whose kept bytes are an optional minus,
  // digits and at most one point, with no blank among them, as most are,
  // is those bytes; another is FromField's. The integers' test comes first:
  // every kept byte a digit, in one stretch (adding its lowest bit carries
  // through it).
  [[gnu::always_inline]] static char* AppendNumber(char* out, const char* value,
                                                   LinePlan::Column column, ColumnAt at,
                                                   LineCounts& counts, const KindConstants& c) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value));
    const unsigned kept = Kept(bytes, column.inside, c);
    if (kept == 0) return out;
    const auto digits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmplt_epi8(_mm_add_epi8(bytes, c.digit_shift), c.digit_limit)));
    const unsigned lowest = kept & (0u - kept);
    if (((kept & ~digits) | ((kept + lowest) & kept)) != 0 &&
        !UsualNumber(bytes, kept, digits, lowest))
      return TypedByRule(out, 'N', value, column.width, at.index(), counts);
    const auto first = static_cast<unsigned>(__builtin_ctz(kept));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(value + first)));
    // The highest bit's place, as one instruction.
    const auto highest = static_cast<unsigned>(31 ^ __builtin_clz(kept));
    return out + (highest + 1 - first);
  }
};
#else
using Sse2Value = PortableValue;
#endif

// The plain line. Gather takes the blocks of every value (GatherHigh).
template <typename Value, typename Gather = NoGather>
[[gnu::always_inline]] inline char* BuildLineWith(char* out, std::string_view record,
                                                  const LinePlan& plan, Gather&& gather = {}) {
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
    out = Value::Append(out, bytes + column->offset, *column, constants, gather);
    ++column;
  }
  for (; column != end; ++column) {
    // One store of four bytes; the value overwrites the fourth.
    std::memcpy(out, &separator, 4);
    out = Value::Append(out + 3, bytes + column->offset, *column, constants, gather);
  }
  std::memcpy(out, "\"\r\n", 4);
  return out + 3;
}

// How BuildLineOfKinds writes Text and Converted columns: Copy, the plain
// way, for a plan without Converted ones; Checked where the code page keeps
// ASCII (Value::AppendChecked); Gathered the same, by copying them and
// gathering their blocks, the line built again Checked where one has a
// byte above 127; Each by its own kind.
enum class TextWay { Copy, Checked, Gathered, Each };

template <typename Value, TextWay Way>
char* BuildLineOfKinds(char* out, std::string_view record, const LinePlan& plan,
                       LineCounts& counts);

#ifdef __SSE2__
// A line of a Gathered plan built again, with each value's own way: its
// typed values were counted the first time.
[[gnu::noinline]] char* AgainChecked(char* out, std::string_view record, const LinePlan& plan,
                                     LineCounts& counts) {
  LineCounts again{nullptr, counts.record};
  char* const end = BuildLineOfKinds<Sse2Value, TextWay::Checked>(out, record, plan, again);
  counts.undefined += again.undefined;
  return end;
}
#endif

// BuildLineWith for a plan that is not plain: each column by its kind,
// tested Text and Converted first, as most are.
template <typename Value, TextWay Way>
[[gnu::noinline]] char* BuildLineOfKinds(char* out, std::string_view record, const LinePlan& plan,
                                         LineCounts& counts) {
  const typename Value::KindConstants constants;
#ifdef __SSE2__
  GatherHigh gather;
  char* const start = out;
#endif
  const LinePlan::Column* const columns = plan.columns_to_end().data();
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
  // Each kernel ends by going straight to the next column's (GNU C's
  // labels as values), up to the End entry after the last column: neither
  // a test of the end nor a choice among the kernels in a loop.
  static constexpr const void* Kernels[] = {&&text,    &&converted, &&number,  &&date,
                                            &&logical, &&wide,      &&by_rule, &&end};
  static_assert(std::size(Kernels) == static_cast<std::size_t>(LinePlan::Kernel::End) + 1);
  const LinePlan::Column* column = columns;
  const char* value = bytes + column->offset;
  goto* Kernels[static_cast<std::size_t>(column->kernel)];
next:
  std::memcpy(out, &separator, 4);
  out += 3;
  ++column;
  value = bytes + column->offset;
  goto* Kernels[static_cast<std::size_t>(column->kernel)];
text:
  if constexpr (Way == TextWay::Checked) {
    out = Value::AppendChecked(out, value, *column, table, counts, constants);
#ifdef __SSE2__
  } else if constexpr (Way == TextWay::Gathered) {
    out = Value::Append(out, value, *column, constants, gather);
#endif
  } else {
    out = Value::Append(out, value, *column, constants);
  }
  goto next;
converted:
  if constexpr (Way == TextWay::Copy) {
    out = Value::Append(out, value, *column, constants);
  } else if constexpr (Way == TextWay::Checked) {
    out = Value::AppendChecked(out, value, *column, table, counts, constants);
#ifdef __SSE2__
  } else if constexpr (Way == TextWay::Gathered) {
    out = Value::Append(out, value, *column, constants, gather);
#endif
  } else {
    out = Value::AppendConverted(out, value, *column, table, counts, constants);
  }
  goto next;
number:
  out = Value::AppendNumber(out, value, *column, {column}, counts, constants);
  goto next;
date:
  out = AppendDate(out, value, {column}, counts);
  goto next;
logical:
  out = AppendLogical(out, value, {column}, counts);
  goto next;
wide:
  out = Value::AppendWideNumber(out, value, *column, {column}, counts);
  goto next;
by_rule:
  out = ByRule(out, value, *column, {column}, counts);
  goto next;
end:
  out -= plan.taken_back();
#ifdef __SSE2__
  if constexpr (Way == TextWay::Gathered) {
    if (_mm_movemask_epi8(gather.high) != 0) return AgainChecked(start, record, plan, counts);
  }
#endif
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

#ifdef __SSE2__
// A plan of Text and Converted columns whose code page keeps ASCII: the
// plain line, its values' blocks gathered; where one holds a byte above 127
// (or a block reaching past a value does), the line is built again by kind.
char* Sse2PlainWhenAscii(char* out, std::string_view record, const LinePlan& plan,
                         LineCounts& counts) {
  GatherHigh gather;
  char* const end = BuildLineWith<Sse2Value>(out, record, plan, gather);
  if (_mm_movemask_epi8(gather.high) == 0) return end;
  return BuildLineOfKinds<Sse2Value, TextWay::Checked>(out, record, plan, counts);
}
#endif

char* (*BuilderFor(const LinePlan& plan))(char*, std::string_view, const LinePlan&, LineCounts&) {
  if (plan.plain()) return PlainLine;
  if (plan.path() == Scan::Portable) return BuildLineOfKinds<PortableValue, TextWay::Each>;
  const bool converted = std::find(plan.kinds().begin(), plan.kinds().end(),
                                   ValueKind::Converted) != plan.kinds().end();
  if (!converted) return BuildLineOfKinds<Sse2Value, TextWay::Copy>;
  if (!plan.table().keeps_ascii) return BuildLineOfKinds<Sse2Value, TextWay::Each>;
#ifdef __SSE2__
  if (plan.plain_when_ascii()) return Sse2PlainWhenAscii;
#endif
  return BuildLineOfKinds<Sse2Value, TextWay::Gathered>;
}

}  // namespace

}  // namespace ascii
