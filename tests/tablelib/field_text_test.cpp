// The text of each field type in each version that stores it, from tables
// built byte by byte from the published layouts; the published values of
// other readers' dBASE 7 test tables among them.
#include <cstring>

#include "platform/tablelib/dbf_format.h"
#include "test_tables.h"

namespace tablelib::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Hex(const char* digits) {
  Bytes bytes;
  for (const char* at = digits; at[0] != '\0' && at[1] != '\0'; at += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(at, 2), nullptr, 16)));
  return bytes;
}

Bytes Text(const char* text) { return Bytes(text, text + std::strlen(text)); }

// A table of one field and one record holding value; dBASE 7 (version 4)
// with its 68-byte header and 48-byte descriptors.
Bytes OneFieldTable(std::uint8_t version, char type, const Bytes& value) {
  const bool dbase7 = version == 0x04 || version == 0x8C;
  const int head = dbase7 ? 68 : 32;
  const int descriptor = dbase7 ? 48 : 32;
  Bytes bytes(static_cast<std::size_t>(head + descriptor), 0);
  bytes[0] = version;
  bytes[4] = 1;
  std::memcpy(&bytes[static_cast<std::size_t>(head)], "VALUE", 5);
  bytes[static_cast<std::size_t>(head + (dbase7 ? 32 : 11))] = static_cast<std::uint8_t>(type);
  bytes[static_cast<std::size_t>(head + (dbase7 ? 33 : 16))] =
      static_cast<std::uint8_t>(value.size());
  bytes.push_back(0x0D);
  if (version == 0x30) bytes.resize(bytes.size() + 263, 0);  // Visual FoxPro's backlink
  dbf::Put16(&bytes[8], static_cast<std::uint32_t>(bytes.size()));
  dbf::Put16(&bytes[10], static_cast<std::uint32_t>(1 + value.size()));
  bytes.push_back(' ');
  bytes.insert(bytes.end(), value.begin(), value.end());
  bytes.push_back(0x1A);
  return bytes;
}

class FieldTextTest : public TableTest {};

