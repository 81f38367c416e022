// Memo files: written beside a new dBASE III table, found beside a table in
// either case, and read without ever reading outside the file.
#include <cstdio>
#include <map>

#include "platform/tablelib/dbf_format.h"
#include "test_tables.h"

namespace tablelib::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// bytes followed by more (resized and copied: GCC 12 warns on inserts here).
Bytes Append(Bytes bytes, std::string_view more) {
  const std::size_t size = bytes.size();
  bytes.resize(size + more.size());
  if (!more.empty()) std::memcpy(bytes.data() + size, more.data(), more.size());
  return bytes;
}

// A memo block: a mark (dBASE IV's FF FF 08 00, or FoxPro's text type),
// the length (little- or big-endian), the data.
Bytes MemoBlock(bool fox_pro, std::uint32_t length, std::string_view data) {
  Bytes block(8, 0);
  if (fox_pro) {
    block[3] = 1;
    for (int i = 0; i < 4; ++i) block[4 + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
  } else {
    block[0] = block[1] = 0xFF;
    block[2] = 0x08;
    dbf::Put32(&block[4], length);
  }
  return Append(block, data);
}

std::string Joined(std::string_view a, std::string_view b) {
  std::string text(a);
  text.append(b);
  return text;
}

struct RawField {
  const char* name;
  char type;
  int width;
};

// A table of the 32-byte descriptor layout with one record.
Bytes TableBytes(std::uint8_t version, const std::vector<RawField>& fields, const std::string& record) {
  Bytes bytes(32 + 32 * fields.size() + 1, 0);
  bytes[0] = version;
  int length = 1;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::uint8_t* descriptor = &bytes[32 + 32 * i];
    std::memcpy(descriptor, fields[i].name, std::strlen(fields[i].name));
    descriptor[11] = static_cast<std::uint8_t>(fields[i].type);
    descriptor[16] = static_cast<std::uint8_t>(fields[i].width);
    length += fields[i].width;
  }
  bytes.back() = 0x0D;
  dbf::Put32(&bytes[4], 1);
  dbf::Put16(&bytes[8], static_cast<std::uint32_t>(bytes.size()));
  dbf::Put16(&bytes[10], static_cast<std::uint32_t>(length));
  return Append(bytes, Joined(record, "\x1A"));
}

std::string Ref10(std::uint32_t block) {
  char text[11];
  std::snprintf(text, sizeof text, "%10u", block);
  return text;
}

std::string Ref4(std::uint32_t block) {
  std::string text(4, '\0');
  dbf::Put32(reinterpret_cast<std::uint8_t*>(text.data()), block);
  return text;
}

class MemoTest : public TableTest {
 protected:
  // Opens table with record 1 read into buffer_.
  int OpenRead(const std::string& name) {
    int error = 0;
    const int handle = Open(name, OpenExisting, error);
    EXPECT_EQ(error, Ok) << DbLastReason();
    DbReadRecord(handle, error, 1, buffer_);
    EXPECT_EQ(error, Ok);
    return handle;
  }

  std::string buffer_;
};

TEST_F(MemoTest, NewTableWritesItsMemoFileBeside) {
  const struct {
    const char* table;
    const char* memo;
  } cases[] = {{"sales", "sales.dbt"}, {"SALES", "SALES.DBT"}, {"Sales.DAT", "Sales.dbt"},
               {"DATA.TAB", "DATA.DBT"}};
  for (const auto& c : cases) {
    const int handle = CreateOpen(c.table, {{"NAME", "C", 4, 0}, {"NOTES", "M", 10, 0}});
    int error = 0;
    Close(handle, error);
    EXPECT_EQ(error, Ok);
    const Bytes memo = ReadBytes(dir_ / c.memo);
    ASSERT_EQ(memo.size(), 512u) << c.memo;
    EXPECT_EQ(dbf::Get32(memo.data()), 1u);
    EXPECT_EQ(memo[16], 0x03);
  }
  // No memo field, no memo file.
  const int handle = CreateOpen("plain", {{"NAME", "C", 4, 0}});
  int error = 0;
  Close(handle, error);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "plain.dbt"));
}

