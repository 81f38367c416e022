// Files that are not dBASE tables, or are damaged ones: one byte of a good
// table broken, or the file cut short. None may crash or read past the file.
#include <sys/stat.h>

#include <cstring>
#include <functional>

#include "platform/tablelib/dbf_format.h"
#include "test_tables.h"

namespace tablelib::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Header 97 bytes (two descriptors), records of 19 bytes, 136 bytes in all.
class DamagedTable : public TableTest {
 protected:
  // The tests break this table at fixed offsets, so its shape must stay as built here: header
  // length at byte 8, record length at byte 10, descriptors at 32 and 64, terminator at 96,
  // records at 97 and 116. In a descriptor the type is byte 11 and the width byte 16.
  void SetUp() override {
    TableTest::SetUp();
    MakeTable("good", {{"NAME", "C", 10, 0}, {"AMT", "N", 8, 2}},
              {" SMITH        12.50", "*JONES         1.00"});
    good_ = ReadBytes(dir_ / "good.dbf");
    ASSERT_EQ(good_.size(), 136u);
  }

  // Replaces bad.dbf with the bytes and gives the error of opening it. The kind asked for is dBASE
  // III whatever the version byte says; other versions are still expected to open, so the file's
  // own byte must decide.
  int OpenBytes(const Bytes& bytes, int& handle) {
    WriteBytes(dir_ / "bad.dbf", bytes);
    int error = 0;
    int kind = TableKindDbase3;
    DbOpen(handle, error, Path("bad.dbf"), kind, OpenExisting);
    if (error == Ok) open_handles_.push_back(handle);
    return error;
  }

  int ReadRecord(int handle, std::int64_t number) {
    int error = 0;
    std::string buffer;
    DbReadRecord(handle, error, number, buffer);
    return error;
  }

  Bytes good_;
};

// Changes of one header byte or 16-bit number.
std::function<void(Bytes&)> set(int at, std::uint8_t value) {
  return [=](Bytes& b) { b[at] = value; };
}
std::function<void(Bytes&)> set16(int at, std::uint32_t value) {
  return [=](Bytes& b) { dbf::Put16(&b[at], value); };
}

// The lengths must agree with each other and with the file. Record length 18 is refused because 1
// + 10 + 8 is 19, and a width of 11 because it needs 1 + 11 + 8 = 20. Header length 96 passes, as
// 32 + 2 x 32 leaves no byte for a terminator, while 200 lies beyond the 136 bytes of the file. A
// blank at byte 96 begins a third descriptor, for which the header has no room.
TEST_F(DamagedTable, HeaderRules) {
  const struct {
    const char* what;
    std::function<void(Bytes&)> change;
    int expected;
  } cases[] = {
      {"version 0", set(0, 0x00), NotDbaseFile},
      {"version 1", set(0, 0x01), NotDbaseFile},
      {"version 5", set(0, 0x05), NotDbaseFile},
      {"version 0xE5", set(0, 0xE5), NotDbaseFile},
      {"version 0x8C: no 48-byte descriptors", set(0, 0x8C), NotDbaseFile},
      // The same layout under the versions that are only read.
      {"version 4", set(0, 0x04), Ok},
      {"version 0x30", set(0, 0x30), Ok},
      {"version 0x43", set(0, 0x43), Ok},
      {"version 0x8B", set(0, 0x8B), Ok},
      {"version 0xF5", set(0, 0xF5), Ok},
      {"version 0xFB", set(0, 0xFB), Ok},
      {"version 0x31", set(0, 0x31), Ok},
      {"version 0x32", set(0, 0x32), Ok},
      {"version 0x7B", set(0, 0x7B), Ok},
      {"version 0x63", set(0, 0x63), Ok},
      {"version 0xCB", set(0, 0xCB), Ok},
      {"version 0x83", set(0, 0x83), Ok},
      {"version 0x13", set(0, 0x13), Ok},
      {"version 0x93", set(0, 0x93), Ok},
      {"header length 0", set16(8, 0), NotDbaseFile},
      {"header length 32", set16(8, 32), NotDbaseFile},
      {"header length 33", set16(8, 33), NotDbaseFile},
      // Descriptors that fill the header need no terminator.
      {"header length 96: no terminator", set16(8, 96), Ok},
      {"header length 98", set16(8, 98), Ok},
      {"header length past the file", set16(8, 200), NotDbaseFile},
      {"header length 4131", set16(8, 4131), NotDbaseFile},
      {"header length 65535", set16(8, 65535), NotDbaseFile},
      {"record length 0", set16(10, 0), NotDbaseFile},
      {"record length 18", set16(10, 18), NotDbaseFile},
      // Bytes after the fields belong to none (other readers skip them).
      {"record length 20", set16(10, 20), Ok},
      {"record length 4097", set16(10, 4097), Ok},
      {"width 11 against record length", set(32 + 16, 11), NotDbaseFile},
      // A letter no layout describes is read as its stored bytes.
      {"type X", set(64 + 11, 'X'), Ok},
      {"type F", set(64 + 11, 'F'), Ok},
      {"type c", set(32 + 11, 'c'), Ok},
      {"type NUL", set(32 + 11, 0), NotDbaseFile},
      {"type blank", set(32 + 11, ' '), NotDbaseFile},
      {"type 0x80", set(32 + 11, 0x80), NotDbaseFile},
      {"type D", set(64 + 11, 'D'), Ok},
      {"terminator missing", set(96, ' '), NotDbaseFile},
      {"name bytes", set(32, 0xFF), Ok},
      {"record count huge", [](Bytes& b) { dbf::Put32(&b[4], 0xFFFFFFFF); }, Ok},
  };
  for (const auto& c : cases) {
    Bytes bytes = good_;
    c.change(bytes);
    int handle = 0;
    EXPECT_EQ(OpenBytes(bytes, handle), c.expected) << c.what;
    if (c.expected != Ok) {
      // A refusal must leave the handle 0, as the caller set it.
      EXPECT_EQ(handle, 0) << c.what;
    } else {
      int error = 0;
      Close(handle, error);
    }
  }
}

