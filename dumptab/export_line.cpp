#include "dumptab/export_line.h"

#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace dumptab {

namespace {

constexpr std::uint64_t Ones = 0x0101010101010101ULL;
constexpr std::uint64_t Highs = 0x8080808080808080ULL;
constexpr std::uint64_t NotBlank = 0xDFDFDFDFDFDFDFDFULL;

std::uint64_t Load(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, 8);
  return word;
}

// The length without trailing blanks and NULs. A byte is a blank (0x20) or a
// NUL exactly when it has no bit but 0x20 set, which is tested on sixteen
// bytes at a time (eight without SSE2).
std::size_t TrimmedLength(const char* value, std::size_t length) {
#ifdef __SSE2__
  const __m128i blank_bit = _mm_set1_epi8(0x20);
  while (length >= 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value + length - 16));
    unsigned kept = ~static_cast<unsigned>(_mm_movemask_epi8(
                        _mm_cmpeq_epi8(_mm_or_si128(bytes, blank_bit), blank_bit))) &
                    0xFFFF;
    if (kept != 0) return length - 16 + static_cast<std::size_t>(31 - __builtin_clz(kept)) + 1;
    length -= 16;
  }
#endif
  while (length >= 8) {
    std::uint64_t marks = Load(value + length - 8) & NotBlank;
    if (marks != 0) {
      // The highest marked byte is the last one kept (little-endian words).
      return length - 8 + static_cast<std::size_t>((63 - __builtin_clzll(marks)) >> 3) + 1;
    }
    length -= 8;
  }
  while (length > 0 && (value[length - 1] == ' ' || value[length - 1] == '\0')) --length;
  return length;
}

// Not 0 exactly when word holds a quotation mark.
std::uint64_t QuoteBits(std::uint64_t word) {
  std::uint64_t x = word ^ (Ones * '"');
  return (x - Ones) & ~x & Highs;
}

char* CopyDoublingQuotes(char* out, const char* from, std::size_t length) {
  for (const char* end = from + length; from < end; ++from) {
    *out++ = *from;
    if (*from == '"') *out++ = '"';
  }
  return out;
}

// Copies the value without its trailing blanks and NULs, sixteen (or eight)
// bytes at a time, watching for quotation marks on the way; a value that
// holds one is copied again with each doubled. The last block may be read
// past the value (never past the record's end) and written past its end (the
// line buffer has room): what follows is written over it.
char* AppendValue(char* out, const char* value, std::size_t width, const char* record_end) {
  const std::size_t length = TrimmedLength(value, width);
  std::uint64_t quotes = 0;
  std::size_t i = 0;
#ifdef __SSE2__
  const __m128i quote = _mm_set1_epi8('"');
  for (; i + 16 <= length; i += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
    quotes |= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quote)));
  }
  if (i < length && record_end - (value + i) >= 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
    quotes |= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quote))) &
              ((1u << (length - i)) - 1);
    i = length;
  }
#endif
  for (; i + 8 <= length; i += 8) {
    std::uint64_t word = Load(value + i);
    std::memcpy(out + i, &word, 8);
    quotes |= QuoteBits(word);
  }
  if (i < length) {
    if (record_end - (value + i) >= 8) {
      // The bytes past the value become NULs, which are no quotation marks.
      std::uint64_t word = Load(value + i) & (~std::uint64_t{0} >> (8 * (8 - (length - i))));
      std::memcpy(out + i, &word, 8);
      quotes |= QuoteBits(word);
    } else {
      for (; i < length; ++i) {
        out[i] = value[i];
        quotes |= value[i] == '"';
      }
    }
  }
  return quotes == 0 ? out + length : CopyDoublingQuotes(out, value, length);
}

}  // namespace

char* BuildLine(char* out, std::string_view record, std::span<const ColumnSlice> columns,
                bool include_flag) {
  const char* record_end = record.data() + record.size();
  *out++ = '"';
  bool first = true;
  if (include_flag) {
    if (!record.empty() && record[0] != ' ') {
      *out++ = record[0];
      if (record[0] == '"') *out++ = '"';
    }
    first = false;
  }
  for (const ColumnSlice& column : columns) {
    if (!first) {
      std::memcpy(out, "\",\"", 3);
      out += 3;
    }
    first = false;
    out = AppendValue(out, record.data() + column.offset, column.width, record_end);
  }
  std::memcpy(out, "\"\r\n", 3);
  return out + 3;
}

}  // namespace dumptab