TEST_F(MemoTest, MemosStoredAndReadBack) {
  MakeTable("notes", {{"NAME", "C", 4, 0}, {"NOTES", "M", 10, 0}}, {});
  int error = 0;
  int handle = Open("notes", OpenExisting, error);
  const std::string texts[] = {"first", "", std::string(600, 'x'), "last"};
  for (const std::string& text : texts) {
    std::string buffer(15, ' ');
    DbPutMemo(handle, error, 0, "NOTES", text, buffer);
    EXPECT_EQ(error, Ok);
    DbWriteRecord(handle, error, 0, buffer);
  }
  std::string buffer(15, ' ');
  DbPutMemo(handle, error, 0, "NAME", "x", buffer);
  EXPECT_EQ(error, InvalidFieldType);
  Close(handle, error);
  EXPECT_EQ(error, Ok);

  const Bytes table = ReadBytes(dir_ / "notes.dbf");
  EXPECT_EQ(table[0], 0x83);
  const std::size_t first = 32 + 64 + 1;
  const std::string refs[] = {Ref10(1), std::string(10, ' '), Ref10(2), Ref10(4)};
  for (int r = 0; r < 4; ++r)
    EXPECT_EQ(std::string(table.begin() + first + 15 * r + 5, table.begin() + first + 15 * r + 15),
              refs[r]);
  const Bytes memo = ReadBytes(dir_ / "notes.dbt");
  ASSERT_EQ(memo.size(), 5u * 512);
  EXPECT_EQ(dbf::Get32(memo.data()), 5u);
  EXPECT_EQ(std::string(memo.begin() + 512, memo.begin() + 519), std::string("first\x1A\x1A"));
  EXPECT_EQ(memo[1024 + 600], 0x1A);
  EXPECT_EQ(memo[1024 + 601], 0x1A);

  handle = Open("notes", OpenExisting, error);
  for (int r = 0; r < 4; ++r) {
    DbReadRecord(handle, error, r + 1, buffer);
    std::string text;
    DbFieldText(handle, error, 2, buffer, text);
    EXPECT_EQ(error, Ok);
    EXPECT_EQ(text, texts[r]);
  }
  // Appending after a reopen goes behind the memos there.
  DbPutMemo(handle, error, 2, "", "more", buffer);
  EXPECT_EQ(buffer.substr(5), Ref10(5));
}

