// Tables written and read through the library: exact bytes, records in and
// out, lookups by name, safe replacement, read-only files, flushes and
// failed writes.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/tablelib/dbf_format.h"
#include "test_tables.h"
#include "tests/support/unprivileged.h"

namespace tablelib::testing {
namespace {

std::string Info(int handle, int& kind, int& memo, std::int64_t& count, int& fields, int& length) {
  int error = 0;
  std::string date;
  DbInfo(handle, error, kind, memo, count, fields, length, date);
  EXPECT_EQ(error, Ok);
  return date;
}

std::int64_t RecordCount(int handle) {
  int kind = 0, memo = 0, fields = 0, length = 0;
  std::int64_t count = -1;
  Info(handle, kind, memo, count, fields, length);
  return count;
}

// Today as the header stores it, taken before and after the code under test
// so that a run across midnight still passes.
bool IsToday(const std::uint8_t* date, std::time_t before) {
  for (std::time_t t : {before, std::time(nullptr)}) {
    std::tm local{};
    localtime_r(&t, &local);
    if (date[0] == local.tm_year && date[1] == local.tm_mon + 1 && date[2] == local.tm_mday)
      return true;
  }
  return false;
}

// Record i of the five-type table: a distinct value in every field.
std::string FiveTypeRecord(int i) {
  char text[64];
  std::snprintf(text, sizeof text, " %-12s%9d%c%08d%10d", ("NAME" + std::to_string(i)).c_str(),
                i * 7, i % 2 ? 'T' : 'F', 19900101 + i % 28, i);
  return text;
}
const std::vector<FieldSpec> FiveTypes = {
    {"NAME", "C", 12, 0}, {"AMOUNT", "N", 9, 2}, {"PAID", "L", 1, 0},
    {"DUE", "D", 8, 0},   {"NOTES", "M", 0, 0}};

TEST_F(TableTest, EmptyTableIsSixtySixBytes) {
  const std::time_t before = std::time(nullptr);
  MakeTable("one", {{"name", "c", 10, 3}}, {});
  const std::vector<std::uint8_t> bytes = ReadBytes(dir_ / "one.dbf");
  ASSERT_EQ(bytes.size(), 32u + 32u + 1u + 1u);
  EXPECT_EQ(bytes[0], 0x03);
  EXPECT_TRUE(IsToday(&bytes[1], before));
  EXPECT_EQ(dbf::Get32(&bytes[4]), 0u);
  EXPECT_EQ(dbf::Get16(&bytes[8]), 65u);
  EXPECT_EQ(dbf::Get16(&bytes[10]), 11u);
  for (int i = 12; i < 32; ++i) EXPECT_EQ(bytes[i], 0) << "reserved byte " << i;
  const std::vector<std::uint8_t> descriptor(bytes.begin() + 32, bytes.begin() + 64);
  std::vector<std::uint8_t> expected(32, 0);
  std::memcpy(expected.data(), "NAME", 4);
  expected[11] = 'C';
  expected[16] = 10;
  expected[17] = 0;  // decimals of a C field are dropped
  EXPECT_EQ(descriptor, expected);
  EXPECT_EQ(bytes[64], 0x0D);
  EXPECT_EQ(bytes[65], 0x1A);
}

// Byte 29 names the code page when asked, before the structure is ended;
// the header is otherwise the same.
TEST_F(TableTest, LanguageDriverByteIsWrittenWhenSet) {
  int error = 0;
  const int handle = Open("marked", CreateReplacingExisting, error);
  DbAddField(handle, error, 0, "NAME", "C", 10, 0);
  DbSetLanguageDriver(handle, error, 0x57);
  EXPECT_EQ(error, Ok);
  DbEndStructure(handle, error);
  DbSetLanguageDriver(handle, error, 0x03);
  EXPECT_EQ(error, WrongState);
  Close(handle, error);
  MakeTable("plain", {{"NAME", "C", 10, 0}}, {});
  std::vector<std::uint8_t> marked = ReadBytes(dir_ / "marked.dbf");
  std::vector<std::uint8_t> plain = ReadBytes(dir_ / "plain.dbf");
  ASSERT_EQ(marked.size(), plain.size());
  EXPECT_EQ(marked[29], 0x57);
  EXPECT_EQ(plain[29], 0);
  marked[29] = 0;
  EXPECT_EQ(marked, plain);
  for (const auto& [name, mark] : {std::pair{"marked", 0x57}, std::pair{"plain", 0}}) {
    const int reopened = Open(name, OpenExisting, error);
    int found = -1;
    DbLanguageDriver(reopened, error, found);
    EXPECT_EQ(error, Ok);
    EXPECT_EQ(found, mark) << name;
    Close(reopened, error);
  }
}

TEST_F(TableTest, MemoFieldSetsTheVersionBit) {
  MakeTable("memo", {{"TEXT", "M", 4, 0}}, {" 0000000001"});
  const std::vector<std::uint8_t> bytes = ReadBytes(dir_ / "memo.dbf");
  ASSERT_EQ(bytes.size(), 32u + 32u + 1u + 11u + 1u);
  EXPECT_EQ(bytes[0], 0x83);
  EXPECT_EQ(bytes[32 + 16], 10) << "memo width";
  EXPECT_EQ(dbf::Get32(&bytes[4]), 1u);
  EXPECT_EQ(bytes.back(), 0x1A);
  EXPECT_EQ(std::filesystem::directory_iterator(dir_)->path().filename(), "memo.dbf")
      << "no memo file is written";
  int error = 0;
  const int h = Open("memo", OpenExisting, error);
  int kind = 0, memo = 0, fields = 0, length = 0;
  std::int64_t count = 0;
  Info(h, kind, memo, count, fields, length);
  EXPECT_EQ(memo, -1);
  EXPECT_EQ(kind, 3);
}

// The path LOADTAB takes: create and close, reopen in mode 0, append; then
// DUMPTAB's: read each record and get each field by name.
TEST_F(TableTest, AppendedRecordsReadBack) {
  ::setenv("DBPOOL", "8", 1);  // many page buffers' worth of records
  MakeTable("five", FiveTypes, {});
  int error = 0;
  int h = Open("five", OpenExisting, error);
  ASSERT_EQ(error, Ok);
  int kind = 0, memo = 0, fields = 0, length = 0;
  std::int64_t count = 0;
  const std::string date = Info(h, kind, memo, count, fields, length);
  EXPECT_EQ(length, 41);
  EXPECT_EQ(fields, 5);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(date.size(), 8u);
  EXPECT_EQ(date[2], '/');
  const int n = 1000;
  for (int i = 1; i <= n; ++i) {
    std::string record = FiveTypeRecord(i);
    std::string buffer(41, ' ');
    const std::string names[] = {"NAME", "AMOUNT", "PAID", "DUE", "NOTES"};
    const std::size_t offsets[] = {1, 13, 22, 23, 31};
    for (int f = 0; f < 5; ++f) {
      int width = 0, decimals = 0, number = f + 1;
      std::string name, type;
      DbFieldInfo(h, error, number, name, type, width, decimals);
      ASSERT_EQ(name, names[f]);
      DbPutField(h, error, 0, names[f], record.substr(offsets[f], static_cast<std::size_t>(width)),
                 buffer);
      ASSERT_EQ(error, Ok) << names[f];
    }
    ASSERT_EQ(buffer, record);
    DbWriteRecord(h, error, 0, buffer);
    ASSERT_EQ(error, Ok) << i;
  }
  EXPECT_EQ(RecordCount(h), n);
  Close(h, error);
  EXPECT_EQ(error, Ok);

  const std::vector<std::uint8_t> bytes = ReadBytes(dir_ / "five.dbf");
  EXPECT_EQ(bytes.size(), 32u * 6 + 1 + 41u * n + 1);
  EXPECT_EQ(bytes.back(), 0x1A);
  EXPECT_EQ(dbf::Get32(&bytes[4]), static_cast<std::uint32_t>(n));

  h = Open("five", OpenExisting, error);
  std::string buffer;
  for (int i : {1, 2, 500, n, 199, 200, 201, 1}) {
    DbReadRecord(h, error, i, buffer);
    ASSERT_EQ(error, Ok) << i;
    EXPECT_EQ(buffer, FiveTypeRecord(i)) << i;
  }
  for (int i = 1; i <= n; ++i) {
    DbReadRecord(h, error, i, buffer);
    ASSERT_EQ(buffer, FiveTypeRecord(i)) << i;
    int number = 0;
    std::string name = "amount";
    std::string value = "?";
    DbGetField(h, error, number, name, value, buffer);
    ASSERT_EQ(error, Ok);
    EXPECT_EQ(number, 2);
    EXPECT_EQ(name, "AMOUNT");
    ASSERT_EQ(value, FiveTypeRecord(i).substr(13, 9)) << i;
  }
  // Rewrites in place, inside and outside the buffered records.
  for (int i : {n, 3, 4, 700}) {
    std::string changed = FiveTypeRecord(i);
    changed[0] = '*';
    DbWriteRecord(h, error, i, changed);
    ASSERT_EQ(error, Ok) << i;
  }
  DbReadRecord(h, error, 700, buffer);
  EXPECT_EQ(buffer[0], '*');
  Close(h, error);
  EXPECT_EQ(error, Ok);
  h = Open("five", OpenExisting, error);
  EXPECT_EQ(RecordCount(h), n);
  for (int i = 1; i <= n; ++i) {
    DbReadRecord(h, error, i, buffer);
    std::string expected = FiveTypeRecord(i);
    if (i == n || i == 3 || i == 4 || i == 700) expected[0] = '*';
    ASSERT_EQ(buffer, expected) << i;
  }
  EXPECT_EQ(ReadBytes(dir_ / "five.dbf").size(), bytes.size());
}

TEST_F(TableTest, AppendsInCreateModeToo) {
  const int h = CreateOpen("direct", {{"A", "C", 3, 0}});
  int error = 0;
  DbWriteRecord(h, error, 0, " abc");
  DbWriteRecord(h, error, 0, "*def");
  EXPECT_EQ(RecordCount(h), 2);
  std::string buffer;
  DbReadRecord(h, error, 2, buffer);
  EXPECT_EQ(buffer, "*def");
  Close(h, error);
  const std::vector<std::uint8_t> bytes = ReadBytes(dir_ / "direct.dbf");
  EXPECT_EQ(std::string(bytes.end() - 9, bytes.end()), " abc*def\x1A");
}

TEST_F(TableTest, ClosingAnUnchangedTableWritesNothing) {
  MakeTable("t", FiveTypes, {FiveTypeRecord(1), FiveTypeRecord(2)});
  std::vector<std::uint8_t> bytes = ReadBytes(dir_ / "t.dbf");
  bytes[1] = 80;  // an old date must survive reading
  WriteBytes(dir_ / "t.dbf", bytes);
  int error = 0;
  const int h = Open("t", OpenExisting, error);
  std::string buffer;
  DbReadRecord(h, error, 2, buffer);
  Close(h, error);
  EXPECT_EQ(error, Ok);
  EXPECT_EQ(ReadBytes(dir_ / "t.dbf"), bytes);
}

TEST_F(TableTest, FieldsFoundByName) {
  MakeTable("t", FiveTypes, {FiveTypeRecord(5)});
  int error = 0;
  const int h = Open("t", OpenExisting, error);
  std::string buffer;
  DbReadRecord(h, error, 1, buffer);
  const struct {
    std::string name;
    int number;
    const char* value;  // nullptr: not found, the value stays
  } cases[] = {
      {"NAME", 1, "NAME5       "}, {"notes", 5, "         5"}, {"  Due  ", 4, "19900106"},
      {std::string("PAID\0", 5), 3, "T"}, {"AMOUNT", 2, "       35"},
      {"NAME", 1, "NAME5       "}, {"NAM", 0, nullptr}, {"NAMEX", 0, nullptr},
  };
  for (const auto& c : cases) {
    int number = 0;
    std::string name = c.name;
    std::string value = "untouched";
    DbGetField(h, error, number, name, value, buffer);
    if (c.value == nullptr) {
      EXPECT_EQ(error, FieldNotFound) << c.name;
      EXPECT_EQ(value, "untouched") << c.name;
      EXPECT_EQ(number, 0) << c.name;
    } else {
      EXPECT_EQ(error, Ok) << c.name;
      EXPECT_EQ(value, c.value) << c.name;
      EXPECT_EQ(number, c.number) << c.name;
    }
  }
  int number = 4;
  std::string name, value;
  DbGetField(h, error, number, name, value, buffer);
  EXPECT_EQ(name, "DUE") << "field number given: the name is returned";
  EXPECT_EQ(value, "19900106");
  DbPutField(h, error, 0, "due", "20240229", buffer);
  EXPECT_EQ(error, Ok);
  EXPECT_EQ(buffer.substr(23, 8), "20240229");
}

// A table written elsewhere may hold names our own rules refuse.
TEST_F(TableTest, ForeignNamesAreFound) {
  MakeTable("t", {{"ABC", "C", 2, 0}, {"DEF", "C", 2, 0}}, {" abcd"});
  std::vector<std::uint8_t> bytes = ReadBytes(dir_ / "t.dbf");
  std::memcpy(&bytes[32], "my-f", 4);
  std::memcpy(&bytes[64], "X Y\0Z", 5);
  WriteBytes(dir_ / "t.dbf", bytes);
  int error = 0;
  const int h = Open("t", OpenExisting, error);
  for (const auto& [name, value] : {std::pair{"MY-F", "ab"}, std::pair{"x y", "cd"}}) {
    int number = 0;
    std::string field_name = name, got;
    DbGetField(h, error, number, field_name, got, " abcd");
    EXPECT_EQ(error, Ok) << name;
    EXPECT_EQ(got, value) << name;
  }
  int number = 2, width = 0, decimals = 0;
  std::string name, type;
  DbFieldInfo(h, error, number, name, type, width, decimals);
  EXPECT_EQ(name, "X Y") << "up to the first NUL";
}

TEST_F(TableTest, RepeatedNameFindsTheFirstField) {
  MakeTable("t", {{"ABC", "C", 2, 0}, {"DEF", "C", 2, 0}, {"GHI", "C", 1, 0}}, {" abcde"});
  std::vector<std::uint8_t> bytes = ReadBytes(dir_ / "t.dbf");
  std::memcpy(&bytes[96], "abc", 3);  // the third field is named like the first
  WriteBytes(dir_ / "t.dbf", bytes);
  int error = 0;
  const int h = Open("t", OpenExisting, error);
  for (const char* name : {"DEF", "ABC", "abc", "DEF", "abc"}) {
    int number = 0;
    std::string field_name = name, value;
    DbGetField(h, error, number, field_name, value, " abcde");
    ASSERT_EQ(error, Ok) << name;
    EXPECT_EQ(number, std::string(name) == "DEF" ? 2 : 1) << name;
  }
}

TEST_F(TableTest, CreateReplacesOnlyACompleteTable) {
  MakeTable("keep", {{"OLD", "C", 4, 0}}, {" data"});
  ::chmod(Path("keep.dbf").c_str(), 0640);
  const std::vector<std::uint8_t> old_bytes = ReadBytes(dir_ / "keep.dbf");
  auto files = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      names.push_back(entry.path().filename().string());
    return names;
  };