// What other readers take in every version but dBASE II, and what they do
// not: dBASE III (0x03) as the versions written elsewhere.
TEST_F(DamagedTable, QuirksOfTheVersionsOtherReadersTake) {
  for (const std::uint8_t version : {0x03, 0x04}) {
    auto with = [version](std::vector<std::function<void(Bytes&)>> changes) {
      return [=](Bytes& b) {
        // The version goes in before the changes, so that a change may replace it: the integer
        // case sets byte 0 to 0x30 and then tests the same version in both rounds.
        b[0] = version;
        for (const auto& change : changes) change(b);
      };
    };
    const struct {
      const char* what;
      std::function<void(Bytes&)> change;
      int expected;
      const char* reason;
    } cases[] = {
        {"as written", with({}), Ok, ""},
        {"terminator 0x0A", with({set(96, 0x0A)}), Ok, ""},
        {"terminator 0x00", with({set(96, 0x00)}), Ok, ""},
        {"terminator missing, header ends with the descriptors", with({set16(8, 96)}), Ok, ""},
        {"header longer than the descriptors", with({set16(8, 98)}), Ok, ""},
        {"record longer than the fields", with({set16(10, 20)}), Ok, ""},
        {"bytes after a name's NUL", with({set(32 + 5, 'x'), set(32 + 9, 0xFF)}), Ok, ""},
        {"record shorter than the fields", with({set16(10, 18)}), NotDbaseFile,
         "the record length at byte 10 is 18, but one plus the field widths is 19"},
        {"header cuts a descriptor", with({set16(8, 80)}), NotDbaseFile,
         "field descriptor 2 at byte 64 runs past the header length 80: the header holds fewer "
         "fields than its descriptors"},
        {"type X", with({set(64 + 11, 'X')}), Ok, ""},
        {"type F", with({set(64 + 11, 'F')}), Ok, ""},
        {"type byte NUL", with({set(64 + 11, 0)}), NotDbaseFile,
         "field 2 at byte 64 has the type byte 0x00 (byte 75), not a letter"},
        {"integer of width 3", with({set(0, 0x30), set(64 + 11, 'I'), set(64 + 16, 3)}),
         NotDbaseFile, "field 2 at byte 64: a field of type 'I' cannot be 3 bytes wide (byte 80)"},
        {"header length past the file", with({set16(8, 200)}), NotDbaseFile,
         "the header length at byte 8 is 200, beyond the end of the file"},
    };
    for (const auto& c : cases) {
      Bytes bytes = good_;
      c.change(bytes);
      int handle = 0;
      EXPECT_EQ(OpenBytes(bytes, handle), c.expected) << c.what;
      if (c.expected != Ok) {
        // The comparison stops at the length of the expected text, so the library may say more
        // after it.
        EXPECT_EQ(DbLastReason().substr(0, std::string(c.reason).size()), c.reason) << c.what;
        continue;
      }
      int error = 0, kind = 0, memo = 0, fields = 0, length = 0;
      std::int64_t count = 0;
      std::string date, name, type;
      DbInfo(handle, error, kind, memo, count, fields, length, date);
      EXPECT_EQ(kind, bytes[0] == 0x30   ? TableKindVisualFoxPro
                      : bytes[0] == 0x03 ? TableKindDbase3
                                         : TableKindDbase4)
          << c.what;
      EXPECT_EQ(fields, 2) << c.what;
      // The length given is the header's, not the sum of the fields: 20 in the case of the longer
      // record, where 1 + 10 + 8 is 19.
      EXPECT_EQ(length, dbf::Get16(&bytes[10])) << c.what;
      int number = 1, width = 0, decimals = 0;
      DbFieldInfo(handle, error, number, name, type, width, decimals);
      // NAME fills bytes 32 to 35 and a NUL follows at 36, so the bytes that one case puts at 37
      // and 41 must not show.
      EXPECT_EQ(name, "NAME") << c.what;
      Close(handle, error);
    }
  }
}