// A memo written in pieces is the same bytes as the memo put in one call,
// wherever the pieces split it, and reads back whole in pieces: a long one
// in MemoPiece bytes at most, of each memo file's layout.
TEST_F(MemoTest, MemosWrittenAndReadInPieces) {
  const std::string long_text = [] {
    std::string text;
    for (int i = 0; text.size() < 2 * MemoPiece + 1000; ++i) text += std::to_string(i) + " ";
    return text;
  }();
  const struct {
    const char* what;
    std::string text;
    std::vector<std::size_t> cuts;  // where the pieces end
  } cases[] = {
      {"one piece", "first", {5}},
      {"empty pieces around", "ab", {0, 0, 1, 1, 2, 2}},
      {"the block's end inside a piece", std::string(700, 'y'), {300, 700}},
      {"pieces to a block's end", std::string(1024, 'z'), {510, 512, 1022, 1024}},
      {"no bytes: no memo", "", {0, 0}},
      {"longer than a read piece", long_text, {MemoPiece + 3, 2 * MemoPiece, long_text.size()}},
  };
  MakeTable("whole", {{"NOTES", "M", 10, 0}}, {});
  MakeTable("parts", {{"NOTES", "M", 10, 0}}, {});
  int error = 0;
  const int whole = Open("whole", OpenExisting, error);
  const int parts = Open("parts", OpenExisting, error);
  for (const auto& c : cases) {
    std::string one(11, ' '), pieced(11, ' ');
    DbPutMemo(whole, error, 1, "", c.text, one);
    DbWriteRecord(whole, error, 0, one);
    DbBeginMemo(parts, error, 0, "NOTES", pieced);
    ASSERT_EQ(error, Ok) << c.what;
    std::size_t from = 0;
    for (std::size_t cut : c.cuts) {
      DbAppendMemo(parts, error, std::string_view(c.text).substr(from, cut - from));
      EXPECT_EQ(error, Ok) << c.what;
      from = cut;
    }
    DbEndMemo(parts, error, pieced);
    EXPECT_EQ(error, Ok) << c.what;
    EXPECT_EQ(pieced, one) << c.what;
    DbWriteRecord(parts, error, 0, pieced);
  }
  // Without a memo begun, and after its end.
  std::string buffer(11, ' ');
  DbAppendMemo(parts, error, "x");
  EXPECT_EQ(error, WrongState);
  DbEndMemo(parts, error, buffer);
  EXPECT_EQ(error, WrongState);
  DbBeginMemo(parts, error, 0, "NOTES", std::string(3, ' '));
  EXPECT_EQ(error, BufferLengthMismatch);
  Close(whole, error);
  Close(parts, error);
  EXPECT_EQ(ReadBytes(dir_ / "parts.dbt"), ReadBytes(dir_ / "whole.dbt"));
  EXPECT_EQ(ReadBytes(dir_ / "parts.dbf").size(), ReadBytes(dir_ / "whole.dbf").size());

  const int handle = Open("parts", OpenExisting, error);
  for (std::size_t r = 0; r < std::size(cases); ++r) {
    DbReadRecord(handle, error, static_cast<std::int64_t>(r) + 1, buffer);
    std::string piece, text;
    bool done = false;
    DbStartMemoText(handle, error, 1, buffer, piece, done);
    for (;;) {
      ASSERT_EQ(error, Ok) << cases[r].what;
      EXPECT_LE(piece.size(), MemoPiece);
      text += piece;
      if (done) break;
      DbNextMemoText(handle, error, piece, done);
    }
    EXPECT_EQ(text, cases[r].text) << cases[r].what;
  }
  Close(handle, error);
}

// The other layouts read in pieces: a stated length (dBASE IV, FoxPro),
// binary memos in hexadecimal, a reference outside the file refused at the
// start with the stored reference, as DbFieldText gives it.
TEST_F(MemoTest, OtherLayoutsReadInPieces) {
  const std::string text(MemoPiece + 17, 'q');
  Bytes fpt(512, 0);
  fpt[7] = 64;  // blocks of 64 bytes: the first memo at block 8
  Bytes dbt4(512, 0);
  const struct {
    const char* what;
    std::uint8_t version;
    const char* extension;
    char type;
    Bytes memo;
    std::string reference;
    int error;
    std::string expected;
  } cases[] = {
      {"dBASE IV", 0x8B, "dbt", 'M',
       Append(dbt4,
              std::string_view(
                  reinterpret_cast<const char*>(
                      MemoBlock(false, static_cast<std::uint32_t>(text.size() + 8), text).data()),
                  text.size() + 8)),
       Ref10(1), Ok, text},
      {"FoxPro", 0xF5, "fpt", 'M',
       Append(fpt, std::string_view(
                       reinterpret_cast<const char*>(
                           MemoBlock(true, static_cast<std::uint32_t>(text.size()), text).data()),
                       text.size() + 8)),
       Ref10(8), Ok, text},
      {"FoxPro binary", 0xF5, "fpt", 'G',
       Append(fpt,
              std::string_view(
                  reinterpret_cast<const char*>(MemoBlock(true, 3, "\x01\xAB\xFF").data()), 11)),
       Ref10(8), Ok, "01ABFF"},
      {"FoxPro block in the header", 0xF5, "fpt", 'M', fpt, Ref10(3), PageAddressError, Ref10(3)},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir_ / "m.dbt");
    std::filesystem::remove(dir_ / "m.fpt");
    WriteBytes(dir_ / "m.dbf",
               TableBytes(c.version, {{"NOTES", c.type, 10}}, Joined(" ", c.reference)));
    WriteBytes(dir_ / (std::string("m.") + c.extension), c.memo);
    const int handle = OpenRead("m.dbf");
    int error = 0;
    std::string piece, got;
    bool done = false;
    DbStartMemoText(handle, error, 1, buffer_, piece, done);
    got = piece;
    while (error == Ok && !done) {
      DbNextMemoText(handle, error, piece, done);
      got += piece;
    }
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_TRUE(done) << c.what;
    EXPECT_EQ(got, c.expected) << c.what;
    Close(handle, error);
  }
}

