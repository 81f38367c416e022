// Tables of dBASE IV, FoxPro 2 and Visual FoxPro created by the library:
// their headers and memo files by the published layouts, their memos read
// back, and the types each kind takes.
#include "typed/kinds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tablelib/dbf_format.h"
#include "platform/tablelib/field_rules.h"
#include "test_tables.h"

namespace tablelib {
namespace {

using testing::ReadBytes;
using Bytes = std::vector<std::uint8_t>;

class KindsTest : public testing::TableTest {
 protected:
  // A new table of kind with fields (nullable: a trailing '?' on the type).
  int Create(const std::string& name, int kind, const std::vector<testing::FieldSpec>& fields) {
    int error = 0;
    int handle = 0;
    DbOpen(handle, error, Path(name), kind, CreateReplacingExisting);
    EXPECT_EQ(error, Ok);
    for (const testing::FieldSpec& f : fields) {
      const std::string type(f.type);
      DbAddField(handle, error, 0, f.name, type.substr(0, 1), f.width, f.decimals);
      EXPECT_EQ(error, Ok) << f.name;
      if (type.size() > 1) DbSetNullable(handle, error);
      EXPECT_EQ(error, Ok) << f.name;
    }
    DbEndStructure(handle, error);
    EXPECT_EQ(error, Ok);
    return handle;
  }
};

TEST_F(KindsTest, HeadersAndMemoFilesOfEachKind) {
  const struct {
    int kind;
    bool memo;
    std::uint8_t version;
    const char* memo_file;  // "" for none
    int header_length;
  } cases[] = {
      {TableKindDbase4, false, 0x03, "", 32 + 64 + 1},
      {TableKindDbase4, true, 0x8B, "t.dbt", 32 + 64 + 1},
      {TableKindFoxPro, false, 0xF5, "", 32 + 64 + 1},
      {TableKindFoxPro, true, 0xF5, "t.fpt", 32 + 64 + 1},
      {TableKindVisualFoxPro, false, 0x30, "", 32 + 64 + 1 + 263},
      {TableKindVisualFoxPro, true, 0x30, "t.fpt", 32 + 64 + 1 + 263},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    SCOPED_TRACE(c.memo);
    std::filesystem::remove_all(Path("t.dbt"));
    std::filesystem::remove_all(Path("t.fpt"));
    const int handle =
        Create("t.dbf", c.kind, {{"NAME", "C", 5, 0}, {"NOTE", c.memo ? "M" : "F", 10, 2}});
    int error = 0;
    DbClose(handle, error, CloseWrite);
    const Bytes table = ReadBytes(Path("t.dbf"));
    ASSERT_GE(table.size(), 33u);
    EXPECT_EQ(table[0], c.version);
    EXPECT_EQ(static_cast<int>(dbf::Get16(&table[8])), c.header_length);
    EXPECT_EQ(table[32 + 64], dbf::HeaderTerminator);
    EXPECT_EQ(table[32 + 32 + 11], c.memo ? 'M' : 'F');
    const bool visual_fox = c.kind == TableKindVisualFoxPro;
    EXPECT_EQ(table[32 + 32 + 16], c.memo ? (visual_fox ? 4 : 10) : 10);
    if (visual_fox) {
      EXPECT_EQ(table[28], c.memo ? 0x02 : 0x00) << "the memo file's flag";
      EXPECT_EQ(dbf::Get32(&table[32 + 32 + 12]), 6u) << "the field's place in a record";
    }
    EXPECT_EQ(std::filesystem::exists(Path("t.dbt")), std::string(c.memo_file) == "t.dbt");
    EXPECT_EQ(std::filesystem::exists(Path("t.fpt")), std::string(c.memo_file) == "t.fpt");
    if (!c.memo) continue;
    const Bytes memo = ReadBytes(Path(c.memo_file));
    ASSERT_EQ(memo.size(), 512u);
    if (c.kind == TableKindDbase4) {
      EXPECT_EQ(dbf::Get32(memo.data()), 1u);
      EXPECT_EQ(dbf::Get16(&memo[20]), 512u) << "the block size";
      EXPECT_EQ(memo[16], 0) << "no dBASE III version byte";
    } else {
      EXPECT_EQ(dbf::Get32Big(memo.data()), 8u);
      EXPECT_EQ(memo[6] << 8 | memo[7], 64) << "the block size, big-endian";
    }
  }
}

// Memos of each kind, short, long and empty, read back after the close and
// appended to after a reopen; in Visual FoxPro the references are 4 bytes.
TEST_F(KindsTest, MemosOfEachKindReadBack) {
  const std::string texts[] = {"first", "", std::string(700, 'x'), "last"};
  for (int kind : {TableKindDbase4, TableKindFoxPro, TableKindVisualFoxPro}) {
    SCOPED_TRACE(kind);
    std::string name = "m";
    name += std::to_string(kind);
    name += ".dbf";
    int handle = Create(name, kind, {{"NAME", "C", 4, 0}, {"NOTES", "M", 10, 0}});
    int error = 0;
    int record_length = 0;
    int offset = 0;
    DbFieldPlace(handle, error, 2, offset, record_length);
    const std::size_t length = static_cast<std::size_t>(offset + record_length);
    for (const std::string& text : texts) {
      std::string buffer(length, ' ');
      if (kind == TableKindVisualFoxPro) buffer.replace(5, 4, 4, '\0');
      if (text.size() > 600) {
        DbBeginMemo(handle, error, 0, "NOTES", buffer);
        DbAppendMemo(handle, error, text.substr(0, 300));
        DbAppendMemo(handle, error, text.substr(300));
        DbEndMemo(handle, error, buffer);
      } else {
        DbPutMemo(handle, error, 0, "NOTES", text, buffer);
      }
      EXPECT_EQ(error, Ok);
      DbWriteRecord(handle, error, 0, buffer);
      EXPECT_EQ(error, Ok);
    }
    DbClose(handle, error, CloseWrite);
    EXPECT_EQ(error, Ok);
    handle = Open(name, OpenExisting, error);
    ASSERT_EQ(error, Ok) << DbLastReason();
    std::string buffer;
    std::string text;
    for (int r = 0; r < 4; ++r) {
      DbReadRecord(handle, error, r + 1, buffer);
      DbFieldText(handle, error, 2, buffer, text);
      EXPECT_EQ(error, Ok) << DbLastReason();
      EXPECT_EQ(text, texts[r]);
    }
    if (kind == TableKindVisualFoxPro) {
      DbReadRecord(handle, error, 2, buffer);
      EXPECT_EQ(buffer.substr(5), std::string(4, '\0')) << "no memo: block 0";
    }
    DbPutMemo(handle, error, 2, "", "more", buffer);
    EXPECT_EQ(error, Ok);
    DbWriteRecord(handle, error, 0, buffer);
    Close(handle, error);
    handle = Open(name, OpenExisting, error);
    DbReadRecord(handle, error, 5, buffer);
    DbFieldText(handle, error, 2, buffer, text);
    EXPECT_EQ(text, "more");
    Close(handle, error);
  }
}

// A Visual FoxPro record begins with zeros in its binary fields and
// _NullFlags, V of length 0; the bits are numbered in field order (a V's
// length bit before its own NULL bit), as the reader numbers them.
TEST_F(KindsTest, VisualFoxProBlankRecordAndNullBits) {
  const int handle =
      Create("v.dbf", TableKindVisualFoxPro,
             {{"NAME", "C?", 3, 0}, {"QTY", "I", 4, 0}, {"TEXT", "V", 5, 0}, {"WHEN", "T?", 8, 0}});
  int error = 0;
  std::span<char> record;
  DbBuildRecord(handle, error, record);
  ASSERT_EQ(error, Ok);
  std::string blank(4, ' ');
  blank.append(4 + 5 + 8, '\0');
  blank += '\x02';
  EXPECT_EQ(std::string(record.data(), record.size()), blank);
  const struct {
    int field;
    int null_byte, null_mask, length_byte, length_mask;
  } bits[] = {{1, 21, 1, -1, -1}, {2, -1, -1, -1, -1}, {3, -1, -1, 21, 2}, {4, 21, 4, -1, -1}};
  for (const auto& b : bits) {
    int null_byte = 0, null_mask = 0, length_byte = 0, length_mask = 0;
    DbFieldNullBits(handle, error, b.field, null_byte, null_mask, length_byte, length_mask);
    EXPECT_EQ(error, Ok);
    EXPECT_EQ(null_byte, b.null_byte) << b.field;
    EXPECT_EQ(null_mask, b.null_mask) << b.field;
    EXPECT_EQ(length_byte, b.length_byte) << b.field;
    EXPECT_EQ(length_mask, b.length_mask) << b.field;
  }
  DbAppendBuilt(handle, error);
  DbClose(handle, error, CloseWrite);
  const Bytes table = ReadBytes(Path("v.dbf"));
  EXPECT_EQ(table[0], 0x32) << "Visual FoxPro with a V field, by the published layout";
  const int nulls = 32 + 4 * 32;
  EXPECT_EQ(std::string(table.begin() + nulls, table.begin() + nulls + 10), "_NullFlags");
  EXPECT_EQ(table[nulls + 11], '0');
  EXPECT_EQ(table[nulls + 16], 1);
  EXPECT_EQ(table[nulls + 18], 0x05) << "hidden and binary";
  EXPECT_EQ(table[32 + 18], 0x02) << "NAME may be NULL";
}

TEST_F(KindsTest, EachKindTakesItsOwnTypes) {
  const struct {
    int kind;
    const char* type;
    int width;
    int decimals;
    bool nullable;
    int error;
    const char* words;
  } cases[] = {
      {TableKindDbase3, "F", 10, 2, false, InvalidFieldType, "type F is none of C, N, L, D and M"},
      {TableKindDbase4, "F", 10, 2, false, Ok, ""},
      {TableKindDbase4, "F", 21, 0, false, InvalidFieldWidth, "F width 21 is above 20"},
      {TableKindDbase4, "I", 4, 0, false, InvalidFieldType,
       "type I is none of C, N, F, L, D and M, the types of dBASE IV tables"},
      {TableKindFoxPro, "G", 4, 0, false, Ok, ""},
      {TableKindFoxPro, "N", 21, 0, false, InvalidFieldWidth, "N width 21 is above 20"},
      {TableKindFoxPro, "C", 5, 0, true, InvalidFieldType,
       "a field of a FoxPro 2 table cannot be NULL: only Visual FoxPro tables have nullable "
       "fields"},
      {TableKindVisualFoxPro, "I", 2, 0, false, InvalidFieldWidth, "I width 2 is not 4"},
      {TableKindVisualFoxPro, "B", 8, 19, false, InvalidDecimals,
       "B width 8 cannot hold 19 decimals"},
      {TableKindVisualFoxPro, "V", 255, 0, false, InvalidFieldWidth, "V width 255 is above 254"},
      {TableKindVisualFoxPro, "Q", 10, 0, true, Ok, ""},
      {TableKindVisualFoxPro, "P", 10, 0, false, InvalidFieldType,
       "type P is none of C, N, F, L, D, M, G, W, I, B, Y, T, V and Q, the types of Visual "
       "FoxPro tables"},
  };
  for (const auto& c : cases) {
    const FieldCheck check = CheckNewField(c.kind, "X", c.type, c.width, c.decimals, c.nullable);
    EXPECT_EQ(check.error, c.error) << c.kind << c.type;
    EXPECT_EQ(check.words, c.words) << c.kind << c.type;
  }
  EXPECT_EQ(CheckNewField(TableKindVisualFoxPro, "X", "M", 10, 0).width, 4);
  EXPECT_EQ(CheckNewField(TableKindFoxPro, "X", "G", 4, 0).width, 10);
  // A kind the library does not write is refused at the open.
  int handle = 0;
  int error = 0;
  int kind = TableKindDbase7;
  DbOpen(handle, error, Path("x.dbf"), kind, CreateReplacingExisting);
  EXPECT_EQ(error, InvalidFieldType);
}

}  // namespace
}  // namespace tablelib

