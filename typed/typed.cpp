#include "typed/typed.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/tablelib/short_bytes.h"

namespace typed {

namespace {

bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

bool AllDigits(std::string_view text) {
  for (char c : text)
    if (!IsDigit(c)) return false;
  return true;
}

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

// The number in [at, end), blanks and tabs around it allowed: the one pass
// over it that both trims and reads.
template <bool Terminated>
inline bool ParseNumberAt(const char* at, const char* const end, Number& number) {
  while (Before<Terminated>(at, end) && IsBlank(*at)) ++at;
  number.negative = false;
  if (Before<Terminated>(at, end) && (*at == '+' || *at == '-')) number.negative = *at++ == '-';
  const char* integer = at;
  while (Before<Terminated>(at, end) && IsDigit(*at)) ++at;
  const char* const integer_end = at;
  const char* fraction = at;
  if (Before<Terminated>(at, end) && *at == '.') {
    fraction = ++at;
    while (Before<Terminated>(at, end) && IsDigit(*at)) ++at;
  }
  const char* const fraction_end = at;
  while (Before<Terminated>(at, end) && IsBlank(*at)) ++at;
  if (at != end || (integer == integer_end && fraction == fraction_end)) return false;
  number.leading_zero = integer_end - integer > 1 && *integer == '0';
  while (integer < integer_end && *integer == '0') ++integer;
  number.integer = std::string_view(integer, static_cast<std::size_t>(integer_end - integer));
  number.fraction = std::string_view(fraction, static_cast<std::size_t>(fraction_end - fraction));
  return true;
}

bool ParseNumberIn(std::string_view text, Number& number) {
  return ParseNumberAt<false>(text.data(), text.data() + text.size(), number);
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
  std::uint64_t eight;
  std::memcpy(&eight, digits, 8);
  // Each byte a digit, all eight at once: the high half of every byte is 3,
  // and its low half plus 6 stays below 16 (no digit is above 9).
  const std::uint64_t zeros = 0x3030303030303030ULL;
  const std::uint64_t less = eight - zeros;
  if ((eight & 0xF0F0F0F0F0F0F0F0ULL) != zeros ||
      ((less + 0x0606060606060606ULL) & 0xF0F0F0F0F0F0F0F0ULL) != 0)
    return false;
  const int year = TwoDigits(digits) * 100 + TwoDigits(digits + 2);
  const int month = TwoDigits(digits + 4);
  const int day = TwoDigits(digits + 6);
  return year >= 1 && month >= 1 && month <= 12 && day >= 1 &&
         (day <= 28 || day <= DaysInMonth(year, month));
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
bool NumberInto(std::uint8_t decimals, std::string_view item, std::span<char> field) {
  const char* at = item.data();
  const char* const end = at + item.size();
  while (Before<Terminated>(at, end) && IsBlank(*at)) ++at;
  if (at == end) return true;
  Number number;
  if (ParseNumberAt<Terminated>(at, end, number) && RightAlignedNumber(number, decimals, field))
    return true;
  // A number that does not fit may have left digits behind.
  Blank(field);
  return false;
}

bool DateInto(std::string_view value, std::span<char> field) {
  char digits[8];
  if (value.empty()) return true;
  if (field.size() < 8 || !ParseTrimmedDate(value, digits)) return false;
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

bool ParseNumber(std::string_view text, Number& number) {
  number = {};
  return ParseNumberIn(text, number);
}

bool ParseDate(std::string_view text, char (&digits)[8]) {
  return ParseTrimmedDate(TrimmedValue(text), digits);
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

bool ToField(char type, std::uint8_t decimals, std::string_view item, std::span<char> field) {
  switch (KindOf(type)) {
    case FieldKind::Number:
      Blank(field);
      return NumberInto<false>(decimals, item, field);
    case FieldKind::Date:
      Blank(field);
      return DateInto(TrimmedValue(item), field);
    case FieldKind::Logical:
      Blank(field);
      return LogicalInto(TrimmedValue(item), field);
    case FieldKind::Text:
      break;
  }
  LeftAligned(item, field);
  return true;
}

bool GeneralNumberInto(std::uint8_t decimals, std::string_view item, std::span<char> field) {
  Blank(field);
  return NumberInto<true>(decimals, item, field);
}

bool GeneralDateInto(std::string_view item, std::span<char> field) {
  return DateInto(TrimmedTerminated(item), field);
}

bool GeneralLogicalInto(std::string_view item, std::span<char> field) {
  return LogicalInto(TrimmedTerminated(item), field);
}

std::size_t FromField(char type, std::string_view stored, std::span<char> out) {
  std::size_t end = stored.size();
  while (end > 0 && (stored[end - 1] == ' ' || stored[end - 1] == '\0')) --end;
  std::string_view value = stored.substr(0, end);
  type = Upper(type);
  if (type == 'N' || type == 'F') {
    std::size_t begin = 0;
    while (begin < value.size() && (value[begin] == ' ' || value[begin] == '\0')) ++begin;
    value.remove_prefix(begin);
  } else if (type == 'D' && value.size() == 8 && AllDigits(value)) {
    if (value == "00000000") return 0;
    std::memcpy(out.data(), value.data(), 4);
    out[4] = '-';
    std::memcpy(out.data() + 5, value.data() + 4, 2);
    out[7] = '-';
    std::memcpy(out.data() + 8, value.data() + 6, 2);
    return 10;
  } else if (type == 'L') {
    std::string_view letter = TrimmedValue(value);
    if (letter.size() == 1) {
      char c = Upper(letter[0]);
      if (c == '?') return 0;
      if (c == 'T' || c == 'Y' || c == 'F' || c == 'N') {
        out[0] = c == 'T' || c == 'Y' ? 'T' : 'F';
        return 1;
      }
    }
  }
  // An empty view may have no data at all: memcpy must not see it.
  if (!value.empty()) std::memcpy(out.data(), value.data(), value.size());
  return value.size();
}

long long RefusalTally::Total() const {
  long long total = 0;
  for (const Refusals& entry : fields) total += entry.count;
  return total;
}

std::string RefusalText(std::string_view field_name, const Refusals& refusals) {
  std::string text(field_name);
  text += ": ";
  if (refusals.count == 1)
    return text + "1 value refused in record " + std::to_string(refusals.first_record);
  return text + std::to_string(refusals.count) + " values refused, the first in record " +
         std::to_string(refusals.first_record);
}

}  // namespace typed