// Compares whole texts, with the byte positions in them: 75 is 64 + 11, the type byte of field 2.
// The blank at byte 96 ends no list, so it is reported as the start of descriptor 3, which would
// run to byte 128 in a header of 97.
TEST_F(DamagedTable, RefusalsSayWhichByteAndRule) {
  const struct {
    std::function<void(Bytes&)> change;
    const char* reason;
  } cases[] = {
      {[](Bytes& b) { b[0] = 0x05; },
       "the version byte (byte 0) is 0x05, not one of a dBASE-family table"},
      {[](Bytes& b) { b[64 + 11] = 0x01; },
       "field 2 at byte 64 has the type byte 0x01 (byte 75), not a letter"},
      {[](Bytes& b) { b[96] = ' '; },
       "field descriptor 3 at byte 96 runs past the header length 97: the header holds fewer "
       "fields than its descriptors"},
      {[](Bytes& b) { dbf::Put16(&b[10], 18); },
       "the record length at byte 10 is 18, but one plus the field widths is 19"},
      {[](Bytes& b) { dbf::Put16(&b[8], 32); },
       "the header length at byte 8 is 32, not above the 32 bytes of a dBASE III header"},
  };
  for (const auto& c : cases) {
    Bytes bytes = good_;
    c.change(bytes);
    int handle = 0;
    EXPECT_EQ(OpenBytes(bytes, handle), NotDbaseFile) << c.reason;
    EXPECT_EQ(DbLastReason(), c.reason);
  }
  // A successful open must clear the reason that the last refusal left.
  int handle = 0;
  EXPECT_EQ(OpenBytes(good_, handle), Ok);
  EXPECT_EQ(DbLastReason(), "");
}

TEST_F(DamagedTable, TheMostFieldsTheLibraryWritesReadBack) {
  std::vector<FieldSpec> fields;
  std::vector<std::string> names;
  // The names are complete before a c_str() is taken: a push_back can move the strings and leave a
  // pointer taken earlier dangling.
  for (int i = 1; i <= MaxCreatedFields; ++i) names.push_back(FieldName(i));
  for (const std::string& name : names) fields.push_back({name.c_str(), "C", 1, 0});
  MakeTable("wide", fields, {});
  Bytes bytes = ReadBytes(dir_ / "wide.dbf");
  // Header, descriptors, terminator and end-of-file byte make 32802. The header length, 32801, is
  // more than a signed 16-bit number holds, so it must be read as unsigned.
  ASSERT_EQ(bytes.size(), 32u + 1024 * 32 + 1 + 1);
  int handle = 0;
  EXPECT_EQ(OpenBytes(bytes, handle), Ok) << "1024 fields";
}