namespace tablelib {
namespace {

// The text DbFieldText gives each Visual FoxPro type converts back, by
// typed::StoreKindValue, to bytes that give the same text: the import reads
// what the export writes.
TEST_F(KindsTest, TheTextOfEachTypeStoresBackToItself) {
  const testing::FieldSpec fields[] = {{"I", "I", 4, 0},  {"B", "B", 8, 2},  {"Y", "Y", 8, 0},
                                       {"T", "T?", 8, 0}, {"V", "V?", 6, 0}, {"Q", "Q", 4, 0},
                                       {"N", "N?", 6, 2}};
  const std::vector<std::vector<std::string>> rows = {
      {"-2147483648", "12.5", "-3.2500", "2024-02-29 23:59:59", "abc", "DEAD", "-1.25"},
      {"2147483647", "-1e+300", "922337203685477.5807", "", "", "", ""},
      {"0", "5e-324", "0.0001", "0001-01-01 00:00:00", "abcdef", "00FF10AB", "999.99"},
  };
  const int handle = Create("t.dbf", TableKindVisualFoxPro,
                            std::vector<testing::FieldSpec>(std::begin(fields), std::end(fields)));
  int error = 0;
  for (const std::vector<std::string>& row : rows) {
    std::span<char> record;
    DbBuildRecord(handle, error, record);
    ASSERT_EQ(error, Ok);
    for (int f = 1; f <= 7; ++f) {
      int offset = 0, width = 0, null_byte = 0, null_mask = 0, length_byte = 0, length_mask = 0;
      DbFieldPlace(handle, error, f, offset, width);
      DbFieldNullBits(handle, error, f, null_byte, null_mask, length_byte, length_mask);
      typed::KindField field;
      field.type = fields[f - 1].type[0];
      field.decimals = static_cast<std::uint8_t>(fields[f - 1].decimals);
      if (null_byte >= 0) {
        field.null_at = null_byte - offset;
        field.null_mask = static_cast<std::uint8_t>(null_mask);
      }
      if (length_byte >= 0) {
        field.length_at = length_byte - offset;
        field.length_mask = static_cast<std::uint8_t>(length_mask);
      }
      EXPECT_TRUE(typed::StoreKindValue(
          field, row[f - 1],
          record.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(width)), {}))
          << row[f - 1];
    }
    DbAppendBuilt(handle, error);
  }
  DbClose(handle, error, CloseWrite);
  ASSERT_EQ(error, Ok);
  const int reopened = Open("t.dbf", OpenExisting, error);
  ASSERT_EQ(error, Ok);
  std::string buffer;
  std::string text;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    DbReadRecord(reopened, error, static_cast<std::int64_t>(r) + 1, buffer);
    for (int f = 1; f <= 7; ++f) {
      DbFieldText(reopened, error, f, buffer, text);
      // N gives its bytes as stored, right-aligned.
      if (f == 7) text.erase(0, text.find_first_not_of(' '));
      EXPECT_EQ(text, rows[r][static_cast<std::size_t>(f) - 1])
          << "record " << r + 1 << " field " << f;
    }
  }
}

}  // namespace
}  // namespace tablelib
