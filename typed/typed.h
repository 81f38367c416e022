// Values converted by field type (--typed): LOADTAB's item to the record
// bytes of a field, DUMPTAB's record bytes to the exported text. Pure
// functions over the caller's buffers; none allocates.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fields/result.h"
#include "platform/tablelib/short_bytes.h"

namespace typed {

// The value as the conversions read it: blanks and tabs at both ends removed.
inline std::string_view TrimmedValue(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return text.substr(begin, end - begin);
}

// The shape of a decimal number: optional sign, digits, optional point and
// digits, at least one digit; blanks around it allowed; no exponent and no
// thousands separator. (The typed import also takes an exponent: ToField.)
struct Number {
  bool negative = false;
  std::string_view integer;   // without leading zeros; empty for 0.x
  std::string_view fraction;  // the digits after the point, as written
  bool leading_zero = false;  // written with a zero before other integer digits ("007")
};

// How a file writes its numbers and dates, beyond the forms every file may
// use (a point before the decimals, dates YYYY-MM-DD and YYYYMMDD).
enum class DateOrder {
  Iso,  // only YYYY-MM-DD and YYYYMMDD
  Dmy,  // also day, month, year: 31/01/2024, 1.2.2024, 31-01-2024
  Mdy,  // also month, day, year: 01/31/2024
  Ymd,  // also year, month, day with other separators: 2024/01/31, 2024.1.31
};
// The typed import's dialect (--decimal-comma, --date-order), passed with
// each value. The inline ways below take the shapes every dialect reads
// alike and hand the others on with it to the general ways: by reference,
// so that the usual values never load it.
struct Dialect {
  bool decimal_comma = false;  // a comma is a decimal point too: 12,50
  DateOrder date_order = DateOrder::Iso;
};

// Reads a number; false when the text is not one. With decimal_comma a
// comma may stand for the point.
bool ParseNumber(std::string_view text, Number& number, bool decimal_comma = false);

// A real calendar date written YYYY-MM-DD or YYYYMMDD (years 1 to 9999,
// blanks around it allowed), or in the order's own forms: day, month and
// year (DMY, MDY; year first for YMD) of 1 or 2, 1 or 2 and 4 digits,
// separated twice by the same one of "/", "." and "-". As its eight
// digits YYYYMMDD.
bool ParseDate(std::string_view text, char (&digits)[8], DateOrder order = DateOrder::Iso);

// T for T, Y, TRUE, YES, 1; F for F, N, FALSE, NO, 0 (any case, blanks
// around allowed); 0 for anything else.
char ParseLogical(std::string_view text);

// Writes the item as field bytes of the given type into field (exactly
// field.size() bytes, the field's width):
//   C, M: the item left-aligned, cut or blank-padded, as without --typed;
//   D: YYYYMMDD from ParseDate;
//   N: a number of ParseNumber's shape, or one with an exponent after it
//      (E or e, an optional sign, digits: "1e-07", "-2.5E+3", as the typed
//      export writes doubles), right-aligned, rounded to decimals (halves
//      away from zero, as dBASE rounds), the zero before the point dropped
//      only when it does not fit otherwise, and the sign of a value that
//      rounds to zero dropped;
//   L: T or F from ParseLogical.
// An item that is empty or all blanks gives a blank field. Returns false,
// with the field all blanks, when the item does not convert or does not fit.
// N and D read the dialect's forms too.
bool ToField(char type, std::uint8_t decimals, std::string_view item, std::span<char> field,
             Dialect dialect = {});

// ToField's conversions one type at a time (the ...IntoBlank functions), for
// an import that chooses the conversion once per column and builds records
// that the table library has blanked: each writes only the value's bytes
// into field, which holds blanks, and leaves it blank when it refuses the
// item (returning false). The byte after the item, item.data()[item.size()],
// must be readable and one that no value is read through (a 0, or any byte
// but a digit, sign, point, blank or tab, such as the comma that ended the
// item): the scans stop at it instead of checking bounds.
enum class FieldKind { Text, Number, Date, Logical };
FieldKind KindOf(char type);
// The general ways of the ...IntoBlank functions, out of line: any number
// (into a field that may hold the bytes of an attempt before; it is blanked
// first), any date and any logical, in the dialect.
bool GeneralNumberInto(std::uint8_t decimals, std::string_view item, std::span<char> field,
                       const Dialect& dialect);
bool GeneralDateInto(std::string_view item, std::span<char> field, const Dialect& dialect);
bool GeneralLogicalInto(std::string_view item, std::span<char> field);

// Inline, as the import calls it for every D value: YYYYMMDD or YYYY-MM-DD
// with a day up to 28, as most are, checked as one word of eight digits;
// anything else (blanks, the days that need the month's length, a refusal)
// the general way.
[[gnu::always_inline]] inline bool DateIntoBlank(std::string_view item, std::span<char> field,
                                                 const Dialect& dialect) {
  char digits[8];
  if (item.size() == 8) {
    std::memcpy(digits, item.data(), 8);
  } else if (item.size() == 10 && item[4] == '-' && item[7] == '-') {
    std::memcpy(digits, item.data(), 4);
    std::memcpy(digits + 4, item.data() + 5, 2);
    std::memcpy(digits + 6, item.data() + 8, 2);
  } else {
    return GeneralDateInto(item, field, dialect);
  }
  std::uint64_t eight;
  std::uint32_t year;
  std::uint32_t month_day;
  std::memcpy(&eight, digits, 8);
  std::memcpy(&year, digits, 4);
  std::memcpy(&month_day, digits + 4, 4);
  // Each byte a digit: taking '0' from it sets no top bit (nor borrows),
  // and adding 0x46 sets none either (nor carries). Month and day as one
  // number of four digits, most significant first, less 0101: the month's
  // two bytes at most 12 - 01, the day's at most 28 - 01 (a day below 01
  // borrows from the month, leaving the day's bytes far above).
  const std::uint64_t tops = 0x8080808080808080ULL;
  const std::uint32_t from_first = __builtin_bswap32(month_day) - 0x30313031u;
  if ((((eight + 0x4646464646464646ULL) | (eight - 0x3030303030303030ULL)) & tops) != 0 ||
      year == 0x30303030u || (from_first & 0xFFFFu) > 0x0207u || from_first >> 16 > 0x0101u ||
      field.size() < 8)
    return GeneralDateInto(item, field, dialect);
  std::memcpy(field.data(), digits, 8);
  return true;
}

// T or F for the bytes that are a logical alone, 0 for the others.
inline constexpr std::array<char, 256> OneByteLogicals = [] {
  std::array<char, 256> letters{};
  for (char c : std::string_view("TtYy1")) letters[static_cast<unsigned char>(c)] = 'T';
  for (char c : std::string_view("FfNn0")) letters[static_cast<unsigned char>(c)] = 'F';
  return letters;
}();

// Inline, as the import calls it for every L value: one letter or digit, as
// most are, at once; anything else the general way.
[[gnu::always_inline]] inline bool LogicalIntoBlank(std::string_view item, std::span<char> field) {
  if (item.size() == 1 && !field.empty()) {
    const char letter = OneByteLogicals[static_cast<unsigned char>(item[0])];
    if (letter != 0) {
      field[0] = letter;
      return true;
    }
  }
  return GeneralLogicalInto(item, field);
}

// Inline, as the import calls it for every N value: the usual shape, an
// optional minus, digits beginning with 1 to 9 and an optional point with
// digits, written in one pass; any other shape (blanks, a plus, leading
// zeros, a value below 1, no room, a carry into a new digit) takes the
// general way. dropped, when given, is set for an item of the usual shape
// to whether a digit other than 0 lies past decimals after the point
// (rounding took it away), so that the caller need not look again; it is
// left as it was for the others.
enum class Dropped : unsigned char { Unknown, None, Some };
[[gnu::always_inline]] inline bool NumberIntoBlank(std::uint8_t decimals, std::string_view item,
                                                   std::span<char> field, const Dialect& dialect,
                                                   Dropped* dropped = nullptr) {
  const auto is_digit = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
  const char* at = item.data();
  const char* const end = at + item.size();
  const bool negative = *at == '-';
  at += negative ? 1 : 0;
  const char* const integer = at;
  if (static_cast<unsigned char>(*at - '1') >= 9)
    return GeneralNumberInto(decimals, item, field, dialect);
  while (is_digit(*at)) ++at;
  const auto integer_size = static_cast<std::size_t>(at - integer);
  const char* fraction = at;
  if (*at == '.') {
    fraction = ++at;
    while (is_digit(*at)) ++at;
  }
  const auto fraction_size = static_cast<std::size_t>(at - fraction);
  const std::size_t size = (negative ? 1 : 0) + integer_size + (decimals > 0 ? decimals + 1 : 0);
  if (at != end || size > field.size()) return GeneralNumberInto(decimals, item, field, dialect);
  char* const last = field.data() + field.size();
  char* to = last - size;
  if (negative) *to++ = '-';
  char* const first_digit = to;
  tablelib::CopyShort(to, integer, integer_size);
  if (decimals > 0) {
    to += integer_size;
    *to++ = '.';
    const std::size_t kept = std::min<std::size_t>(decimals, fraction_size);
    tablelib::CopyShort(to, fraction, kept);
    for (std::size_t zero = kept; zero < decimals; ++zero) to[zero] = '0';
  }
  if (dropped != nullptr) {
    *dropped = Dropped::None;
    for (std::size_t past = decimals; past < fraction_size; ++past)
      if (fraction[past] != '0') *dropped = Dropped::Some;
  }
  if (fraction_size <= decimals || fraction[decimals] < '5') return true;
  // Rounded up: one added at the last kept place.
  for (char* digit = last; digit-- > first_digit;) {
    if (*digit == '.') continue;
    if (*digit != '9') {
      ++*digit;
      return true;
    }
    *digit = '0';
  }
  return GeneralNumberInto(decimals, item, field, dialect);
}

// The export text of a field's stored bytes by type, written into out, which
// holds at least stored.size() + 2 bytes; returns the length:
//   N, F: the number without its padding; D: YYYY-MM-DD; L: T for T/t/Y/y,
//   F for F/f/N/n; C, M and other types: the stored text, trailing blanks
//   and NULs removed. A field of blanks and NULs, a date of zeros and a
//   logical "?" (never set) give an empty value.
// valid becomes false, and the value empty, for bytes that are no value of
// the type: an N or F that is not a number (with or without an exponent:
// GDAL's NULL of all asterisks, ".", "12,50"), a D that is not a real date
// of eight digits (20240230), an L of another letter.
std::size_t FromField(char type, std::string_view stored, std::span<char> out, bool& valid);

// FromField's ways for the usual values, inline, as the export calls them
// for every value: each writes the text at out and returns its length, or
// -1 for bytes it leaves to FromField.

// Eight digits of a year from 0001, a month and a day up to 28 (the days
// that need the month's length are FromField's), as YYYY-MM-DD.
[[gnu::always_inline]] inline int CommonDateText(const char* stored, char* out) {
  std::uint64_t eight;
  std::memcpy(&eight, stored, 8);
  // Each byte a digit: taking '0' from it sets no top bit (nor borrows),
  // and adding 0x46 sets none either (nor carries). A byte that borrows or
  // carries sets a top bit of its own first.
  const std::uint64_t zeros = 0x3030303030303030ULL;
  const std::uint64_t tops = 0x8080808080808080ULL;
  std::uint32_t year;
  std::uint32_t month_day;
  std::memcpy(&year, stored, 4);
  std::memcpy(&month_day, stored + 4, 4);
  // Month and day as one number of four digits, most significant first,
  // less 0101: the month's two bytes at most 12 - 01, the day's at most
  // 28 - 01 (a day below 01 borrows from the month, leaving the day's
  // bytes far above).
  const std::uint32_t from_first = __builtin_bswap32(month_day) - 0x30313031u;
  if ((((eight + 0x4646464646464646ULL) | (eight - zeros)) & tops) != 0 || year == 0x30303030u ||
      (from_first & 0xFFFFu) > 0x0207u || from_first >> 16 > 0x0101u)
    return -1;
  std::memcpy(out, stored, 4);
  out[4] = '-';
  std::memcpy(out + 5, stored + 4, 2);
  out[7] = '-';
  std::memcpy(out + 8, stored + 6, 2);
  return 10;
}

// What FromField writes for a logical of one byte: T or F, 0 for none
// (blank, NUL, tab, "?"), 1 for a byte that is no logical.
inline constexpr std::array<char, 256> LogicalTexts = [] {
  std::array<char, 256> texts{};
  texts.fill(1);
  for (char c : std::string_view("TtYy")) texts[static_cast<unsigned char>(c)] = 'T';
  for (char c : std::string_view("FfNn")) texts[static_cast<unsigned char>(c)] = 'F';
  for (char c : std::string_view(" \t?")) texts[static_cast<unsigned char>(c)] = 0;
  texts[0] = 0;
  return texts;
}();

// A logical of one byte; -1 for one that is no logical.
[[gnu::always_inline]] inline int LogicalText(char stored, char* out) {
  const char text = LogicalTexts[static_cast<unsigned char>(stored)];
  *out = text;
  return text == 0 ? 0 : text == 1 ? -1 : 1;
}

// FromField's verdict as one plain rule, without its ways for the usual
// values: whether the stored bytes are a value of the type (blank ones are).
// A logical is one of "?TtYyFfNn" with blanks around it, or blanks: the
// import counts any other, while FromField also reads a tab or a 0 byte as
// blank in the tables it exports.
bool IsValidStored(char type, std::string_view stored);

// The refusals of an import, one entry per field of the table: how many,
// and the first record.
struct RefusalTally {
  std::vector<fields::Occurrences> fields;

  // Starts a run with field_count fields (the one allocation).
  void Reset(std::size_t field_count) { fields.assign(field_count, {}); }
  // A refusal in field (0-based) of record.
  void Note(std::size_t field, long long record) { fields[field].Note(record); }
  long long Total() const;
};

// One kind of change in one field, what saying which: "BALANCE: 3 values
// refused, the first in record 17" (1 value: "1 value refused in record 17").
std::string ChangeText(std::string_view field_name, const fields::Occurrences& changed,
                       std::string_view what);

// The export's count of one field's values that FromField found invalid:
// "AREA: 3 values not valid for type N, written empty, the first in record
// 17" (1 value: "... written empty, in record 17").
std::string InvalidText(std::string_view field_name, char type, const fields::Occurrences& invalid);

}  // namespace typed