TEST_F(FieldTextTest, EachTypeInEachVersionThatStoresIt) {
  const struct {
    const char* what;
    std::uint8_t version;
    char type;
    Bytes value;
    std::string text;
    int kind;
  } cases[] = {
      // dBASE 7's O: big-endian, the sign bit set for positive values, every
      // bit inverted for negative ones. dBaseVII_double.dbf's record 1 is -199.99.
      {"dBASE 7 O, the published -199.99", 0x04, 'O', Hex("3f970051eb851eb7"), "-199.99", 7},
      {"dBASE 7 O 12.5", 0x8C, 'O', Hex("c029000000000000"), "12.5", 7},
      {"dBASE 7 O 0", 0x04, 'O', Hex("8000000000000000"), "0", 7},
      {"dBASE 7 O -0.1", 0x04, 'O', Hex("4046666666666665"), "-0.1", 7},
      {"dBASE 7 O no value", 0x04, 'O', Bytes(8, 0), "", 7},
      // dBASE 7's @: a big-endian double of milliseconds, 0001-01-01 at
      // 86,400,000. The published dBaseVII_ts.dbf and dBaseVII.dbf values.
      {"dBASE 7 @, the published 1900-01-01", 0x04, '@', Hex("42cb4062aa880000"),
       "1900-01-01 00:00:00", 7},
      {"dBASE 7 @, the published 2020-02-20 20:20:20", 0x04, '@', Hex("42ccf9bdcaa9d000"),
       "2020-02-20 20:20:20", 7},
      {"dBASE 7 @ day 1", 0x04, '@', Hex("4194997000000000"), "0001-01-01 00:00:00", 7},
      {"dBASE 7 @ no value", 0x04, '@', Bytes(8, 0), "", 7},
      {"dBASE 7 @ before day 1", 0x04, '@', Hex("3ff0000000000000"), "1", 7},
      {"dBASE 7 I", 0x04, 'I', Hex("7ffffffb"), "-5", 7},
      {"dBASE 7 +", 0x04, '+', Hex("80000001"), "1", 7},
      // Harbour's and Visual FoxPro's layouts under 0x03: little-endian.
      {"dBASE III I", 0x03, 'I', Hex("fbffffff"), "-5", 3},
      {"dBASE III +", 0x03, '+', Hex("07000000"), "7", 3},
      {"dBASE III I of 1 byte", 0x03, 'I', Hex("ff"), "-1", 3},
      {"dBASE III I of 2 bytes", 0x03, 'I', Hex("3412"), "4660", 3},
      {"dBASE III I of 3 bytes", 0x03, 'I', Hex("feffff"), "-2", 3},
      {"dBASE III I of 8 bytes", 0x03, 'I', Hex("0000000000000080"), "-9223372036854775808", 3},
      {"dBASE III @", 0x03, '@', Hex("d28a2500806def04"), "2024-02-29 23:00:00", 3},
      {"dBASE III T", 0x83, 'T', Hex("d28a250000000000"), "2024-02-29 00:00:00", 3},
      {"dBASE III Y", 0x03, 'Y', Hex("f880ffffffffffff"), "-3.2520", 3},
      {"dBASE III Q", 0x03, 'Q', Hex("dead"), "DEAD", 3},
      {"dBASE III F", 0x03, 'F', Text("  1.25"), "  1.25", 3},
      // Types another version lists, in a version that does not.
      {"Visual FoxPro O", 0x30, 'O', Hex("0000000000002940"), "12.5", 13},
      {"FoxPro 2 ^", 0xF5, '^', Hex("2a00000000000000"), "42", 12},
      {"FoxBASE I", 0xFB, 'I', Hex("2a000000"), "42", 11},
      // Letters no layout describes: the bytes as stored.
      {"dBASE III 7", 0x03, '7', Bytes{'a', 'b', 0, ' '}, std::string("ab\0 ", 4), 3},
      {"FoxPro 2 ?", 0xF5, '?', Text("xyz"), "xyz", 12},
  };
  for (const auto& c : cases) {
    WriteBytes(dir_ / "t.dbf", OneFieldTable(c.version, c.type, c.value));
    int error = 0;
    const int handle = Open("t.dbf", OpenExisting, error);
    ASSERT_EQ(error, Ok) << c.what << ": " << DbLastReason();
    int kind = 0, memo = 0, fields = 0, length = 0;
    std::int64_t count = 0;
    std::string date, record, text;
    DbInfo(handle, error, kind, memo, count, fields, length, date);
    EXPECT_EQ(kind, c.kind) << c.what;
    DbReadRecord(handle, error, 1, record);
    ASSERT_EQ(error, Ok) << c.what;
    DbFieldText(handle, error, 1, record, text);
    EXPECT_EQ(error, Ok) << c.what;
    EXPECT_EQ(text, c.text) << c.what;
    Close(handle, error);
  }
}

// A binary memo type as wide as a memo reference (4 or 10 bytes) refers to
// the memo file; of another width its bytes are stored in the record.
TEST_F(FieldTextTest, BinaryTypesOfOtherWidthsAreStoredInTheRecord) {
  std::string wide;
  for (int i = 0; i < 64; ++i) wide += "AB";
  const struct {
    std::uint8_t version;
    char type;
    Bytes value;
    std::string text;
  } cases[] = {
      {0x30, 'W', Bytes(64, 0xAB), wide},
      {0x30, 'W', Hex("07000000"), "7"},  // no memo file: the block number
      {0xF5, 'G', Hex("0102"), "0102"},
      {0x04, 'B', Hex("ff00ff"), "FF00FF"},
      {0x8B, 'B', Text("         3"), "         3"},
  };
  for (const auto& c : cases) {
    WriteBytes(dir_ / "w.dbf", OneFieldTable(c.version, c.type, c.value));
    int error = 0;
    const int handle = Open("w.dbf", OpenExisting, error);
    ASSERT_EQ(error, Ok) << c.type << ": " << DbLastReason();
    std::string record, text;
    DbReadRecord(handle, error, 1, record);
    DbFieldText(handle, error, 1, record, text);
    EXPECT_EQ(error, Ok) << c.type;
    EXPECT_EQ(text, c.text) << c.type << " " << c.value.size();
    Close(handle, error);
  }
}

}  // namespace
}  // namespace tablelib::testing