TEST_F(MemoTest, FieldTextAndPutMemoCheckTheirArguments) {
  MakeTable("t", {{"NOTES", "M", 10, 0}}, {std::string(11, ' ')});
  std::filesystem::remove(dir_ / "t.dbt");
  int error = 0;
  const int handle = Open("t", OpenExisting, error);
  std::string buffer(11, ' '), text;
  const struct {
    int handle;
    int field;
    std::size_t buffer_size;
    int expected;
  } cases[] = {{handle, 1, 11, Ok},          {handle, 0, 11, TooManyFields},
               {handle, 2, 11, TooManyFields}, {handle, 1, 10, BufferLengthMismatch},
               {handle + 1, 1, 11, InvalidHandle}};
  for (const auto& c : cases) {
    DbFieldText(c.handle, error, c.field, std::string(c.buffer_size, ' '), text);
    EXPECT_EQ(error, c.expected) << c.field << " " << c.buffer_size;
    // Read in pieces, the same checks.
    bool done = false;
    DbStartMemoText(c.handle, error, c.field, std::string(c.buffer_size, ' '), text, done);
    EXPECT_EQ(error, c.expected) << c.field << " " << c.buffer_size;
    EXPECT_TRUE(done);
  }
  // No memo file beside the reopened table: nothing to store a memo in.
  DbPutMemo(handle, error, 1, "", "text", buffer);
  EXPECT_EQ(error, FileNotFound);
  DbPutMemo(handle, error, 1, "", "", buffer);
  EXPECT_EQ(error, Ok);
  DbBeginMemo(handle, error, 1, "", buffer);
  EXPECT_EQ(error, FileNotFound);
  DbAppendMemo(handle, error, "text");
  EXPECT_EQ(error, WrongState);
  DbBeginMemo(handle, error, 2, "", buffer);
  EXPECT_EQ(error, TooManyFields);
  DbBeginMemo(handle + 1, error, 1, "", buffer);
  EXPECT_EQ(error, InvalidHandle);
}

TEST_F(MemoTest, AnAbandonedCreationKeepsTheOldTableAndMemo) {
  MakeTable("keep", {{"NOTES", "M", 10, 0}}, {});
  const Bytes old_table = ReadBytes(dir_ / "keep.dbf");
  const Bytes old_memo = ReadBytes(dir_ / "keep.dbt");
  int error = 0;
  const int handle = Open("keep", CreateReplacingExisting, error);
  DbAddField(handle, error, 0, "OTHER", "M", 10, 0);
  DbAddField(handle, error, 0, "BAD-NAME", "C", 10, 0);
  Close(handle, error);
  EXPECT_EQ(ReadBytes(dir_ / "keep.dbf"), old_table);
  EXPECT_EQ(ReadBytes(dir_ / "keep.dbt"), old_memo);
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_)) ++files;
  EXPECT_EQ(files, 2);
}

