// The text of each type of the other kinds back to its stored bytes, as the
// published layouts give them: every case is the bytes a reader of that
// layout takes for the value.
#include "typed/kinds.h"

#include <gtest/gtest.h>

#include <string>

namespace typed {
namespace {

using namespace std::string_literals;

struct KindCase {
  char type;
  int width;
  int decimals;
  bool nullable;
  std::string item;
  std::string field;   // the bytes stored
  std::uint8_t flags;  // the _NullFlags byte after
  bool stored;
};

// The field sits in a record of blanks behind which one _NullFlags byte
// follows; the field's NULL bit is 0x04, a V's or Q's length bit 0x01.
TEST(StoreKindValue, TextToTheStoredBytes) {
  const KindCase cases[] = {
      {'I', 4, 0, false, "42", "\x2A\0\0\0"s, 0, true},
      {'I', 4, 0, false, "-1", "\xFF\xFF\xFF\xFF"s, 0, true},
      {'I', 4, 0, false, "-2147483648", "\0\0\0\x80"s, 0, true},
      {'I', 4, 0, false, "2147483648", "\0\0\0\0"s, 0, false},
      {'I', 4, 0, false, "4.5", "\0\0\0\0"s, 0, false},
      {'I', 4, 0, false, "", "\0\0\0\0"s, 0, true},
      {'B', 8, 2, false, "12.5", "\0\0\0\0\0\0\x29\x40"s, 0, true},
      {'B', 8, 0, false, "-1e+300", "\x9C\x75\x00\x88\x3C\xE4\x37\xFE"s, 0, true},
      {'B', 8, 0, false, "x", std::string(8, '\0'), 0, false},
      {'Y', 8, 0, false, "3.2500", "\xF4\x7E\0\0\0\0\0\0"s, 0, true},
      {'Y', 8, 0, false, "-3.2", "\x00\x83\xFF\xFF\xFF\xFF\xFF\xFF"s, 0, true},
      {'Y', 8, 0, false, "0.00005", "\x01\0\0\0\0\0\0\0"s, 0, true},
      {'Y', 8, 0, false, "922337203685477.5808", std::string(8, '\0'), 0, false},
      {'T', 8, 0, false, "2024-05-06 07:08:09", "\x15\x8B\x25\x00\xA8\xFB\x87\x01"s, 0, true},
      {'T', 8, 0, false, "2024-05-06", "\x15\x8B\x25\x00\0\0\0\0"s, 0, true},
      {'T', 8, 0, false, "2024-02-30 00:00:00", std::string(8, '\0'), 0, false},
      {'T', 8, 0, false, "2024-05-06 24:00:00", std::string(8, '\0'), 0, false},
      {'T', 8, 0, false, "", std::string(8, '\0'), 0, true},
      {'V', 5, 0, false, "ab", "ab\0\0\x02"s, 0x01, true},
      {'V', 5, 0, false, "abcde", "abcde", 0x00, true},
      {'V', 5, 0, false, "abcdef", "\0\0\0\0\0"s, 0x01, false},
      {'V', 5, 0, false, "", "\0\0\0\0\0"s, 0x01, true},
      {'Q', 4, 0, false, "00FF1a", "\x00\xFF\x1A\x03"s, 0x01, true},
      {'Q', 4, 0, false, "0", "\0\0\0\0"s, 0x01, false},
      {'F', 6, 2, false, "1.5", "  1.50", 0, true},
      {'N', 4, 0, true, "", "    ", 0x04, true},
      {'I', 4, 0, true, "", "\0\0\0\0"s, 0x04, true},
      {'I', 4, 0, true, "7", "\x07\0\0\0"s, 0x00, true},
      {'D', 8, 0, true, "2024-13-01", "        ", 0x04, false},
      {'C', 3, 0, true, "  ", "   ", 0x04, true},
      {'C', 3, 0, true, "ab", "ab ", 0x00, true},
      {'V', 3, 0, true, "", "\0\0\0"s, 0x05, true},
  };
  for (const KindCase& c : cases) {
    const std::size_t width = static_cast<std::size_t>(c.width);
    std::string record(1 + width, ' ');
    record += '\0';
    // The NULL bit as a record that held NULL before.
    if (c.nullable) record.back() = 0x04;
    KindField field;
    field.type = c.type;
    field.decimals = static_cast<std::uint8_t>(c.decimals);
    if (c.nullable) {
      field.null_at = c.width;
      field.null_mask = 0x04;
    }
    if (c.type == 'V' || c.type == 'Q') {
      field.length_at = c.width;
      field.length_mask = 0x01;
    }
    const bool stored =
        StoreKindValue(field, c.item, std::span<char>(record.data() + 1, width), {});
    EXPECT_EQ(stored, c.stored) << c.type << " " << c.item;
    EXPECT_EQ(record.substr(1, width), c.field) << c.type << " " << c.item;
    EXPECT_EQ(static_cast<std::uint8_t>(record.back()), c.flags) << c.type << " " << c.item;
    EXPECT_EQ(record[0], ' ') << c.type << " " << c.item;
  }
}

// The N, F and D of a kind read the file's dialect as the dBASE III
// conversions do.
TEST(StoreKindValue, NumbersAndDatesInTheDialect) {
  const Dialect dialect{true, DateOrder::Dmy};
  const struct {
    char type;
    int width;
    std::string item;
    std::string field;
  } cases[] = {
      {'N', 6, "12,5", " 12.50"},
      {'F', 6, "-0,125", " -0.13"},
      {'D', 8, "31/01/2024", "20240131"},
  };
  for (const auto& c : cases) {
    const auto width = static_cast<std::size_t>(c.width);
    KindField field;
    field.type = c.type;
    field.decimals = c.type == 'D' ? 0 : 2;
    field.null_at = c.width;
    field.null_mask = 0x01;
    std::string record(width, ' ');
    record += '\x01';
    EXPECT_TRUE(StoreKindValue(field, c.item, std::span<char>(record.data(), width), dialect))
        << c.item;
    EXPECT_EQ(record, c.field + '\0') << c.item;
    // Without the dialect the same text is no value.
    EXPECT_FALSE(StoreKindValue(field, c.item, std::span<char>(record.data(), width), {}))
        << c.item;
  }
}

// Without --typed a C, N, D or L value is stored as read, and an empty one
// of a nullable field is NULL all the same.
TEST(StoreKindValue, AsTextStoresTheItemAsRead) {
  KindField field;
  field.type = 'N';
  field.as_text = true;
  field.null_at = 5;
  field.null_mask = 0x01;
  std::string record = "     ";
  record += '\0';
  EXPECT_TRUE(StoreKindValue(field, "1.5x", std::span<char>(record.data(), 5), {}));
  EXPECT_EQ(record, "1.5x \0"s);
  EXPECT_TRUE(StoreKindValue(field, "", std::span<char>(record.data(), 5), {}));
  EXPECT_EQ(record, "     \x01"s);
}

TEST(HexToBytes, DigitsInPairs) {
  std::string bytes;
  EXPECT_TRUE(HexToBytes("00ffA1", bytes));
  EXPECT_EQ(bytes, "\x00\xFF\xA1"s);
  EXPECT_TRUE(HexToBytes("", bytes));
  EXPECT_EQ(bytes, "");
  EXPECT_FALSE(HexToBytes("ABC", bytes));
  EXPECT_FALSE(HexToBytes("0G", bytes));
}

}  // namespace
}  // namespace typed