// A table of the given version byte with one record: fields of type C,
// each (width byte, decimals byte), their record bytes a letter each.
Bytes TableOf(std::uint8_t version, const std::vector<std::pair<int, int>>& fields,
              int record_length) {
  Bytes bytes(32, 0);
  bytes[0] = version;
  bytes[4] = 1;
  int i = 0;
  for (const auto& [width, decimals] : fields) {
    Bytes descriptor(32, 0);
    const std::string name = FieldName(++i);
    std::memcpy(descriptor.data(), name.data(), name.size());
    descriptor[11] = 'C';
    descriptor[16] = static_cast<std::uint8_t>(width);
    descriptor[17] = static_cast<std::uint8_t>(decimals);
    bytes.insert(bytes.end(), descriptor.begin(), descriptor.end());
  }
  bytes.push_back(0x0D);
  // Taken now because the vector holds just the header: three fields give 32 + 96 + 1 = 129. Once
  // the record is added the size would be wrong.
  dbf::Put16(&bytes[8], static_cast<std::uint32_t>(bytes.size()));
  // The caller's number, not the sum of the widths, so that a test can make the two disagree.
  dbf::Put16(&bytes[10], static_cast<std::uint32_t>(record_length));
  bytes.push_back(' ');
  for (int b = 1; b < record_length; ++b) bytes.push_back(static_cast<std::uint8_t>('a' + b % 26));
  bytes.push_back(0x1A);
  return bytes;
}

// GIS tables of dBASE III hold more than 128 fields in headers above 4,130
// bytes; every peer reads them.
TEST_F(DamagedTable, MoreThan128Fields) {
  // 128 fields make a header of 32 + 128 x 32 + 1 = 4129 bytes and 129 one of 4161, so the step
  // over the old limits is tested at its edge. With fields one byte wide and the deletion flag,
  // the record length is count + 1.
  for (const int count : {128, 129, 168, 1024}) {
    const Bytes bytes = TableOf(0x03, std::vector<std::pair<int, int>>(count, {1, 0}), count + 1);
    int handle = 0;
    ASSERT_EQ(OpenBytes(bytes, handle), Ok) << count << ": " << DbLastReason();
    int error = 0, kind = 0, memo = 0, fields = 0, length = 0;
    std::int64_t records = 0;
    std::string date, buffer;
    DbInfo(handle, error, kind, memo, records, fields, length, date);
    EXPECT_EQ(fields, count);
    DbReadRecord(handle, error, 1, buffer);
    EXPECT_EQ(error, Ok) << count;
    EXPECT_EQ(buffer.size(), static_cast<std::size_t>(count + 1));
    Close(handle, error);
  }
}

// C fields wider than 255 bytes: the decimals byte is the width's high byte
// in dBASE III (Clipper, Harbour), FoxPro and Visual FoxPro tables, unless
// the record cannot hold the wide widths.
TEST_F(DamagedTable, WideCharacterFields) {
  // The wide width is 44 + 1 x 256 = 300, and a record of 1 + 10 + 300 + 194 = 505 bytes has room
  // for it. One of 249 bytes has not, so the two bytes are read plainly as width 44 and decimals
  // 1. dBASE IV is read plainly even at 505; the 256 bytes left over belong to no field.
  const struct {
    const char* what;
    std::uint8_t version;
    int record_length;
    int note_width;  // field 2, stored as width byte 44 and decimals byte 1
    int note_decimals;
  } cases[] = {
      {"FoxPro 2", 0xF5, 1 + 10 + 300 + 194, 300, 0},
      {"Visual FoxPro", 0x30, 1 + 10 + 300 + 194, 300, 0},
      {"dBASE III by Clipper", 0x03, 1 + 10 + 300 + 194, 300, 0},
      {"dBASE III, a record too short for the wide width", 0x03, 1 + 10 + 44 + 194, 44, 1},
      {"dBASE IV", 0x04, 1 + 10 + 300 + 194, 44, 1},
  };
  for (const auto& c : cases) {
    const Bytes bytes = TableOf(c.version, {{10, 0}, {44, 1}, {194, 0}}, c.record_length);
    int handle = 0;
    ASSERT_EQ(OpenBytes(bytes, handle), Ok) << c.what << ": " << DbLastReason();
    int error = 0, number = 2, width = 0, decimals = 0, offset = 0;
    std::string name, type;
    DbFieldInfo(handle, error, number, name, type, width, decimals);
    EXPECT_EQ(width, c.note_width) << c.what;
    EXPECT_EQ(decimals, c.note_decimals) << c.what;
    // The place of field 3 shows that the width counts in the layout and is not merely reported:
    // 11 + 300 = 311, or 11 + 44 = 55.
    DbFieldPlace(handle, error, 3, offset, width);
    EXPECT_EQ(offset, 11 + c.note_width) << c.what;
    Close(handle, error);
  }
}