TEST_F(MemoTest, FoundBesideInEitherCaseOrReportedMissing) {
  const Bytes table = TableBytes(0x83, {{"NOTES", 'M', 10}}, Joined(" ", Ref10(1)));
  const Bytes memo = Append(Bytes(512, 0), "text\x1A");
  const struct {
    const char* table;
    const char* memo;
    int state;
    const char* path;
  } cases[] = {{"a.dbf", "a.dbt", MemoFound, "a.dbt"},
               {"b.dbf", "b.DBT", MemoFound, "b.DBT"},
               {"C.DBF", "c.Dbt", MemoFound, "c.Dbt"},
               {"d.dbf", "other.dbt", MemoMissing, "d.dbt"},
               {"E.DBF", "", MemoMissing, "E.DBT"}};
  for (const auto& c : cases) {
    WriteBytes(dir_ / c.table, table);
    if (*c.memo) WriteBytes(dir_ / c.memo, memo);
    const int handle = OpenRead(c.table);
    int error = 0, state = 0;
    std::string path, text;
    DbMemoInfo(handle, error, state, path);
    EXPECT_EQ(state, c.state) << c.table;
    EXPECT_EQ(path, Path(c.path)) << c.table;
    DbFieldText(handle, error, 1, buffer_, text);
    EXPECT_EQ(error, Ok);
    EXPECT_EQ(text, c.state == MemoFound ? "text" : Ref10(1)) << c.table;
    Close(handle, error);
    std::filesystem::remove(dir_ / c.table);
    if (*c.memo) std::filesystem::remove(dir_ / c.memo);
  }
}

