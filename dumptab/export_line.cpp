#include "dumptab/export_line.h"

#include <cstdint>
#include <cstring>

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

// The length without trailing blanks and NULs, eight bytes at a time: a
// byte is a blank (0x20) or a NUL exactly when it has no bit but 0x20 set.
std::size_t TrimmedLength(const char* value, std::size_t length) {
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

bool HasQuote(std::uint64_t word) {
  std::uint64_t x = word ^ (Ones * '"');
  return ((x - Ones) & ~x & Highs) != 0;
}

// Columns are short: an inline copy beats a library call for each.
char* Copy(char* out, const char* from, std::size_t length) {
  for (; length >= 8; length -= 8, from += 8, out += 8) std::memcpy(out, from, 8);
  for (; length > 0; --length) *out++ = *from++;
  return out;
}

char* CopyDoublingQuotes(char* out, const char* from, std::size_t length) {
  const char* end = from + length;
  while (end - from >= 8 && !HasQuote(Load(from))) {
    std::memcpy(out, from, 8);
    out += 8;
    from += 8;
  }
  for (; from < end; ++from) {
    *out++ = *from;
    if (*from == '"') *out++ = '"';
  }
  return out;
}

template <bool HasQuotes>
char* AppendColumns(char* out, std::string_view record, std::span<const ColumnSlice> columns,
                    bool first) {
  for (const ColumnSlice& column : columns) {
    if (!first) {
      std::memcpy(out, "\",\"", 3);
      out += 3;
    }
    first = false;
    const char* value = record.data() + column.offset;
    const std::size_t length = TrimmedLength(value, column.width);
    out = HasQuotes ? CopyDoublingQuotes(out, value, length) : Copy(out, value, length);
  }
  return out;
}

}  // namespace

char* BuildLine(char* out, std::string_view record, std::span<const ColumnSlice> columns,
                bool include_flag) {
  *out++ = '"';
  if (include_flag) {
    if (!record.empty() && record[0] != ' ') {
      *out++ = record[0];
      if (record[0] == '"') *out++ = '"';
    }
  }
  // Most records hold no quotation mark: one search decides for all columns.
  const bool quotes = std::memchr(record.data(), '"', record.size()) != nullptr;
  out = quotes ? AppendColumns<true>(out, record, columns, !include_flag)
               : AppendColumns<false>(out, record, columns, !include_flag);
  std::memcpy(out, "\"\r\n", 3);
  return out + 3;
}

}  // namespace dumptab
