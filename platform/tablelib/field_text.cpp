// Field values as text, by type (the forms are listed at DbFieldText).
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/tablelib/dbf_format.h"
#include "platform/tablelib/short_bytes.h"
#include "platform/tablelib/table.h"
#include "platform/tablelib/tablelib.h"

namespace tablelib {

namespace {

// Bits count from the lowest bit of the first flag byte: bit 10 is mask 0x04 of the second byte. A
// number outside the flag bytes, negative ones included, reads as not set.
bool BitSet(const Structure& structure, const std::uint8_t* record, int bit) {
  if (bit < 0 || bit >= 8 * structure.null_flags_width) return false;
  return (record[structure.null_flags_offset + bit / 8] >> (bit % 8) & 1) != 0;
}

void SetNumber(std::string& text, long long value) {
  // The longest value has 19 digits and a sign, so the conversion always fits.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text.assign(digits, end);
}

void SetDouble(std::string& text, std::uint64_t bits) {
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  char digits[32];
  // Without a format or precision, to_chars writes the shortest digits that read back as the same
  // double.
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text.assign(digits, end);
}

// A signed little-endian integer of 1 to 8 bytes.
std::int64_t LittleEndianInteger(const std::uint8_t* at, int width) {
  std::uint64_t bits = 0;
  for (int i = width - 1; i >= 0; --i) bits = bits << 8 | at[i];
  const int unused = 64 - 8 * width;
  return static_cast<std::int64_t>(bits << unused) >> unused;
}

// The stored integer counts ten-thousandths: -12345 becomes -1.2345, and 50 becomes 0.0050 because
// the fraction is padded to four digits. The sign is written separately, since -50 divided by
// 10000 would lose it.
void SetCurrency(std::string& text, std::int64_t value) {
  const bool negative = value < 0;
  // Negating as unsigned also works for the lowest 64-bit value, whose positive counterpart does
  // not fit in a signed one.
  const std::uint64_t magnitude =
      negative ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
  char digits[32];
  const int length = std::snprintf(digits, sizeof digits, "%s%llu.%04llu", negative ? "-" : "",
                                   static_cast<unsigned long long>(magnitude / 10000),
                                   static_cast<unsigned long long>(magnitude % 10000));
  text.assign(digits, static_cast<std::size_t>(length));
}

bool AllZero(const std::uint8_t* at, int size) {
  for (int i = 0; i < size; ++i)
    if (at[i] != 0) return false;
  return true;
}

// dBASE 7's double: big-endian, the sign bit set for a positive value and
// every bit inverted for a negative one, so that the bytes sort as the values.
std::uint64_t Dbase7DoubleBits(const std::uint8_t* at) {
  const std::uint64_t stored = std::uint64_t{dbf::Get32Big(at)} << 32 | dbf::Get32Big(at + 4);
  constexpr std::uint64_t Sign = std::uint64_t{1} << 63;
  return (stored & Sign) != 0 ? stored ^ Sign : ~stored;
}

// A Julian day number and the milliseconds since its midnight, as
// "YYYY-MM-DD hh:mm:ss" to the nearest second.
void SetJulianTime(std::string& text, std::int64_t day_number, std::int64_t milliseconds) {
  const std::int64_t seconds = (milliseconds + 500) / 1000;
  const std::int64_t j = day_number + seconds / 86400;
  const std::int64_t second_of_day = seconds % 86400;
  // The Julian day number to the Gregorian calendar (Richards' algorithm).
  const std::int64_t f = j + 1401 + (((4 * j + 274277) / 146097) * 3) / 4 - 38;
  const std::int64_t e = 4 * f + 3;
  const std::int64_t h = 5 * ((e % 1461) / 4) + 2;
  const std::int64_t day = (h % 153) / 5 + 1;
  const std::int64_t month = (h / 153 + 2) % 12 + 1;
  const std::int64_t year = e / 1461 - 4716 + (14 - month) / 12;
  char digits[48];
  const int length = std::snprintf(
      digits, sizeof digits, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld",
      static_cast<long long>(year), static_cast<long long>(month), static_cast<long long>(day),
      static_cast<long long>(second_of_day / 3600), static_cast<long long>(second_of_day / 60 % 60),
      static_cast<long long>(second_of_day % 60));
  text.assign(digits, static_cast<std::size_t>(length));
}

// Visual FoxPro's T (and @ outside dBASE 7): two 32-bit numbers, the Julian
// day number and the milliseconds since midnight. Blank bytes or day 0 stand
// for no value.
void SetTimestamp(std::string& text, const std::uint8_t* at) {
  const std::uint32_t day_number = dbf::Get32(at);
  bool blank = true;
  for (int i = 0; i < 8; ++i) blank = blank && (at[i] == ' ' || at[i] == 0);
  if (blank || day_number == 0) {
    text.clear();
    return;
  }
  SetJulianTime(text, day_number, dbf::Get32(at + 4));
}

// The Julian day number of 0001-01-01, day 1 of dBASE 7's timestamps.
constexpr std::int64_t JulianDayOfYearOne = 1721426;
constexpr double MillisecondsPerDay = 86400000.0;
// Beyond the year 9999, where the text form ends.
constexpr double LastDbase7Millisecond = 3652060.0 * MillisecondsPerDay;

// dBASE 7's @: a big-endian double (not sign-flipped) counting milliseconds,
// 0001-01-01 00:00:00 at 86,400,000. Zero bytes stand for no value; a value
// outside the calendar is given as its number.
void SetDbase7Timestamp(std::string& text, const std::uint8_t* at) {
  if (AllZero(at, 8)) {
    text.clear();
    return;
  }
  const std::uint64_t bits = std::uint64_t{dbf::Get32Big(at)} << 32 | dbf::Get32Big(at + 4);
  double milliseconds = 0;
  std::memcpy(&milliseconds, &bits, sizeof milliseconds);
  if (!(milliseconds >= MillisecondsPerDay && milliseconds < LastDbase7Millisecond)) {
    SetDouble(text, bits);
    return;
  }
  const auto whole = static_cast<std::int64_t>(milliseconds);
  const std::int64_t day = whole / 86400000;
  SetJulianTime(text, JulianDayOfYearOne - 1 + day, whole % 86400000);
}

void SetHex(std::string& text, const std::uint8_t* bytes, std::size_t size) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  // Resizing may move or overwrite the text's storage, so bytes must not point into it; SetMemo
  // reads binary memos into a separate buffer for this reason.
  text.resize(2 * size);
  for (std::size_t i = 0; i < size; ++i) {
    text[2 * i] = Digits[bytes[i] >> 4];
    text[2 * i + 1] = Digits[bytes[i] & 0x0F];
  }
}

// The block a memo reference names: 4 bytes little-endian, or digits with
// blanks or NULs around them. False when the reference is neither.
bool MemoBlock(const std::uint8_t* at, int width, std::uint64_t& block) {
  // A reference of blanks or NULs alone leaves 0 and returns true, which SetMemo takes as no memo.
  // Digits with a gap, such as "12 34", stop the scan early and return false. Ten digits can
  // exceed 32 bits, hence the 64-bit block.
  block = 0;
  if (width == 4) {
    block = dbf::Get32(at);
    return true;
  }
  int i = 0;
  while (i < width && (at[i] == ' ' || at[i] == 0)) ++i;
  for (; i < width && at[i] >= '0' && at[i] <= '9'; ++i) block = block * 10 + (at[i] - '0');
  while (i < width && (at[i] == ' ' || at[i] == 0)) ++i;
  return i == width;
}

// The stored reference as text: ten digits as stored; Visual FoxPro's 4
// bytes as the block number in decimal.
void SetReference(const Field& field, const std::uint8_t* at, std::string& text) {
  if (field.width == 4) {
    SetNumber(text, dbf::Get32(at));
  } else {
    CopyValue(text, reinterpret_cast<const char*>(at), static_cast<std::size_t>(field.width));
  }
}

// The memo of a memo field into text (binary types as hexadecimal).
int SetMemo(Table& table, const Field& field, const std::uint8_t* at, std::string& text) {
  std::uint64_t block = 0;
  // Without a memo file the field still has a text, its stored reference, and this is not an
  // error.
  if (table.memo_state != MemoFound) {
    SetReference(field, at, text);
    return Ok;
  }
  if (!MemoBlock(at, field.width, block)) {
    SetReference(field, at, text);
    LastReason() = "the memo reference of field " + field.name + " is not a block number";
    return PageAddressError;
  }
  if (block == 0) {
    text.clear();
    return Ok;
  }
  const bool binary = field.type != 'M';
  // A text memo is read straight into the result, while a binary one goes through the table's
  // buffer, because its hexadecimal form is twice as long and needs its source intact.
  std::string& bytes = binary ? table.memo_bytes : text;
  const int error = ReadMemo(table.memo, block, bytes, LastReason());
  if (error != Ok) {
    // On failure the caller gets the reference as text together with the error number.
    SetReference(field, at, text);
    if (error == PageAddressError) LastReason() = field.name + ": " + LastReason();
    return error;
  }
  if (binary) SetHex(text, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return Ok;
}

}  // namespace

void DbFieldText(int handle, int& error, int field_number, std::string_view buffer,
                 std::string& text) {
  Table* table = FindTable(handle);
  if (table == nullptr) {
    error = InvalidHandle;
    return;
  }
  const Structure& structure = table->structure;
  if (table->state != TableState::Open) {
    error = WrongState;
    return;
  }
  if (buffer.size() != static_cast<std::size_t>(structure.record_length)) {
    error = BufferLengthMismatch;
    return;
  }
  if (field_number < 1 || field_number > static_cast<int>(structure.fields.size())) {
    error = TooManyFields;
    return;
  }
  const Field& field = structure.fields[static_cast<std::size_t>(field_number) - 1];
  const auto* record = reinterpret_cast<const std::uint8_t*>(buffer.data());
  const std::uint8_t* at = record + field.offset;
  const std::size_t width = static_cast<std::size_t>(field.width);
  error = Ok;
  if (BitSet(structure, record, field.null_bit)) {
    text.clear();
    return;
  }
  const bool visual_fox = structure.kind == TableKindVisualFoxPro;
  const bool dbase7 = structure.kind == TableKindDbase7;
  switch (field.type) {
    case 'I':
    case '+':
      if (dbase7) {
        // Big-endian, the sign bit inverted (0 for negative).
        SetNumber(text, static_cast<std::int32_t>(dbf::Get32Big(at) ^ 0x80000000u));
      } else {
        SetNumber(text, LittleEndianInteger(at, field.width));
      }
      return;
    case 'O':
      if (!dbase7) {
        SetDouble(text, dbf::Get64(at));
      } else if (AllZero(at, 8)) {
        text.clear();
      } else {
        SetDouble(text, Dbase7DoubleBits(at));
      }
      return;
    case '^':
      SetNumber(text, static_cast<std::int64_t>(dbf::Get64(at)));
      return;
    case 'Y':
      SetCurrency(text, static_cast<std::int64_t>(dbf::Get64(at)));
      return;
    case 'T':
      SetTimestamp(text, at);
      return;
    case '@':
      if (dbase7) {
        SetDbase7Timestamp(text, at);
      } else {
        SetTimestamp(text, at);
      }
      return;
    case 'V':
    case 'Q': {
      std::size_t length = width;
      if (width > 0 && BitSet(structure, record, field.length_bit))
        length = std::min<std::size_t>(at[width - 1], width - 1);
      if (field.type == 'V') {
        CopyValue(text, reinterpret_cast<const char*>(at), length);
      } else {
        SetHex(text, at, length);
      }
      return;
    }
    case 'B':
      if (visual_fox) {
        SetDouble(text, dbf::Get64(at));
        return;
      }
      break;
    default:
      break;
  }
  if (IsMemoType(structure, field)) {
    error = SetMemo(*table, field, at, text);
    return;
  }
  if (field.type == 'G' || field.type == 'P' || field.type == 'W' || field.type == 'B') {
    SetHex(text, at, width);
    return;
  }
  CopyValue(text, reinterpret_cast<const char*>(at), width);
}

void DbStartMemoText(int handle, int& error, int field_number, std::string_view buffer,
                     std::string& text, bool& done) {
  done = true;
  Table* table = FindTable(handle);
  const bool valid = table != nullptr && table->state == TableState::Open &&
                     buffer.size() == static_cast<std::size_t>(table->structure.record_length) &&
                     field_number >= 1 &&
                     field_number <= static_cast<int>(table->structure.fields.size());
  const Field* field =
      valid ? &table->structure.fields[static_cast<std::size_t>(field_number) - 1] : nullptr;
  const auto* record = reinterpret_cast<const std::uint8_t*>(buffer.data());
  std::uint64_t block = 0;
  // Every value but a memo in its memo file is DbFieldText's, whole.
  if (field == nullptr || !IsMemoType(table->structure, *field) ||
      table->memo_state != MemoFound || BitSet(table->structure, record, field->null_bit) ||
      !MemoBlock(record + field->offset, field->width, block) || block == 0) {
    DbFieldText(handle, error, field_number, buffer, text);
    return;
  }
  table->memo_text_hex = field->type != 'M';
  error = StartMemo(table->memo, block, table->memo_text, LastReason());
  if (error != Ok) {
    SetReference(*field, record + field->offset, text);
    if (error == PageAddressError) LastReason() = field->name + ": " + LastReason();
    return;
  }
  DbNextMemoText(handle, error, text, done);
}

void DbNextMemoText(int handle, int& error, std::string& text, bool& done) {
  Table* table = FindTable(handle);
  if (table == nullptr) {
    error = InvalidHandle;
    return;
  }
  if (table->memo_text_hex) {
    std::string& bytes = table->memo_bytes;
    error = NextMemoPiece(table->memo, table->memo_text, MemoPiece / 2, bytes);
    SetHex(text, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  } else {
    error = NextMemoPiece(table->memo, table->memo_text, MemoPiece, text);
  }
  done = table->memo_text.done;
}

}  // namespace tablelib
