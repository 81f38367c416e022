// Mode 2: records appended to an existing table in place, and DbCutBack or a
// failed close putting the table and its memo file back byte for byte.
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_tables.h"

namespace tablelib::testing {
namespace {

const std::vector<FieldSpec> Fields = {{"CODE", "C", 8, 0}, {"NOTE", "C", 91, 0}};
constexpr int Length = 100;

std::string Record(int i) {
  std::string record(1, ' ');
  record += std::to_string(i);
  record.resize(Length, 'x');
  return record;
}

// A full disk once writes_left writes have gone through: a write that would
// grow a file fails, one over bytes the file holds does not.
struct FullDisk {
  static inline int writes_left = 0;
  static ssize_t Pwrite(int fd, const void* bytes, std::size_t count, off_t offset) {
    struct stat info;
    if (writes_left-- <= 0 && ::fstat(fd, &info) == 0 &&
        offset + static_cast<off_t>(count) > info.st_size) {
      errno = ENOSPC;
      return -1;
    }
    return ::pwrite(fd, bytes, count, offset);
  }
};

class Append : public TableTest {
 protected:
  // t.dbf with records 1..count, as its bytes.
  std::vector<std::uint8_t> OldTable(int count) {
    std::vector<std::string> records;
    for (int i = 1; i <= count; ++i) records.push_back(Record(i));
    MakeTable("t.dbf", Fields, records);
    return ReadBytes(Path("t.dbf"));
  }
  void AppendRecords(int handle, int from, int to) {
    int error = 0;
    for (int i = from; i <= to; ++i) {
      DbWriteRecord(handle, error, 0, Record(i));
      ASSERT_EQ(error, Ok) << i;
    }
  }
};

TEST_F(Append, ModeTwoRefusesWhatItCannotAppendTo) {
  const std::vector<std::uint8_t> table = OldTable(3);
  std::vector<std::uint8_t> fox = table;
  fox[0] = 0xFB;
  std::vector<std::uint8_t> dbase4_sql = table;
  dbase4_sql[0] = 0x43;
  std::vector<std::uint8_t> short_file = table;
  short_file.resize(short_file.size() - 2);
  std::vector<std::uint8_t> memo_fields = table;
  memo_fields[0] = 0x83;
  memo_fields[32 + 32 + 11] = 'M';
  memo_fields[32 + 32 + 16] = 10;
  memo_fields[10] = 1 + 8 + 10;  // the record length
  memo_fields.resize(32 + 2 * 32 + 1 + 19);
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool read_only;
    int error;
  } cases[] = {
      {"a file that may not be written", table, true, AccessDenied},
      {"a FoxBase table", fox, false, WrongState},
      {"a dBASE IV SQL table, a version not written", dbase4_sql, false, WrongState},
      {"records the header counts cut short", short_file, false, PageAddressError},
      {"memo fields without their memo file", memo_fields, false, FileNotFound},
  };
  for (const auto& c : cases) {
    WriteBytes(Path("t.dbf"), c.bytes);
    if (c.read_only) Calls().open = OpenWithoutWriting;
    int error = 0;
    Open("t.dbf", OpenForAppend, error);
    Calls() = DefaultFileCalls();
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(ReadBytes(Path("t.dbf")), c.bytes) << c.what;
  }
}

// Enough records that the writer thread writes pages behind (4 MiB of
// records on disk), and more pages after it; the cut back waits for them.
TEST_F(Append, CutBackPutsBackTheTableAfterPagesWrittenBehind) {
  const std::vector<std::uint8_t> old = OldTable(5);
  for (const bool close_after : {false, true}) {
    int error = 0;
    const int handle = Open("t.dbf", OpenForAppend, error);
    ASSERT_EQ(error, Ok);
    AppendRecords(handle, 6, 60000);
    // Meanwhile another reader finds the old table: its count, and the end
    // mark behind its records.
    const int reader = Open("t.dbf", OpenExisting, error);
    std::int64_t count = 0;
    DbFileRecords(reader, error, count);
    EXPECT_EQ(count, 5);
    const std::vector<std::uint8_t> during = ReadBytes(Path("t.dbf"));
    EXPECT_GT(during.size(), old.size() + 4000000);
    EXPECT_TRUE(std::equal(old.begin(), old.end(), during.begin()));
    Close(reader, error);
    DbCutBack(handle, error);
    EXPECT_EQ(error, Ok);
    EXPECT_EQ(ReadBytes(Path("t.dbf")), old);
    if (close_after) AppendRecords(handle, 6, 9);
    Close(handle, error);
    EXPECT_EQ(error, Ok);
    if (!close_after) {
      EXPECT_EQ(ReadBytes(Path("t.dbf")), old);
      continue;
    }
    // Records appended after a cut back go where the old ones end.
    const int reopened = Open("t.dbf", OpenExisting, error);
    std::string record;
    for (int i = 1; i <= 9; ++i) {
      DbReadRecord(reopened, error, i, record);
      EXPECT_EQ(record, Record(i));
    }
    DbReadRecord(reopened, error, 10, record);
    EXPECT_EQ(error, InvalidRecordNumber);
    Close(reopened, error);
  }
}

// The memo texts of the table's records, in order.
std::vector<std::string> MemoTexts(int handle) {
  std::vector<std::string> texts;
  int error = 0;
  std::string record;
  for (std::int64_t i = 1;; ++i) {
    DbReadRecord(handle, error, i, record);
    if (error != Ok) break;
    std::string text;
    bool done = false;
    DbStartMemoText(handle, error, 2, record, text, done);
    EXPECT_EQ(error, Ok) << i;
    EXPECT_TRUE(done) << i;
    texts.push_back(text);
  }
  return texts;
}

// Per kind, in its own memo form: a .dbt of 512-byte blocks (dBASE III ends
// each memo with its mark, dBASE IV counts it), a .fpt of 64-byte blocks and
// a big-endian header; Visual FoxPro with a nullable field's _NullFlags.
TEST_F(Append, AFailedCloseCutsBackTheTableAndItsMemoFile) {
  const struct {
    int kind;
    const char* memo_file;
    std::vector<FieldSpec> fields;
  } kinds[] = {
      {TableKindDbase3, "m.dbt", {{"CODE", "C", 4, 0}, {"NOTE", "M", 10, 0}}},
      {TableKindDbase4, "m.dbt", {{"CODE", "C", 4, 0}, {"NOTE", "M", 10, 0}}},
      {TableKindFoxPro, "m.fpt", {{"CODE", "C", 4, 0}, {"NOTE", "M", 10, 0}}},
      {TableKindVisualFoxPro,
       "m.fpt",
       {{"CODE", "C", 4, 0}, {"NOTE", "M", 4, 0}, {"QTY", "N", 5, 0}}},
  };
  for (const auto& k : kinds) {
    std::filesystem::remove(Path("m.dbt"));
    std::filesystem::remove(Path("m.fpt"));
    int error = 0;
    const int created = Open("m.dbf", CreateReplacingExisting, error, k.kind);
    for (const FieldSpec& f : k.fields) {
      DbAddField(created, error, 0, f.name, f.type, f.width, f.decimals);
      if (std::string_view(f.name) == "QTY") DbSetNullable(created, error);
      ASSERT_EQ(error, Ok) << k.kind << " " << f.name;
    }
    DbEndStructure(created, error);
    ASSERT_EQ(error, Ok) << k.kind;
    std::span<char> built;
    DbBuildRecord(created, error, built);
    std::string record(built.begin(), built.end());
    DbPutMemo(created, error, 2, "", "an old memo", record);
    DbWriteRecord(created, error, 0, record);
    Close(created, error);
    ASSERT_EQ(error, Ok) << k.kind;
    const std::vector<std::uint8_t> table = ReadBytes(Path("m.dbf"));
    const std::vector<std::uint8_t> memo = ReadBytes(Path(k.memo_file));
    // The close writes the memo header, the records, their mark, their count
    // and the date: any write that grows a file may fail, until enough go
    // through.
    int failed = 0;
    bool appended = false;
    for (int writes = 0; writes < 6 && !appended; ++writes) {
      const int handle = Open("m.dbf", OpenForAppend, error);
      ASSERT_EQ(error, Ok) << k.kind;
      for (int i = 0; i < 3; ++i) {
        DbPutMemo(handle, error, 2, "", std::string(700, static_cast<char>('a' + i)), record);
        ASSERT_EQ(error, Ok);
        DbWriteRecord(handle, error, 0, record);
      }
      FullDisk::writes_left = writes;
      Calls().pwrite = FullDisk::Pwrite;
      Close(handle, error);
      Calls() = DefaultFileCalls();
      appended = error == Ok;
      if (appended) continue;
      ++failed;
      EXPECT_EQ(error, 28) << k.kind << " " << writes;
      EXPECT_EQ(ReadBytes(Path("m.dbf")), table) << k.kind << " " << writes;
      EXPECT_EQ(ReadBytes(Path(k.memo_file)), memo) << k.kind << " " << writes;
    }
    EXPECT_GT(failed, 0) << k.kind;
    ASSERT_TRUE(appended) << k.kind;
    // Read back through the header's count and the memo file's own layout.
    const int reopened = Open("m.dbf", OpenExisting, error);
    ASSERT_EQ(error, Ok) << k.kind;
    EXPECT_EQ(MemoTexts(reopened),
              (std::vector<std::string>{"an old memo", std::string(700, 'a'), std::string(700, 'b'),
                                        std::string(700, 'c')}))
        << k.kind;
    Close(reopened, error);
  }
}

// The order of a table's writes and flushes (a table without a memo file
// has no other file to write).
struct CallLog {
  static inline std::vector<std::string> calls;
  static ssize_t Pwrite(int fd, const void* bytes, std::size_t count, off_t offset) {
    calls.push_back("write at " + std::to_string(offset));
    return ::pwrite(fd, bytes, count, offset);
  }
  static int Fsync(int fd) {
    calls.push_back("fsync");
    return ::fsync(fd);
  }
};

TEST_F(Append, SyncPutsTheRecordsOnTheDiskBeforeTheirCount) {
  const std::vector<std::uint8_t> old = OldTable(2);
  int error = 0;
  const int handle = Open("t.dbf", OpenForAppend, error);
  AppendRecords(handle, 3, 4);
  std::vector<std::string>& calls = CallLog::calls;
  calls.clear();
  Calls().pwrite = CallLog::Pwrite;
  Calls().fsync = CallLog::Fsync;
  DbSync(handle, error);
  Calls() = DefaultFileCalls();
  EXPECT_EQ(error, Ok);
  // The records, a flush, the first record's flag over the old mark, the
  // count, a flush.
  const std::string mark = "write at " + std::to_string(old.size() - 1);
  const auto at = [&](const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) - calls.begin();
  };
  EXPECT_LT(at("write at " + std::to_string(old.size())), at("fsync"))
      << ::testing::PrintToString(calls);
  EXPECT_LT(at("fsync"), at(mark));
  EXPECT_LT(at(mark), at("write at 4"));
  EXPECT_EQ(calls.back(), "fsync");
  Close(handle, error);
  EXPECT_EQ(ReadBytes(Path("t.dbf")).size(), old.size() + 2 * Length);
}

// A writer stopped before it replaced the end mark of the counted records
// leaves records behind the mark: they are none of the table's.
TEST_F(Append, RecordsBehindTheMarkOfTheCountedOnesAreNotTheFiles) {
  std::vector<std::uint8_t> bytes = OldTable(2);
  std::string more = Record(3);
  more += Record(4);
  bytes.insert(bytes.end(), more.begin(), more.end());
  for (const bool marked : {true, false}) {
    if (!marked) bytes[bytes.size() - more.size() - 1] = ' ';
    WriteBytes(Path("t.dbf"), bytes);
    int error = 0;
    const int handle = Open("t.dbf", OpenExisting, error);
    std::int64_t count = 0;
    DbFileRecords(handle, error, count);
    EXPECT_EQ(error, Ok);
    EXPECT_EQ(count, marked ? 2 : 4);
    Close(handle, error);
  }
}

}  // namespace
}  // namespace tablelib::testing