// A reference that points outside the memo file, or a length that runs past
// its end, gives 118, the stored reference and the reason.
TEST_F(MemoTest, ReadsNeverLeaveTheMemoFile) {
  Bytes fpt(512, 0);
  fpt[7] = 64;  // block size 64
  Bytes dbt4(512, 0);
  auto dbase4_block = [](std::uint32_t length, std::string_view data) {
    return MemoBlock(false, length, data);
  };
  auto fox_block = [](std::uint32_t length, std::string_view data) {
    return MemoBlock(true, length, data);
  };
  auto joined = [](const Bytes& a, const Bytes& b) {
    return Append(a, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
  };
  const struct {
    const char* what;
    std::uint8_t version;
    const char* extension;
    Bytes memo;
    std::string reference;
    int error;
    const char* text_or_reason;
  } cases[] = {
      {"dBASE III", 0x83, "dbt", Append(Bytes(512, 0), "ok\x1A"), Ref10(1), Ok, "ok"},
      {"dBASE III without an end mark", 0x83, "dbt", Append(Bytes(512, 0), "to the end"), Ref10(1),
       Ok, "to the end"},
      {"dBASE III block outside", 0x83, "dbt", Append(Bytes(512, 0), "ok\x1A"), Ref10(2),
       PageAddressError, "NOTES: m.dbt: memo block 2 lies outside the file (515 bytes)"},
      {"block number of 32 bits", 0x83, "dbt", Bytes(512, 0), Ref10(4294967295u), PageAddressError,
       "NOTES: m.dbt: memo block 4294967295 lies outside the file"},
      {"not a number", 0x83, "dbt", Bytes(512, 0), "   12ab   ", PageAddressError,
       "the memo reference of field NOTES is not a block number"},
      {"dBASE IV", 0x8B, "dbt", joined(dbt4, dbase4_block(10, "ab")), Ref10(1), Ok, "ab"},
      {"dBASE IV length past the end", 0x8B, "dbt", joined(dbt4, dbase4_block(11, "ab")), Ref10(1),
       PageAddressError, "NOTES: m.dbt: the memo of block 1 is 11 bytes long, past the end"},
      {"dBASE IV length below its header", 0x8B, "dbt", joined(dbt4, dbase4_block(7, "ab")),
       Ref10(1), PageAddressError, "NOTES: m.dbt: the memo of block 1 is 7 bytes long, past"},
      // Writers that store the text's length alone: the text's last 8
      // bytes stand where the usual layout leaves marks or zeros.
      {"dBASE IV text's length alone", 0x8B, "dbt", joined(dbt4, dbase4_block(12, "twelve bytes")),
       Ref10(1), Ok, "twelve bytes"},
      {"dBASE IV text's length alone, below 8", 0x8B, "dbt", joined(dbt4, dbase4_block(2, "ab")),
       Ref10(1), Ok, "ab"},
      {"dBASE IV usual length, marks behind", 0x8B, "dbt",
       joined(dbt4, dbase4_block(20, "twelve bytes\x1A\x1A")), Ref10(1), Ok, "twelve bytes"},
      {"dBASE IV usual length, zeros behind", 0x8B, "dbt",
       joined(dbt4, dbase4_block(20, std::string("twelve bytes") + std::string(8, '\0'))), Ref10(1),
       Ok, "twelve bytes"},
      {"dBASE IV usual length, the next memo behind", 0x8B, "dbt",
       joined(dbt4, joined(dbase4_block(20, "twelve bytes"), dbase4_block(10, "ab"))), Ref10(1), Ok,
       "twelve bytes"},
      {"dBASE IV cut in its header", 0x8B, "dbt", Append(dbt4, "\xFF\xFF\x08"), Ref10(1),
       PageAddressError, "NOTES: m.dbt: the memo of block 1 is cut short"},
      {"FoxPro", 0xF5, "fpt", joined(fpt, fox_block(3, "abc")), Ref10(8), Ok, "abc"},
      {"FoxPro block in the header", 0xF5, "fpt", joined(fpt, fox_block(3, "abc")), Ref10(7),
       PageAddressError, "NOTES: m.fpt: memo block 7 lies in the file's header"},
      {"FoxPro length past the end", 0xF5, "fpt", joined(fpt, fox_block(0x01000004, "abc")),
       Ref10(8), PageAddressError,
       "NOTES: m.fpt: the memo of block 8 is 16777220 bytes long, past"},
      {"FoxPro block outside", 0xF5, "fpt", joined(fpt, fox_block(3, "abc")), Ref10(9),
       PageAddressError, "NOTES: m.fpt: memo block 9 lies outside the file"},
      {"Visual FoxPro", 0x30, "fpt", joined(fpt, fox_block(3, "abc")), Ref4(8), Ok, "abc"},
      {"Visual FoxPro block outside", 0x30, "fpt", joined(fpt, fox_block(3, "abc")),
       Ref4(0xFFFFFFFF), PageAddressError,
       "NOTES: m.fpt: memo block 4294967295 lies outside the file"},
  };
  // A refused Visual FoxPro reference reads as its block number.
  const std::map<std::string, std::string> shown = {{Ref4(0xFFFFFFFF), "4294967295"}};
  for (const auto& c : cases) {
    std::filesystem::remove(dir_ / "m.dbt");
    std::filesystem::remove(dir_ / "m.fpt");
    WriteBytes(dir_ / "m.dbf", TableBytes(c.version, {{"NOTES", 'M', static_cast<int>(c.reference.size())}},
                                         Joined(" ", c.reference)));
    WriteBytes(dir_ / (std::string("m.") + c.extension), c.memo);
    const int handle = OpenRead("m.dbf");
    int error = 0;
    std::string text;
    DbFieldText(handle, error, 1, buffer_, text);
    EXPECT_EQ(error, c.error) << c.what;
    if (c.error == Ok) {
      EXPECT_EQ(text, c.text_or_reason) << c.what;
    } else {
      EXPECT_EQ(text, shown.contains(c.reference) ? shown.at(c.reference) : c.reference) << c.what;
      EXPECT_EQ(DbLastReason().substr(0, std::strlen(c.text_or_reason)), c.text_or_reason) << c.what;
    }
    Close(handle, error);
  }
}

}  // namespace
}  // namespace tablelib::testing
