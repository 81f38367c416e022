#include "typed/typed.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/tablelib/short_bytes.h"

namespace typed {

namespace {

bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsUpper(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (Upper(text[i]) != upper[i]) return false;
  return true;
}

// Fields are at most 255 bytes: blanks and zeros are copied from these, as
// short copies cost less than a library call.
constexpr std::size_t MaxFill = 256;
constexpr std::array<char, MaxFill> Repeated(char byte) {
  std::array<char, MaxFill> bytes{};
  bytes.fill(byte);
  return bytes;
}
constexpr std::array<char, MaxFill> Blanks = Repeated(' ');
constexpr std::array<char, MaxFill> Zeros = Repeated('0');

void Fill(char* to, const std::array<char, MaxFill>& bytes, std::size_t size) {
  for (; size > MaxFill; size -= MaxFill, to += MaxFill)
    tablelib::CopyShort(to, bytes.data(), MaxFill);
  tablelib::CopyShort(to, bytes.data(), size);
}

void Blank(std::span<char> field) { Fill(field.data(), Blanks, field.size()); }

void LeftAligned(std::string_view text, std::span<char> field) {
  std::size_t size = std::min(text.size(), field.size());
  tablelib::CopyShort(field.data(), text.data(), size);
  Fill(field.data() + size, Blanks, field.size() - size);
}

// The number right-aligned in field, rounded to decimals, the bytes before
// it left as they are; false when it does not fit. The digits are copied as
// they stand, then one is added at the last kept place when the first
// dropped digit is 5 or more.
bool RightAlignedNumber(const Number& number, std::size_t decimals, std::span<char> field) {
  const std::string_view integer = number.integer;
  const std::string_view fraction = number.fraction;
  if (integer.size() + (decimals > 0 ? decimals + 1 : 0) > field.size()) return false;
  char* const end = field.data() + field.size();
  char* first = end;
  if (decimals > 0) {
    const std::size_t kept = std::min(decimals, fraction.size());
    first -= decimals;
    tablelib::CopyShort(first, fraction.data(), kept);
    if (kept < decimals) Fill(first + kept, Zeros, decimals - kept);
    *--first = '.';
  }
  first -= integer.size();
  tablelib::CopyShort(first, integer.data(), integer.size());
  bool carry = fraction.size() > decimals && fraction[decimals] >= '5';
  for (char* digit = end; carry && digit > first;) {
    if (*--digit == '.') continue;
    carry = *digit == '9';
    *digit = carry ? '0' : static_cast<char>(*digit + 1);
  }
  bool sign = number.negative;
  if (sign && !carry) {
    sign = false;
    for (const char* digit = first; digit < end && !sign; ++digit) sign = *digit > '0';
  }
  std::size_t pos = static_cast<std::size_t>(first - field.data());
  const std::size_t sign_room = sign ? 1 : 0;
  if (carry) {
    if (pos < 1 + sign_room) return false;
    field[--pos] = '1';
  } else if (integer.empty()) {
    // "0.50"; ".50" only where the zero does not fit.
    if (pos >= 1 + sign_room) {
      field[--pos] = '0';
    } else if (decimals == 0) {
      return false;
    }
  }
  if (sign) {
    if (pos < 1) return false;
    field[--pos] = '-';
  }
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Whether at is before end: always where the text is followed by a 0 (the
// scans then stop at it, as no rule takes that byte), so that they need no
// bounds check.
template <bool Terminated>
inline bool Before(const char* at, const char* end) {
  return Terminated || at < end;
}

// An exponent's value is kept up to this: beyond it every number is 0 or
// wider than any field.
constexpr int LargestExponent = 100000;

// The number in [at, end), blanks and tabs around it allowed: the one pass
// over it that both trims and reads. With Exponent, an exponent after the
// digits is read into exponent (else it stays 0).
template <bool Terminated, bool Exponent = false>
inline bool ParseNumberAt(const char* at, const char* const end, Number& number,
                          int* exponent = nullptr, char other_point = '.') {
  while (Before<Terminated>(at, end) && IsBlank(*at)) ++at;
  number.negative = false;
  if (Before<Terminated>(at, end) && (*at == '+' || *at == '-')) number.negative = *at++ == '-';
  const char* integer = at;
  while (Before<Terminated>(at, end) && IsDigit(*at)) ++at;
  const char* const integer_end = at;
  const char* fraction = at;
  if (Before<Terminated>(at, end) && (*at == '.' || *at == other_point)) {
    fraction = ++at;
    while (Before<Terminated>(at, end) && IsDigit(*at)) ++at;
  }
  const char* const fraction_end = at;
  if constexpr (Exponent) {
    if (Before<Terminated>(at, end) && (*at == 'e' || *at == 'E') &&
        (integer != integer_end || fraction != fraction_end)) {
      ++at;
      bool below = false;
      if (Before<Terminated>(at, end) && (*at == '+' || *at == '-')) below = *at++ == '-';
      const char* const digits = at;
      int value = 0;
      for (; Before<Terminated>(at, end) && IsDigit(*at); ++at)
        if (value < LargestExponent) value = value * 10 + (*at - '0');
      if (at == digits) return false;
      *exponent = below ? -value : value;
    }
  }
  while (Before<Terminated>(at, end) && IsBlank(*at)) ++at;
  if (at != end || (integer == integer_end && fraction == fraction_end)) return false;
  number.leading_zero = integer_end - integer > 1 && *integer == '0';
  while (integer < integer_end && *integer == '0') ++integer;
  number.integer = std::string_view(integer, static_cast<std::size_t>(integer_end - integer));
  number.fraction = std::string_view(fraction, static_cast<std::size_t>(fraction_end - fraction));
  return true;
}

bool ParseNumberIn(std::string_view text, Number& number, char other_point = '.') {
  return ParseNumberAt<false>(text.data(), text.data() + text.size(), number, nullptr, other_point);
}

// The widest field, and the room for a number written without its
// exponent: its integer digits (no more fit a field) and the fraction
// digits that rounding looks at (one past the decimals).
constexpr std::size_t WidestField = 255;
using ShiftedDigits = std::array<char, 2 * WidestField + 2>;

// number, read with an exponent, as the same number without one: its
// digits moved across the point into buffer. False when its integer part
// is wider than any field.
bool WithoutExponent(Number& number, int exponent, std::size_t decimals, ShiftedDigits& buffer) {
  // The digits from the first that is not 0, and the point's place among them.
  std::string_view digits = number.integer;
  std::string_view fraction = number.fraction;
  long long point = static_cast<long long>(digits.size()) + exponent;
  if (digits.empty()) {
    while (!fraction.empty() && fraction.front() == '0') {
      fraction.remove_prefix(1);
      --point;
    }
  }
  // The i-th digit (0-based, not below 0), 0 past the last one written.
  const auto digit_at = [&](long long i) {
    const auto n = static_cast<std::size_t>(i);
    if (n < digits.size()) return digits[n];
    if (n - digits.size() < fraction.size()) return fraction[n - digits.size()];
    return '0';
  };
  const long long count = static_cast<long long>(digits.size() + fraction.size());
  if (count == 0) {
    number.integer = number.fraction = {};
    return true;
  }
  if (point > static_cast<long long>(WidestField)) return false;
  char* to = buffer.data();
  for (long long i = 0; i < point; ++i) *to++ = digit_at(i);
  number.integer = std::string_view(buffer.data(), static_cast<std::size_t>(to - buffer.data()));
  char* const fraction_start = to;
  for (long long i = point, kept = 0; i < count && kept <= static_cast<long long>(decimals);
       ++i, ++kept)
    *to++ = i < 0 ? '0' : digit_at(i);
  number.fraction = std::string_view(fraction_start, static_cast<std::size_t>(to - fraction_start));
  return true;
}

// A stored number as the readers take it: blanks around it, an optional
// sign, digits with an optional point, at least one digit, an optional
// exponent.
bool IsStoredNumber(std::string_view value) {
  Number number;
  int exponent = 0;
  return ParseNumberAt<false, true>(value.data(), value.data() + value.size(), number, &exponent);
}

// FromField's ways for the usual values, at once; what they do not take the
// general rules decide (IsValidStored holds every way to them).
constexpr std::uint64_t EachByte = 0x0101010101010101ULL;
constexpr std::uint64_t HighBits = 0x8080808080808080ULL;

// The high bit of each byte of word that is a digit.
inline std::uint64_t DigitBytes(std::uint64_t word) {
  const std::uint64_t low = word & ~HighBits;
  // low + 0x50 reaches the high bit from 0x30 on; 0xB9 - low keeps it up to 0x39.
  return (low + 0x50 * EachByte) & (0xB9 * EachByte - low) & ~word & HighBits;
}

// The high bit of each byte of word that is byte.
inline std::uint64_t BytesEqual(std::uint64_t word, std::uint8_t byte) {
  const std::uint64_t differ = word ^ (byte * EachByte);
  return ~(((differ & ~HighBits) + ~HighBits) | differ) & HighBits;
}

// The high bits of the eight bytes as eight bits, byte i at bit i.
inline unsigned ByteBits(std::uint64_t high) {
  return static_cast<unsigned>(((high >> 7) * 0x0102040810204080ULL) >> 56);
}

// A number of an optional minus, digits and an optional point with digits,
// byte by byte.
inline bool PlainNumberBytes(std::string_view value) {
  const char* at = value.data();
  const char* const end = at + value.size();
  if (*at == '-') ++at;
  const char* const digits = at;
  while (at != end && IsDigit(*at)) ++at;
  bool any = at != digits;
  if (at != end && *at == '.') {
    const char* const fraction = ++at;
    while (at != end && IsDigit(*at)) ++at;
    any = any || at != fraction;
  }
  return any && at == end;
}

// The same for a value of 1 to 16 bytes that ends at least 8 bytes after
// the start of its field, eight bytes at a time (the first word may begin
// in the blanks before it), a bit per byte for digits and points: -1 when
// the words cannot be taken, else whether it is such a number.
inline int PlainNumberWords(std::string_view field, std::string_view value) {
  const std::size_t size = value.size();
  const char* const end = value.data() + size;
  if (size > 16 || end - field.data() < 8) return -1;
  std::uint64_t word;
  std::memcpy(&word, end - 8, 8);
  // Bit i of the masks is byte i of the value.
  unsigned digits = ByteBits(DigitBytes(word));
  unsigned points = ByteBits(BytesEqual(word, '.'));
  if (size <= 8) {
    digits >>= 8 - size;
    points >>= 8 - size;
  } else {
    std::memcpy(&word, value.data(), 8);
    digits = digits << (size - 8) | ByteBits(DigitBytes(word));
    points = points << (size - 8) | ByteBits(BytesEqual(word, '.'));
  }
  const unsigned all = (1U << size) - 1;
  const unsigned minus = value[0] == '-' ? 1 : 0;
  return ((digits | points | minus) & all) == all && (points & (points - 1)) == 0 &&
         (digits & all) != 0;
}

// Each of the eight bytes at at a digit, all at once: the high half of
// every byte is 3, and its low half plus 6 stays below 16 (no digit is
// above 9).
inline bool EightDigits(const char* at) {
  std::uint64_t eight;
  std::memcpy(&eight, at, 8);
  const std::uint64_t zeros = 0x3030303030303030ULL;
  const std::uint64_t less = eight - zeros;
  return (eight & 0xF0F0F0F0F0F0F0F0ULL) == zeros &&
         ((less + 0x0606060606060606ULL) & 0xF0F0F0F0F0F0F0F0ULL) == 0;
}

// Eight digits of a year from 0001, a month and a day up to 28.
inline bool IsCommonDate(const char* at) {
  if (!EightDigits(at)) return false;
  const int month = (at[4] - '0') * 10 + (at[5] - '0');
  const int day = (at[6] - '0') * 10 + (at[7] - '0');
  return std::memcmp(at, "0000", 4) != 0 && month >= 1 && month <= 12 && day >= 1 && day <= 28;
}

// The parsers below take a value already trimmed.
int TwoDigits(const char* text) { return (text[0] - '0') * 10 + (text[1] - '0'); }

bool ParseTrimmedDate(std::string_view text, char (&digits)[8]) {
  const char* at = text.data();
  if (text.size() == 10 && at[4] == '-' && at[7] == '-') {
    std::memcpy(digits, at, 4);
    std::memcpy(digits + 4, at + 5, 2);
    std::memcpy(digits + 6, at + 8, 2);
  } else if (text.size() == 8) {
    std::memcpy(digits, at, 8);
  } else {
    return false;
  }
  if (!EightDigits(digits)) return false;
  const int year = TwoDigits(digits) * 100 + TwoDigits(digits + 2);
  const int month = TwoDigits(digits + 4);
  const int day = TwoDigits(digits + 6);
  return year >= 1 && month >= 1 && month <= 12 && day >= 1 &&
         (day <= 28 || day <= DaysInMonth(year, month));
}

// A number of 1 to most digits at text, as its value; the text moves past it.
bool ReadDigits(std::string_view& text, std::size_t most, int& value) {
  std::size_t n = 0;
  value = 0;
  while (n < text.size() && n < most && IsDigit(text[n])) value = value * 10 + (text[n++] - '0');
  if (n == 0 || (n < text.size() && IsDigit(text[n]))) return false;
  text.remove_prefix(n);
  return true;
}

// The three parts of a date in the order's own form, separated twice by the
// same one of "/", "." and "-", as YYYYMMDD.
bool ParseOrderedDate(std::string_view text, DateOrder order, char (&digits)[8]) {
  int parts[3];
  char separator = 0;
  for (int i = 0; i < 3; ++i) {
    const bool year = i == (order == DateOrder::Ymd ? 0 : 2);
    if (!ReadDigits(text, year ? 4 : 2, parts[i])) return false;
    if (year && parts[i] < 1000) return false;  // a two-digit year names no century
    if (i == 2) break;
    if (text.empty() || (separator != 0 && text[0] != separator) ||
        std::string_view("/.-").find(text[0]) == std::string_view::npos)
      return false;
    separator = text[0];
    text.remove_prefix(1);
  }
  if (!text.empty()) return false;
  int year = parts[2], month = parts[1], day = parts[0];
  if (order == DateOrder::Mdy) std::swap(month, day);
  if (order == DateOrder::Ymd) {
    year = parts[0];
    day = parts[2];
  }
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  const int value[3] = {year, month, day};
  char* to = digits;
  for (int i = 0; i < 3; ++i) {
    const int places = i == 0 ? 4 : 2;
    for (int p = places - 1, v = value[i]; p >= 0; --p, v /= 10)
      to[p] = static_cast<char>('0' + v % 10);
    to += places;
  }
  return true;
}

// The ISO forms, then the order's own.
bool ParseDialectDate(std::string_view text, DateOrder order, char (&digits)[8]) {
  return ParseTrimmedDate(text, digits) ||
         (order != DateOrder::Iso && ParseOrderedDate(text, order, digits));
}

char ParseTrimmedLogical(std::string_view text) {
  if (text.empty()) return 0;
  switch (Upper(text[0])) {
    case 'T':
      return text.size() == 1 || EqualsUpper(text, "TRUE") ? 'T' : 0;
    case 'Y':
      return text.size() == 1 || EqualsUpper(text, "YES") ? 'T' : 0;
    case '1':
      return text.size() == 1 ? 'T' : 0;
    case 'F':
      return text.size() == 1 || EqualsUpper(text, "FALSE") ? 'F' : 0;
    case 'N':
      return text.size() == 1 || EqualsUpper(text, "NO") ? 'F' : 0;
    case '0':
      return text.size() == 1 ? 'F' : 0;
    default:
      return 0;
  }
}

// The conversions by type into a field of blanks, which they leave blank
// when they refuse the item; an item of blanks gives a blank field.
template <bool Terminated>
bool NumberInto(std::uint8_t decimals, std::string_view item, std::span<char> field,
                char other_point = '.') {
  const char* at = item.data();
  const char* const end = at + item.size();
  while (Before<Terminated>(at, end) && IsBlank(*at)) ++at;
  if (at == end) return true;
  Number number;
  int exponent = 0;
  ShiftedDigits shifted;
  if (ParseNumberAt<Terminated, true>(at, end, number, &exponent, other_point) &&
      (exponent == 0 || WithoutExponent(number, exponent, decimals, shifted)) &&
      RightAlignedNumber(number, decimals, field))
    return true;
  // A number that does not fit may have left digits behind.
  Blank(field);
  return false;
}

bool DateInto(std::string_view value, std::span<char> field, DateOrder order) {
  char digits[8];
  if (value.empty()) return true;
  if (field.size() < 8 || !ParseDialectDate(value, order, digits)) return false;
  std::memcpy(field.data(), digits, 8);
  return true;
}

bool LogicalInto(std::string_view value, std::span<char> field) {
  const char letter = ParseTrimmedLogical(value);
  if (letter != 0 && !field.empty()) {
    field[0] = letter;
    return true;
  }
  return value.empty();
}

// The value of a terminated item: itself when it begins and ends with
// neither blank nor tab, as most do.
std::string_view TrimmedTerminated(std::string_view item) {
  if (!IsBlank(item.data()[0]) && (item.empty() || !IsBlank(item.back()))) return item;
  return TrimmedValue(item);
}

}  // namespace

bool ParseNumber(std::string_view text, Number& number, bool decimal_comma) {
  number = {};
  return ParseNumberIn(text, number, decimal_comma ? ',' : '.');
}

bool ParseDate(std::string_view text, char (&digits)[8], DateOrder order) {
  return ParseDialectDate(TrimmedValue(text), order, digits);
}

char ParseLogical(std::string_view text) { return ParseTrimmedLogical(TrimmedValue(text)); }

FieldKind KindOf(char type) {
  switch (Upper(type)) {
    case 'N':
      return FieldKind::Number;
    case 'D':
      return FieldKind::Date;
    case 'L':
      return FieldKind::Logical;
    default:
      return FieldKind::Text;
  }
}

bool ToField(char type, std::uint8_t decimals, std::string_view item, std::span<char> field,
             Dialect dialect) {
  switch (KindOf(type)) {
    case FieldKind::Number:
      Blank(field);
      return NumberInto<false>(decimals, item, field, dialect.decimal_comma ? ',' : '.');
    case FieldKind::Date:
      Blank(field);
      return DateInto(TrimmedValue(item), field, dialect.date_order);
    case FieldKind::Logical:
      Blank(field);
      return LogicalInto(TrimmedValue(item), field);
    case FieldKind::Text:
      break;
  }
  LeftAligned(item, field);
  return true;
}

bool GeneralNumberInto(std::uint8_t decimals, std::string_view item, std::span<char> field,
                       const Dialect& dialect) {
  Blank(field);
  // A comma may also be what ended the item: the scan then keeps within it.
  if (dialect.decimal_comma) return NumberInto<false>(decimals, item, field, ',');
  return NumberInto<true>(decimals, item, field);
}

bool GeneralDateInto(std::string_view item, std::span<char> field, const Dialect& dialect) {
  return DateInto(TrimmedTerminated(item), field, dialect.date_order);
}

bool GeneralLogicalInto(std::string_view item, std::span<char> field) {
  return LogicalInto(TrimmedTerminated(item), field);
}

namespace {

std::string_view WithoutTrailingBlanksAndNuls(std::string_view stored) {
  std::size_t end = stored.size();
  while (end > 0 && (stored[end - 1] == ' ' || stored[end - 1] == '\0')) --end;
  return stored.substr(0, end);
}

std::string_view WithoutLeadingBlanksAndNuls(std::string_view value) {
  std::size_t begin = 0;
  while (begin < value.size() && (value[begin] == ' ' || value[begin] == '\0')) ++begin;
  return value.substr(begin);
}

}  // namespace

bool IsValidStored(char type, std::string_view stored) {
  if (Upper(type) == 'L') {
    // Blanks around the letter only: a tab or a 0 byte is none, as other
    // readers take it.
    const std::size_t first = stored.find_first_not_of(' ');
    if (first == stored.npos) return true;
    const std::size_t last = stored.find_last_not_of(' ');
    return first == last && std::string_view("?TtYyFfNn").find(stored[first]) != stored.npos;
  }
  std::string_view value = WithoutTrailingBlanksAndNuls(stored);
  switch (Upper(type)) {
    case 'N':
    case 'F':
      value = WithoutLeadingBlanksAndNuls(value);
      return value.empty() || IsStoredNumber(value);
    case 'D': {
      char digits[8];
      return value.empty() || value == "00000000" ||
             (value.size() == 8 && ParseTrimmedDate(value, digits));
    }
    default:
      return true;
  }
}

std::size_t FromField(char type, std::string_view stored, std::span<char> out, bool& valid) {
  valid = true;
  std::string_view value = WithoutTrailingBlanksAndNuls(stored);
  type = Upper(type);
  if (type == 'N' || type == 'F') {
    value = WithoutLeadingBlanksAndNuls(value);
    if (!value.empty()) {
      const int words = PlainNumberWords(stored, value);
      const bool plain = words < 0 ? PlainNumberBytes(value) : words == 1;
      if (!plain && !IsStoredNumber(value)) {
        valid = false;
        return 0;
      }
    }
  } else if (type == 'D') {
    if (value.size() != 8 || !IsCommonDate(value.data())) {
      char digits[8];
      if (value.empty() || value == "00000000") return 0;
      if (value.size() != 8 || !ParseTrimmedDate(value, digits)) {
        valid = false;
        return 0;
      }
    }
    std::memcpy(out.data(), value.data(), 4);
    out[4] = '-';
    std::memcpy(out.data() + 5, value.data() + 4, 2);
    out[7] = '-';
    std::memcpy(out.data() + 8, value.data() + 6, 2);
    return 10;
  } else if (type == 'L') {
    std::string_view letter = TrimmedValue(value);
    const char c = letter.size() == 1 ? Upper(letter[0]) : '\0';
    if (letter.empty() || c == '?') return 0;
    if (c == 'T' || c == 'Y' || c == 'F' || c == 'N') {
      out[0] = c == 'T' || c == 'Y' ? 'T' : 'F';
      return 1;
    }
    valid = false;
    return 0;
  }
  // An empty view may have no data at all: memcpy must not see it.
  if (!value.empty()) std::memcpy(out.data(), value.data(), value.size());
  return value.size();
}

long long RefusalTally::Total() const {
  long long total = 0;
  for (const fields::Occurrences& entry : fields) total += entry.count;
  return total;
}

std::string InvalidText(std::string_view field_name, char type,
                        const fields::Occurrences& invalid) {
  std::string text(field_name);
  text += ": ";
  const std::string what = std::string(" not valid for type ") + type + ", written empty";
  if (invalid.count == 1)
    return text + "1 value" + what + ", in record " + std::to_string(invalid.first_record);
  return text + std::to_string(invalid.count) + " values" + what + ", the first in record " +
         std::to_string(invalid.first_record);
}

std::string ChangeText(std::string_view field_name, const fields::Occurrences& changed,
                       std::string_view what) {
  std::string text = std::string(field_name) + ": ";
  if (changed.count == 1)
    return text + "1 value " + std::string(what) + " in record " +
           std::to_string(changed.first_record);
  return text + std::to_string(changed.count) + " values " + std::string(what) +
         ", the first in record " + std::to_string(changed.first_record);
}

}  // namespace typed
