#include "typed/kinds.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "typed/typed.h"

namespace typed {

namespace {

void PutLittle(std::span<char> bytes, std::uint64_t value, std::size_t size) {
  for (std::size_t i = 0; i < size && i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(value >> (8 * i));
}

void Zero(std::span<char> bytes) { std::memset(bytes.data(), 0, bytes.size()); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool ReadInteger(std::string_view text, std::int32_t& value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

bool ReadDouble(std::string_view text, double& value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// A decimal number in units of 1/10,000, rounded half away from zero;
// false for another shape or a value past 64 bits.
bool ReadCurrency(std::string_view text, std::int64_t& value) {
  Number number;
  if (!ParseNumber(text, number)) return false;
  constexpr int Places = 4;
  unsigned __int128 units = 0;
  for (char c : number.integer) {
    units = units * 10 + static_cast<unsigned>(c - '0');
    if (units > (static_cast<unsigned __int128>(1) << 64)) return false;
  }
  for (int i = 0; i < Places; ++i) {
    const std::size_t at = static_cast<std::size_t>(i);
    units = units * 10 + (at < number.fraction.size() ? number.fraction[at] - '0' : 0);
  }
  if (number.fraction.size() > Places && number.fraction[Places] >= '5') ++units;
  const unsigned __int128 most =
      static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max());
  if (units > most + (number.negative ? 1 : 0)) return false;
  value = number.negative ? static_cast<std::int64_t>(-static_cast<__int128>(units))
                          : static_cast<std::int64_t>(units);
  return true;
}

// The digits of text[at, at + count) as a number; false for a non-digit.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!IsDigit(text[i])) return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// The Julian day of a date of the Gregorian calendar.
std::int64_t JulianDay(int year, int month, int day) {
  const int a = (14 - month) / 12;
  const std::int64_t y = year + 4800 - a;
  const int m = month + 12 * a - 3;
  return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

bool ReadDateTime(std::string_view text, std::uint32_t& day, std::uint32_t& milliseconds) {
  if (text.size() != 10 && text.size() != 19) return false;
  char digits[8];
  if (!ParseDate(text.substr(0, 10), digits)) return false;
  const std::string_view date(digits, 8);
  int year = 0, month = 0, date_day = 0;
  Digits(date, 0, 4, year);
  Digits(date, 4, 2, month);
  Digits(date, 6, 2, date_day);
  int hour = 0, minute = 0, second = 0;
  if (text.size() == 19) {
    if (text[10] != ' ' && text[10] != 'T') return false;
    if (text[13] != ':' || text[16] != ':') return false;
    if (!Digits(text, 11, 2, hour) || !Digits(text, 14, 2, minute) ||
        !Digits(text, 17, 2, second) || hour > 23 || minute > 59 || second > 59)
      return false;
  }
  day = static_cast<std::uint32_t>(JulianDay(year, month, date_day));
  milliseconds = static_cast<std::uint32_t>(((hour * 60 + minute) * 60 + second) * 1000);
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A value of length bytes in a V or Q field: the length bit and byte when
// it is shorter than the field.
void MarkLength(const KindField& field, std::span<char> bytes, std::size_t length) {
  if (field.length_at < 0) return;
  char& flags = bytes.data()[field.length_at];
  if (length < bytes.size()) {
    bytes[bytes.size() - 1] = static_cast<char>(length);
    flags = static_cast<char>(flags | field.length_mask);
  } else {
    flags = static_cast<char>(flags & ~field.length_mask);
  }
}

// The type's blank value.
void StoreBlank(const KindField& field, std::span<char> bytes) {
  switch (field.type) {
    case 'I':
    case 'B':
    case 'Y':
    case 'T':
      Zero(bytes);
      return;
    case 'V':
    case 'Q':
      Zero(bytes);
      MarkLength(field, bytes, 0);
      return;
    default:
      std::memset(bytes.data(), ' ', bytes.size());
  }
}

bool StoreValue(const KindField& field, std::string_view value, std::span<char> bytes,
                Dialect dialect) {
  switch (field.type) {
    case 'I': {
      std::int32_t number = 0;
      if (!ReadInteger(value, number)) return false;
      PutLittle(bytes, static_cast<std::uint32_t>(number), 4);
      return true;
    }
    case 'B': {
      double number = 0;
      if (!ReadDouble(value, number)) return false;
      std::uint64_t bits = 0;
      std::memcpy(&bits, &number, sizeof bits);
      PutLittle(bytes, bits, 8);
      return true;
    }
    case 'Y': {
      std::int64_t units = 0;
      if (!ReadCurrency(value, units)) return false;
      PutLittle(bytes, static_cast<std::uint64_t>(units), 8);
      return true;
    }
    case 'T': {
      std::uint32_t day = 0;
      std::uint32_t milliseconds = 0;
      if (!ReadDateTime(value, day, milliseconds)) return false;
      PutLittle(bytes, day, 4);
      PutLittle(bytes.subspan(4), milliseconds, 4);
      return true;
    }
    case 'V':
    case 'Q': {
      std::string decoded;
      if (field.type == 'Q' && !HexToBytes(value, decoded)) return false;
      const std::string_view stored = field.type == 'Q' ? std::string_view(decoded) : value;
      if (stored.size() > bytes.size()) return false;
      Zero(bytes);
      std::memcpy(bytes.data(), stored.data(), stored.size());
      MarkLength(field, bytes, stored.size());
      return true;
    }
    case 'F':
      return ToField(field.as_text ? 'C' : 'N', field.decimals, value, bytes, dialect);
    default:
      return ToField(field.as_text ? 'C' : field.type, field.decimals, value, bytes, dialect);
  }
}

}  // namespace

bool IsKindStored(char type, bool nullable) {
  return nullable || std::string_view("FIBYTVQ").find(type) != std::string_view::npos;
}

bool StoreKindValue(const KindField& field, std::string_view item, std::span<char> bytes,
                    Dialect dialect) {
  const bool text = field.type == 'V' || field.type == 'C' || field.as_text;
  const std::string_view value = text ? item : TrimmedValue(item);
  const bool empty = TrimmedValue(item).empty();
  if (field.null_at >= 0) {
    char& flags = bytes.data()[field.null_at];
    flags = static_cast<char>(flags & ~field.null_mask);
    if (empty) {
      StoreBlank(field, bytes);
      flags = static_cast<char>(flags | field.null_mask);
      return true;
    }
  }
  if (empty) {
    StoreBlank(field, bytes);
    return true;
  }
  if (StoreValue(field, value, bytes, dialect)) return true;
  StoreBlank(field, bytes);
  if (field.null_at >= 0) {
    char& flags = bytes.data()[field.null_at];
    flags = static_cast<char>(flags | field.null_mask);
  }
  return false;
}

bool HexToBytes(std::string_view hex, std::string& bytes) {
  bytes.clear();
  if (hex.size() % 2 != 0) return false;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexDigit(hex[i]);
    const int low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes.push_back(static_cast<char>(high << 4 | low));
  }
  return true;
}

}  // namespace typed