// Opening needs the whole header but no record: 96 bytes lack the terminator, 97 are enough. The
// header still counts two records, so a missing one shows when it is read. Record 1 is bytes 97 to
// 115 and record 2 bytes 116 to 134; a file one byte short of either end must refuse that record,
// not hand out part of it.
TEST_F(DamagedTable, CutShort) {
  const struct {
    std::size_t size;
    int open_error;
    int record1;
    int record2;
  } cases[] = {
      {0, NotDbaseFile, 0, 0},
      {1, NotDbaseFile, 0, 0},
      {31, NotDbaseFile, 0, 0},
      {32, NotDbaseFile, 0, 0},
      {64, NotDbaseFile, 0, 0},
      {96, NotDbaseFile, 0, 0},
      {97, Ok, PageAddressError, PageAddressError},
      {97 + 18, Ok, PageAddressError, PageAddressError},
      {97 + 19, Ok, Ok, PageAddressError},
      {97 + 37, Ok, Ok, PageAddressError},
      {97 + 38, Ok, Ok, Ok},  // no end-of-file byte
  };
  for (const auto& c : cases) {
    const Bytes bytes(good_.begin(), good_.begin() + static_cast<std::ptrdiff_t>(c.size));
    int handle = 0;
    ASSERT_EQ(OpenBytes(bytes, handle), c.open_error) << c.size;
    if (c.open_error != Ok) continue;
    EXPECT_EQ(ReadRecord(handle, 1), c.record1) << c.size;
    EXPECT_EQ(ReadRecord(handle, 2), c.record2) << c.size;
    // Read again in the other order: a failed read must leave nothing behind that a later one
    // takes for a record, nor spoil the good one.
    EXPECT_EQ(ReadRecord(handle, 2), c.record2) << c.size << " again";
    EXPECT_EQ(ReadRecord(handle, 1), c.record1) << c.size << " again";
  }
}

// Records 1 to the header's count are served, and only what the file holds.
TEST_F(DamagedTable, CountDisagreesWithFileSize) {
  // The file holds two records. With a count of 5, record 3 is counted but not in the file, while
  // record 6 is beyond the count, and the two get different numbers.
  const struct {
    std::uint32_t count;
    std::int64_t record;
    int expected;
  } cases[] = {
      {0, 1, InvalidRecordNumber},
      {1, 1, Ok},
      {1, 2, InvalidRecordNumber},
      {5, 2, Ok},
      {5, 3, PageAddressError},
      {5, 5, PageAddressError},
      {5, 6, InvalidRecordNumber},
      {0xFFFFFFFF, 3, PageAddressError},
      {0xFFFFFFFF, 0xFFFFFFFF, PageAddressError},
  };
  for (const auto& c : cases) {
    Bytes bytes = good_;
    dbf::Put32(&bytes[4], c.count);
    int handle = 0;
    ASSERT_EQ(OpenBytes(bytes, handle), Ok);
    // Record 0xFFFFFFFF begins at 97 + 4294967294 x 19 = 81604378683, which needs 64 bits. Cut to
    // 32 bits it would be 59, inside the file, and the read would succeed with the wrong bytes.
    EXPECT_EQ(ReadRecord(handle, c.record), c.expected) << c.count << " " << c.record;
  }
}