  // A refused field, then the close that follows it: the old table stays.
  int error = 0;
  int h = Open("keep", CreateReplacingExisting, error);
  ASSERT_EQ(error, Ok);
  DbAddField(h, error, 0, "GOOD", "C", 5, 0);
  DbAddField(h, error, 0, "BAD-NAME", "C", 5, 0);
  EXPECT_EQ(error, InvalidFieldName);
  Close(h, error);
  EXPECT_EQ(ReadBytes(dir_ / "keep.dbf"), old_bytes);
  EXPECT_EQ(files(), std::vector<std::string>{"keep.dbf"});

  // Refused at the end of the structure: the same.
  h = Open("keep", CreateReplacingExisting, error);
  DbEndStructure(h, error);
  EXPECT_EQ(error, NoFields);
  Close(h, error);
  EXPECT_EQ(ReadBytes(dir_ / "keep.dbf"), old_bytes);
  EXPECT_EQ(files(), std::vector<std::string>{"keep.dbf"});

  // A complete structure replaces it, keeping its permissions.
  h = CreateOpen("keep", {{"NEW", "N", 3, 0}});
  EXPECT_EQ(ReadBytes(dir_ / "keep.dbf").size(), 66u);
  Close(h, error);
  EXPECT_EQ(files(), std::vector<std::string>{"keep.dbf"});
  struct stat info;
  ASSERT_EQ(::stat(Path("keep.dbf").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  h = Open("keep", OpenExisting, error);
  int number = 1, width = 0, decimals = 0;
  std::string name, type;
  DbFieldInfo(h, error, number, name, type, width, decimals);
  EXPECT_EQ(name, "NEW");
  EXPECT_EQ(RecordCount(h), 0);
}

TEST_F(TableTest, CreateThroughASymbolicLinkReplacesItsTarget) {
  std::filesystem::create_directory(dir_ / "real");
  MakeTable("real/t.dbf", {{"OLD", "C", 4, 0}}, {});
  std::filesystem::create_symlink("real/t.dbf", dir_ / "link.dbf");
  MakeTable("link.dbf", {{"NEW", "C", 2, 0}}, {" ab"});
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "link.dbf"));
  EXPECT_EQ(ReadBytes(dir_ / "real/t.dbf").size(), 66u + 3u);
}

// Open, read and write calls that fail as on a file the user may not write.
TEST_F(TableTest, ReadOnlyTableCanBeRead) {
  MakeTable("ro", FiveTypes, {FiveTypeRecord(1)});
  const std::vector<std::uint8_t> bytes = ReadBytes(dir_ / "ro.dbf");
  Calls().open = OpenWithoutWriting;
  int error = 0;
  const int h = Open("ro", OpenExisting, error);
  ASSERT_EQ(error, Ok);
  std::string buffer;
  DbReadRecord(h, error, 1, buffer);
  EXPECT_EQ(error, Ok);
  EXPECT_EQ(buffer, FiveTypeRecord(1));
  DbWriteRecord(h, error, 0, buffer);
  EXPECT_EQ(error, AccessDenied);
  DbWriteRecord(h, error, 1, buffer);
  EXPECT_EQ(error, AccessDenied);
  Close(h, error);
  EXPECT_EQ(error, Ok);
  EXPECT_EQ(ReadBytes(dir_ / "ro.dbf"), bytes);
}

TEST_F(TableTest, ReadOnlyFileOnDisk) {
  MakeTable("ro", FiveTypes, {FiveTypeRecord(1)});
  ::chmod(Path("ro.dbf").c_str(), 0444);
  testsupport::RunUnprivileged(dir_, [&] {
    int error = 0;
    const int h = Open("ro", OpenExisting, error);
    ASSERT_EQ(error, Ok);
    std::string buffer;
    DbReadRecord(h, error, 1, buffer);
    EXPECT_EQ(buffer, FiveTypeRecord(1));
    DbWriteRecord(h, error, 0, buffer);
    EXPECT_EQ(error, AccessDenied);
    Close(h, error);
    Open("ro", CreateReplacingExisting, error);
    EXPECT_EQ(error, AccessDenied);
  });
}

// With an 8 KB page buffer and 41-byte records, 199 records fit in one.
TEST_F(TableTest, HeaderCountFollowsEveryFlush) {
  ::setenv("DBPOOL", "8", 1);
  MakeTable("t", FiveTypes, {});
  int error = 0;
  const int h = Open("t", OpenExisting, error);
  for (int i = 1; i <= 450; ++i) DbWriteRecord(h, error, 0, FiveTypeRecord(i));
  ASSERT_EQ(error, Ok);

  // The file as a crash would leave it now: two buffers written and counted.
  std::filesystem::copy_file(dir_ / "t.dbf", dir_ / "cut.dbf");
  const std::vector<std::uint8_t> bytes = ReadBytes(dir_ / "cut.dbf");
  EXPECT_EQ(dbf::Get32(&bytes[4]), 398u);
  EXPECT_EQ(bytes.size(), 32u * 6 + 1 + 41u * 398 + 1);
  EXPECT_EQ(bytes.back(), 0x1A);
  const int cut = Open("cut", OpenExisting, error);
  ASSERT_EQ(error, Ok);
  EXPECT_EQ(RecordCount(cut), 398);
  std::string buffer;
  DbReadRecord(cut, error, 398, buffer);
  EXPECT_EQ(buffer, FiveTypeRecord(398));
  DbReadRecord(cut, error, 399, buffer);
  EXPECT_EQ(error, InvalidRecordNumber);

  Close(h, error);
  EXPECT_EQ(error, Ok);
  EXPECT_EQ(dbf::Get32(&ReadBytes(dir_ / "t.dbf")[4]), 450u);
}

TEST_F(TableTest, FailedWritesAreReported) {
  ::setenv("DBPOOL", "8", 1);
  const struct {
    int err;
    int writes_allowed;  // before the failure
    int expected;
    std::uint32_t count_on_disk;
  } cases[] = {
      {ENOSPC, 0, ENOSPC, 0},  // the first buffer's records
      {EIO, 0, 5, 0},
      {ENOSPC, 1, ENOSPC, 0},  // the byte where they begin, the end mark until then
      {ENOSPC, 2, ENOSPC, 0},  // the first buffer's count
      {ENOSPC, 3, ENOSPC, 199},
  };
  for (const auto& c : cases) {
    MakeTable("t", FiveTypes, {});
    int error = 0;
    const int h = Open("t", OpenExisting, error);
    WriteFailure::After(c.writes_allowed, c.err);
    int failed_at = 0;
    for (int i = 1; i <= 450 && failed_at == 0; ++i) {
      DbWriteRecord(h, error, 0, FiveTypeRecord(i));
      if (error != Ok) failed_at = i;
    }
    EXPECT_EQ(error, c.expected) << c.err << " after " << c.writes_allowed;
    EXPECT_EQ(failed_at, c.writes_allowed < 3 ? 200 : 399) << c.writes_allowed;
    Close(h, error);
    EXPECT_EQ(error, c.expected) << "close: " << c.err << " after " << c.writes_allowed;
    Calls() = DefaultFileCalls();
    const std::vector<std::uint8_t> bytes = ReadBytes(dir_ / "t.dbf");
    EXPECT_EQ(dbf::Get32(&bytes[4]), c.count_on_disk) << c.writes_allowed;
    // Records not counted stand behind an end-of-file mark, unless only
    // the count was still to be written.
    const std::size_t end_of_counted =
        dbf::Get16(&bytes[8]) + c.count_on_disk * dbf::Get16(&bytes[10]);
    ASSERT_LT(end_of_counted, bytes.size());
    if (c.writes_allowed % 3 != 2) {
      EXPECT_EQ(bytes[end_of_counted], dbf::EndOfFile) << c.writes_allowed;
    }
    const int again = Open("t", OpenExisting, error);
    EXPECT_EQ(error, Ok);
    EXPECT_EQ(RecordCount(again), c.count_on_disk);
    Close(again, error);
  }
}

TEST_F(TableTest, FailedRenameLeavesNoPartialFile) {
  MakeTable("t", {{"OLD", "C", 4, 0}}, {" data"});
  const std::vector<std::uint8_t> bytes = ReadBytes(dir_ / "t.dbf");
  Calls().rename = [](const char*, const char*) {
    errno = EIO;
    return -1;
  };
  int error = 0;
  const int h = Open("t", CreateReplacingExisting, error);
  DbAddField(h, error, 0, "NEW", "C", 4, 0);
  DbEndStructure(h, error);
  EXPECT_EQ(error, 5);
  Close(h, error);
  EXPECT_EQ(ReadBytes(dir_ / "t.dbf"), bytes);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

// A table whose creator stages its files: the library writes the files it
// was given, reopens them by the table's name and renames nothing, so the
// old table and memo file stay until the creator puts the new ones in place.
TEST_F(TableTest, CreatedFilesGoWhereTheCreatorSays) {
  MakeTable("t", {{"OLD", "C", 4, 0}}, {" data"});
  WriteBytes(dir_ / "t.dbt", {'o', 'l', 'd'});
  const std::vector<std::uint8_t> old_table = ReadBytes(dir_ / "t.dbf");
  WriteBytes(dir_ / "new.dbf", {});
  WriteBytes(dir_ / "new.dbt", {});
  DbCreateFilesAt(Path("t.dbf"), Path("new.dbf"), Path("new.dbt"));
  const int h = CreateOpen("t", {{"NOTE", "M", 10, 0}});
  int error = 0;
  Close(h, error);
  const int again = Open("t", OpenExisting, error);
  ASSERT_EQ(error, Ok);
  int state = 0;
  std::string memo_path;
  DbMemoInfo(again, error, state, memo_path);
  EXPECT_EQ(state, MemoFound);
  EXPECT_EQ(memo_path, Path("new.dbt"));
  std::string buffer(11, ' ');
  DbPutMemo(again, error, 1, "", "a memo", buffer);
  EXPECT_EQ(error, Ok);
  DbWriteRecord(again, error, 0, buffer);
  Close(again, error);
  EXPECT_EQ(error, Ok);
  DbCreateFilesAt(Path("t.dbf"), "", "");

  EXPECT_EQ(ReadBytes(dir_ / "t.dbf"), old_table);
  EXPECT_EQ(ReadBytes(dir_ / "t.dbt"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  const std::vector<std::uint8_t> table = ReadBytes(dir_ / "new.dbf");
  EXPECT_EQ(dbf::Get32(&table[4]), 1u);
  EXPECT_EQ(table[0], dbf::VersionDbase3 | dbf::MemoBit);
  EXPECT_EQ(ReadBytes(dir_ / "new.dbt").size(), 1024u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 4);
}

// A dBASE II table: fixed 521-byte header, 16-byte descriptors.
std::vector<std::uint8_t> DbaseTwoTable() {
  std::vector<std::uint8_t> bytes(521, 0);
  bytes[0] = 0x02;
  dbf::Put16(&bytes[1], 2);
  bytes[3] = 7;   // month
  bytes[4] = 4;   // day
  bytes[5] = 84;  // year
  dbf::Put16(&bytes[6], 1 + 6 + 4);
  std::memcpy(&bytes[8], "CITY", 4);
  bytes[8 + 11] = 'C';
  bytes[8 + 12] = 6;
  std::memcpy(&bytes[24], "POP", 3);
  bytes[24 + 11] = 'N';
  bytes[24 + 12] = 4;
  bytes[24 + 15] = 1;
  bytes[40] = 0x0D;
  for (const char* record : {" PARIS  2.1", "*ROME   2.8"})
    bytes.insert(bytes.end(), record, record + 11);
  bytes.push_back(0x1A);
  return bytes;
}

TEST_F(TableTest, DbaseTwoTableIsReadAsKindTwo) {
  WriteBytes(dir_ / "old.dbf", DbaseTwoTable());
  int error = 0;
  int handle = 0;
  int kind = 3;
  DbOpen(handle, error, Path("old"), kind, OpenExisting);
  ASSERT_EQ(error, Ok);
  open_handles_.push_back(handle);
  EXPECT_EQ(kind, 2);
  int memo = 0, fields = 0, length = 0;
  std::int64_t count = 0;
  EXPECT_EQ(Info(handle, kind, memo, count, fields, length), "07/04/84");
  EXPECT_EQ(count, 2);
  EXPECT_EQ(fields, 2);
  EXPECT_EQ(length, 11);
  int number = 2, width = 0, decimals = 0;
  std::string name, type;
  DbFieldInfo(handle, error, number, name, type, width, decimals);
  EXPECT_EQ(name, "POP");
  EXPECT_EQ(type, "N");
  EXPECT_EQ(width, 4);
  EXPECT_EQ(decimals, 1);
  std::string buffer;
  DbReadRecord(handle, error, 2, buffer);
  EXPECT_EQ(buffer, "*ROME   2.8");
  DbWriteRecord(handle, error, 0, buffer);
  EXPECT_EQ(error, WrongState) << "dBASE II tables are read only";
  int mark = -1;
  DbLanguageDriver(handle, error, mark);
  EXPECT_EQ(mark, 0) << "a dBASE II header has no language driver";
}

}  // namespace
}  // namespace tablelib::testing