// Appending to a table whose header counts fewer records than the file holds
// writes after the counted ones.
TEST_F(DamagedTable, AppendAfterTheCountedRecords) {
  Bytes bytes = good_;
  dbf::Put32(&bytes[4], 1);
  int handle = 0;
  ASSERT_EQ(OpenBytes(bytes, handle), Ok);
  int error = 0;
  // Number 0 appends. With the count set to 1 the new record is number 2 and goes to byte 116,
  // over JONES, who is in the file but not counted.
  DbWriteRecord(handle, error, 0, " BROWN         3.00");
  EXPECT_EQ(error, Ok);
  std::string buffer;
  DbReadRecord(handle, error, 2, buffer);
  EXPECT_EQ(buffer, " BROWN         3.00");
  Close(handle, error);
  const Bytes after = ReadBytes(dir_ / "bad.dbf");
  EXPECT_EQ(dbf::Get32(&after[4]), 2u);
  // The file holds two records again, so the end-of-file byte is at 135, where the good table had
  // it.
  EXPECT_EQ(after[97 + 38], 0x1A);
}

// Opening a pipe for reading normally waits for a writer, and none comes here, so an open that
// simply waited would hang the test instead of giving a number.
TEST_F(DamagedTable, SpecialFilesAreNotTables) {
  ASSERT_EQ(::mkfifo(Path("pipe.dbf").c_str(), 0600), 0);
  int error = 0;
  Open("pipe.dbf", OpenExisting, error);
  EXPECT_EQ(error, NotDbaseFile);
}

// The dBASE II header has a fixed size: 8 bytes, 32 descriptors of 16 bytes and one byte more, 521
// in all. The count is at byte 1 and the record length at byte 6. The one field A is 3 wide, so a
// record takes 4 bytes, and the terminator at 24 follows its descriptor.
TEST_F(DamagedTable, DbaseTwoRules) {
  Bytes two(521, 0);
  two[0] = 0x02;
  dbf::Put16(&two[1], 1);
  dbf::Put16(&two[6], 4);
  std::memcpy(&two[8], "A", 1);
  two[8 + 11] = 'C';
  two[8 + 12] = 3;
  two[24] = 0x0D;
  for (char c : std::string(" abc\x1A")) two.push_back(static_cast<std::uint8_t>(c));
  auto with = [&](int at, std::uint8_t value) {
    Bytes b = two;
    b[at] = value;
    return b;
  };
  Bytes all32 = two;  // every descriptor used: no terminator among them
  for (int i = 0; i < 32; ++i) {
    // With i = 1 this is byte 24, so the terminator is overwritten and nothing but the fixed
    // number of descriptors ends the list.
    const int at = 8 + 16 * i;
    all32[at] = static_cast<std::uint8_t>('A' + i % 26);
    // Letter and digit keep the names apart: A0 to Z0, then A1 to F1.
    all32[at + 1] = static_cast<std::uint8_t>('0' + i / 26);
    all32[at + 11] = 'C';
    // The other 31 fields have width 0, so 1 + 3 = 4 still agrees with the record length.
    all32[at + 12] = i == 0 ? 3 : 0;
  }
  const struct {
    const char* what;
    Bytes bytes;
    int expected;
  } cases[] = {
      {"good", two, Ok},
      {"cut to 520", Bytes(two.begin(), two.begin() + 520), NotDbaseFile},
      {"type D", with(8 + 11, 'D'), NotDbaseFile},
      {"width against record length", with(8 + 12, 4), NotDbaseFile},
      {"record length 1001",
       [&] {
         Bytes b = two;
         dbf::Put16(&b[6], 1001);
         return b;
       }(),
       NotDbaseFile},
      {"all 32 descriptors", all32, Ok},
  };
  for (const auto& c : cases) {
    int handle = 0;
    EXPECT_EQ(OpenBytes(c.bytes, handle), c.expected) << c.what;
  }
  int handle = 0;
  ASSERT_EQ(OpenBytes(all32, handle), Ok);
  int error = 0, kind = 0, memo = 0, fields = 0, length = 0;
  std::int64_t count = 0;
  std::string date, buffer;
  DbInfo(handle, error, kind, memo, count, fields, length, date);
  EXPECT_EQ(fields, 32);
  DbReadRecord(handle, error, 1, buffer);
  EXPECT_EQ(buffer, " abc");
}

}  // namespace
}  // namespace tablelib::testing
