// Records without a call per value: plans of the fields' places, records
// built in the page buffer and records viewed there must give the same
// tables, counts and errors as the per-value calls.
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>

#include "platform/tablelib/dbf_format.h"
#include "test_tables.h"

namespace tablelib::testing {
namespace {

// 41-byte records: 199 of them fill an 8 KB page buffer.
const std::vector<FieldSpec> Fields = {
    {"NAME", "C", 12, 0}, {"AMOUNT", "N", 9, 2}, {"PAID", "L", 1, 0},
    {"DUE", "D", 8, 0},   {"CODE", "C", 10, 0}};
const std::vector<std::string_view> Names = {"NAME", "AMOUNT", "PAID", "DUE", "CODE"};
constexpr int Length = 41;

// Record i's values, each as wide as its field.
std::vector<std::string> Values(int i) {
  char amount[16], due[16];
  std::snprintf(amount, sizeof amount, "%9d", i * 7);
  std::snprintf(due, sizeof due, "%08d", 19900101 + i % 28);
  std::string name = "NAME" + std::to_string(i);
  std::string code = std::to_string(i * 13);
  name.resize(12, ' ');
  code.resize(10, ' ');
  return {name, amount, i % 2 ? "T" : "F", due, code};
}

std::int64_t Count(int handle) {
  int error = 0, kind = 0, memo = 0, fields = 0, length = 0;
  std::int64_t count = -1;
  std::string date;
  DbInfo(handle, error, kind, memo, count, fields, length, date);
  return count;
}

// Appends records from..to the per-value way.
void AppendPerValue(int handle, int from, int to) {
  int error = 0;
  for (int i = from; i <= to; ++i) {
    std::string record(Length, ' ');
    const std::vector<std::string> values = Values(i);
    for (std::size_t f = 0; f < Names.size(); ++f) {
      DbPutField(handle, error, 0, Names[f], values[f], record);
      ASSERT_EQ(error, Ok);
    }
    DbWriteRecord(handle, error, 0, record);
    ASSERT_EQ(error, Ok) << i;
  }
}

// Appends records from..to built in place from a plan; the error of the
// first call that failed, and at which record.
int AppendBuilt(int handle, int from, int to, int& failed_at) {
  int error = 0;
  std::vector<FieldPlace> plan;
  DbPlanFields(handle, error, Names, plan);
  if (error != Ok) return error;
  for (int i = from; i <= to; ++i) {
    std::span<char> record;
    DbBuildRecord(handle, error, record);
    if (error != Ok) {
      failed_at = i;
      return error;
    }
    EXPECT_EQ(record.size(), static_cast<std::size_t>(Length));
    EXPECT_EQ(std::string_view(record.data(), record.size()), std::string(Length, ' '));
    const std::vector<std::string> values = Values(i);
    for (std::size_t f = 0; f < plan.size(); ++f)
      std::memcpy(record.data() + plan[f].offset, values[f].data(), values[f].size());
    DbAppendBuilt(handle, error);
    if (error != Ok) {
      failed_at = i;
      return error;
    }
  }
  return Ok;
}

class InPlaceTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    ::setenv("DBPOOL", "8", 1);
  }

  // The table after the steps, both ways: the per-value calls and the calls
  // in place must leave the same bytes (the date included: both are today).
  template <typename Steps>
  void ExpectSameTables(Steps steps) {
    for (bool built : {false, true}) {
      const std::string name = built ? "built" : "per-value";
      MakeTable(name, Fields, {});
      steps(name, built);
    }
    const std::vector<std::uint8_t> per_value = ReadBytes(dir_ / "per-value.dbf");
    EXPECT_GT(per_value.size(), 32u * 6 + 2);
    EXPECT_EQ(ReadBytes(dir_ / "built.dbf"), per_value);
  }

  void Append(int handle, bool built, int from, int to) {
    if (!built) return AppendPerValue(handle, from, to);
    int failed_at = 0;
    EXPECT_EQ(AppendBuilt(handle, from, to, failed_at), Ok) << failed_at;
  }
};

TEST_F(InPlaceTest, PlanGivesTheLibrarysPlaces) {
  const int h = CreateOpen("t", Fields);
  int error = -1;
  std::vector<FieldPlace> plan;
  const std::vector<std::string_view> names = {"due", " Name ", "CODE", "PAID"};
  DbPlanFields(h, error, names, plan);
  ASSERT_EQ(error, Ok);
  ASSERT_EQ(plan.size(), 4u);
  const int expected[][3] = {{4, 23, 8}, {1, 1, 12}, {5, 31, 10}, {3, 22, 1}};
  for (std::size_t i = 0; i < plan.size(); ++i) {
    EXPECT_EQ(plan[i].field_number, expected[i][0]) << names[i];
    EXPECT_EQ(plan[i].offset, expected[i][1]) << names[i];
    EXPECT_EQ(plan[i].width, expected[i][2]) << names[i];
    int offset = 0, width = 0;
    DbFieldPlace(h, error, plan[i].field_number, offset, width);
    EXPECT_EQ(offset, plan[i].offset);
    EXPECT_EQ(width, plan[i].width);
  }
}

TEST_F(InPlaceTest, LookupsByNameGoRoundTheFields) {
  // Record after record, each field asked for by its name as stored, with
  // calls of other kinds between: every one finds its own field.
  const int h = CreateOpen("t", Fields);
  int error = 0;
  for (int i = 1; i <= 3; ++i) {
    std::string record(Length, ' ');
    const std::vector<std::string> values = Values(i);
    for (std::size_t f = 0; f < Names.size(); ++f) {
      DbPutField(h, error, 0, Names[f], values[f], record);
      ASSERT_EQ(error, Ok);
    }
    DbPutField(h, error, 2, "", values[1], record);
    EXPECT_EQ(error, Ok);
    DbPutField(h, error, 0, "CODE", "short", record);
    EXPECT_EQ(error, InvalidFieldWidth);
    for (std::size_t f = 0; f < Names.size(); ++f) {
      int number = 0;
      std::string name(Names[f]);
      std::string value;
      DbGetField(h, error, number, name, value, record);
      ASSERT_EQ(error, Ok);
      EXPECT_EQ(number, static_cast<int>(f) + 1);
      EXPECT_EQ(name, Names[f]);
      EXPECT_EQ(value, values[f]);
    }
    std::string wrong_length(Length - 1, ' ');
    DbPutField(h, error, 0, "NAME", values[0], wrong_length);
    EXPECT_EQ(error, BufferLengthMismatch);
  }
}

TEST_F(InPlaceTest, PlanRefusesAsThePutDoes) {
  const int h = CreateOpen("t", Fields);
  int defining_error = 0;
  const int defining = Open("d", CreateReplacingExisting, defining_error);
  ASSERT_EQ(defining_error, Ok);
  const struct {
    int handle;
    std::vector<std::string_view> names;
    int error;
    std::size_t planned;  // the index of the name refused
  } cases[] = {
      {h, {"NAME", "MISSING", "CODE"}, FieldNotFound, 1},
      {h, {"NAME", "AMOUNT", "1BAD"}, InvalidFieldName, 2},
      {h, {""}, InvalidFieldName, 0},
      {h, {}, Ok, 0},
      {defining, {"NAME"}, WrongState, 0},
      {h + 40, {"NAME"}, InvalidHandle, 0},
      {0, {"NAME"}, InvalidHandle, 0},
  };
  for (const auto& c : cases) {
    int error = -1;
    std::vector<FieldPlace> plan(3);
    DbPlanFields(c.handle, error, c.names, plan);
    EXPECT_EQ(error, c.error) << c.handle;
    EXPECT_EQ(plan.size(), c.planned) << c.handle;
    // The put by name refuses the same name with the same number.
    if (c.error == FieldNotFound || c.error == InvalidFieldName) {
      std::string record(Length, ' ');
      DbPutField(c.handle, error, 0, c.names[c.planned], "x", record);
      EXPECT_EQ(error, c.error);
    }
  }
}

TEST_F(InPlaceTest, BuiltRecordsMakeTheSameTables) {
  // Several page buffers; a table reopened with records to append after;
  // appends after reads and a rewrite elsewhere in the table.
  ExpectSameTables([&](const std::string& name, bool built) {
    int error = 0;
    int h = Open(name, OpenExisting, error);
    ASSERT_EQ(error, Ok);
    Append(h, built, 1, 450);
    EXPECT_EQ(Count(h), 450);
    Close(h, error);
    ASSERT_EQ(error, Ok);
    h = Open(name, OpenExisting, error);
    Append(h, built, 451, 460);
    std::string buffer;
    DbReadRecord(h, error, 3, buffer);
    Append(h, built, 461, 470);
    buffer[0] = '*';
    DbWriteRecord(h, error, 3, buffer);
    ASSERT_EQ(error, Ok);
    Append(h, built, 471, 700);
    EXPECT_EQ(Count(h), 700);
    Close(h, error);
    EXPECT_EQ(error, Ok);
  });
  // A table appended to in create mode, straight after its structure.
  const int h = CreateOpen("direct", Fields);
  Append(h, true, 1, 3);
  int error = 0;
  Close(h, error);
  const int p = CreateOpen("direct-per-value", Fields);
  Append(p, false, 1, 3);
  Close(p, error);
  EXPECT_EQ(ReadBytes(dir_ / "direct.dbf"), ReadBytes(dir_ / "direct-per-value.dbf"));
}

TEST_F(InPlaceTest, OtherRecordCallsDropTheBuiltRecord) {
  // Each call between the build and the append: the record is not appended
  // and the table is as if it had never been built.
  const struct {
    const char* call;
    void (*between)(int handle);
  } cases[] = {
      {"read", [](int h) { std::string b; int e = 0; DbReadRecord(h, e, 1, b); }},
      {"view", [](int h) { std::string_view v; int e = 0; DbViewRecord(h, e, 1, v); }},
      {"view records",
       [](int h) {
         std::string_view v;
         std::int64_t n = 0;
         int e = 0;
         DbViewRecords(h, e, 1, v, n);
       }},
      {"rewrite", [](int h) { int e = 0; DbWriteRecord(h, e, 1, std::string(Length, '-')); }},
      {"append", [](int h) { int e = 0; DbWriteRecord(h, e, 0, std::string(Length, '+')); }},
      {"refused write", [](int h) { int e = 0; DbWriteRecord(h, e, 0, "short"); }},
      {"refused read", [](int h) { std::string b; int e = 0; DbReadRecord(h, e, 9, b); }},
  };
  for (const auto& c : cases) {
    for (bool built : {false, true}) {
      const std::string name = built ? "built" : "plain";
      MakeTable(name, Fields, {std::string(Length, 'a')});
      int error = 0;
      const int h = Open(name, OpenExisting, error);
      std::span<char> record;
      if (built) {
        DbBuildRecord(h, error, record);
        ASSERT_EQ(error, Ok);
        std::memset(record.data(), 'b', record.size());
      }
      c.between(h);
      if (built) {
        DbAppendBuilt(h, error);
        EXPECT_EQ(error, WrongState) << c.call;
      }
      Close(h, error);
      EXPECT_EQ(error, Ok);
    }
    EXPECT_EQ(ReadBytes(dir_ / "built.dbf"), ReadBytes(dir_ / "plain.dbf")) << c.call;
  }
  // A record built and then closed is no record.
  MakeTable("closed", Fields, {std::string(Length, 'a')});
  const std::vector<std::uint8_t> before = ReadBytes(dir_ / "closed.dbf");
  int error = 0;
  const int h = Open("closed", OpenExisting, error);
  std::span<char> record;
  DbBuildRecord(h, error, record);
  ASSERT_EQ(error, Ok);
  Close(h, error);
  EXPECT_EQ(error, Ok);
  EXPECT_EQ(ReadBytes(dir_ / "closed.dbf"), before);
}

TEST_F(InPlaceTest, BuildRefusesAsTheAppendDoes) {
  MakeTable("t", Fields, {std::string(Length, 'a')});
  int error = 0;
  const int defining = Open("d", CreateReplacingExisting, error);
  Calls().open = OpenWithoutWriting;
  const int read_only = Open("t", OpenExisting, error);
  ASSERT_EQ(error, Ok);
  Calls() = DefaultFileCalls();
  const int writable = Open("t", OpenExisting, error);
  const struct {
    int handle;
    int error;
  } cases[] = {{0, InvalidHandle}, {writable + 40, InvalidHandle}, {defining, WrongState},
               {read_only, AccessDenied}};
  for (const auto& c : cases) {
    std::span<char> record;
    DbBuildRecord(c.handle, error, record);
    EXPECT_EQ(error, c.error) << c.handle;
    DbWriteRecord(c.handle, error, 0, std::string(Length, ' '));
    EXPECT_EQ(error, c.error) << "the append agrees: " << c.handle;
    DbAppendBuilt(c.handle, error);
    EXPECT_EQ(error, c.handle == 0 || c.handle == writable + 40 ? InvalidHandle : WrongState);
  }
  // Nothing built yet, or appended already.
  DbAppendBuilt(writable, error);
  EXPECT_EQ(error, WrongState);
  std::span<char> record;
  DbBuildRecord(writable, error, record);
  DbAppendBuilt(writable, error);
  EXPECT_EQ(error, Ok);
  DbAppendBuilt(writable, error);
  EXPECT_EQ(error, WrongState);
  EXPECT_EQ(Count(writable), 2);
}

TEST_F(InPlaceTest, BuiltRecordsAreCountedOnlyOnceWritten) {
  MakeTable("t", Fields, {});
  int error = 0;
  const int h = Open("t", OpenExisting, error);
  int failed_at = 0;
  ASSERT_EQ(AppendBuilt(h, 1, 450, failed_at), Ok);
  // As a crash would leave the file: two buffers written and counted, the
  // end-of-file mark behind them.
  std::vector<std::uint8_t> bytes = ReadBytes(dir_ / "t.dbf");
  EXPECT_EQ(dbf::Get32(&bytes[4]), 398u);
  EXPECT_EQ(bytes.size(), 32u * 6 + 1 + 41u * 398 + 1);
  EXPECT_EQ(bytes.back(), dbf::EndOfFile);
  Close(h, error);
  EXPECT_EQ(error, Ok);
  bytes = ReadBytes(dir_ / "t.dbf");
  EXPECT_EQ(dbf::Get32(&bytes[4]), 450u);
  EXPECT_EQ(bytes.size(), 32u * 6 + 1 + 41u * 450 + 1);
}

TEST_F(InPlaceTest, FailedWriteIsReportedByTheBuild) {
  // The full page buffer is written when record 200 is asked for.
  for (int writes_allowed : {0, 3}) {
    MakeTable("t", Fields, {});
    int error = 0;
    const int h = Open("t", OpenExisting, error);
    WriteFailure::After(writes_allowed, ENOSPC);
    int failed_at = 0;
    EXPECT_EQ(AppendBuilt(h, 1, 450, failed_at), ENOSPC);
    EXPECT_EQ(failed_at, writes_allowed == 0 ? 200 : 399);
    Close(h, error);
    EXPECT_EQ(error, ENOSPC);
    Calls() = DefaultFileCalls();
    EXPECT_EQ(dbf::Get32(&ReadBytes(dir_ / "t.dbf")[4]), writes_allowed == 0 ? 0u : 199u);
  }
}

// Past its first 4 MiB of records a table is written behind, by a thread of
// its own. A write that fails there fails a later build or the close with
// its error, and nothing is written after it: the file is left as the
// writes made in turn leave it, its count covering only records in it.
TEST_F(InPlaceTest, FailedWriteBehindIsReported) {
  ::setenv("DBPOOL", "8", 1);
  constexpr int Records = 160000;  // 6.6 MB, in pages of 199 records, 3 writes each
  constexpr std::uint32_t PerPage = 199;
  const struct {
    int writes_allowed;  // before the failure, all past the first 4 MiB (514 pages)
    int err;
    int expected;
  } cases[] = {
      {3 * 600, ENOSPC, ENOSPC},      // a page's records
      {3 * 600 + 1, ENOSPC, ENOSPC},  // the byte where they begin
      {3 * 600 + 2, EIO, 5},          // the page's count
      {3 * 700, ENOSPC, ENOSPC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.writes_allowed);
    MakeTable("t", Fields, {});
    int error = 0;
    const int h = Open("t", OpenExisting, error);
    WriteFailure::After(c.writes_allowed, c.err);
    int failed_at = 0;
    const int built = AppendBuilt(h, 1, Records, failed_at);
    const std::uint32_t counted = static_cast<std::uint32_t>(c.writes_allowed / 3) * PerPage;
    if (built != Ok) {
      EXPECT_EQ(built, c.expected);
      EXPECT_GT(failed_at, static_cast<int>(counted + PerPage));
    }
    Close(h, error);
    EXPECT_EQ(error, c.expected);
    Calls() = DefaultFileCalls();
    const std::vector<std::uint8_t> bytes = ReadBytes(dir_ / "t.dbf");
    EXPECT_EQ(dbf::Get32(&bytes[4]), counted);
    const std::size_t end_of_counted = dbf::Get16(&bytes[8]) + counted * std::size_t{Length};
    const bool records_written = c.writes_allowed % 3 != 0;
    EXPECT_EQ(bytes.size(), end_of_counted + (records_written ? PerPage * Length : 0) + 1);
    ASSERT_LT(end_of_counted, bytes.size());
    if (c.writes_allowed % 3 != 2) {
      EXPECT_EQ(bytes[end_of_counted], dbf::EndOfFile);
    }
    EXPECT_EQ(bytes.back(), dbf::EndOfFile);
    const int again = Open("t", OpenExisting, error);
    EXPECT_EQ(error, Ok);
    EXPECT_EQ(Count(again), counted);
    Close(again, error);
  }
}

TEST_F(InPlaceTest, ViewsAreTheRecordsRead) {
  MakeTable("t", Fields, {});
  int error = 0;
  int h = Open("t", OpenExisting, error);
  AppendPerValue(h, 1, 450);
  // Records still in the page buffer, then records read back from the file
  // in windows, out of order; the bytes after each view may be read.
  std::string buffer;
  std::string_view view;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i : {450, 1, 199, 200, 398, 399, 2, 450}) {
      DbViewRecord(h, error, i, view);
      ASSERT_EQ(error, Ok) << i;
      const std::string viewed(view);
      const std::string ahead(view.data() + view.size(), RecordViewSlack);
      EXPECT_EQ(ahead.size(), RecordViewSlack);
      DbReadRecord(h, error, i, buffer);
      EXPECT_EQ(viewed, buffer) << i;
      EXPECT_EQ(viewed.substr(1, 12), Values(i)[0]) << i;

      // The run from i on: whole records in a row, i's first, each as read.
      std::string_view records;
      std::int64_t count = 0;
      DbViewRecords(h, error, i, records, count);
      ASSERT_EQ(error, Ok) << i;
      ASSERT_GE(count, 1) << i;
      EXPECT_LE(i + count - 1, 450) << i;
      ASSERT_EQ(records.size(), static_cast<std::size_t>(count) * Length) << i;
      const std::string run(records);
      EXPECT_EQ(std::string(records.data() + records.size(), RecordViewSlack).size(),
                RecordViewSlack);
      for (std::int64_t k = 0; k < count; k += count > 1 ? count - 1 : 1) {
        DbReadRecord(h, error, i + k, buffer);
        EXPECT_EQ(run.substr(static_cast<std::size_t>(k) * Length, Length), buffer) << i + k;
      }
    }
    Close(h, error);
    h = Open("t", OpenExisting, error);
  }
  const struct {
    int handle;
    std::int64_t number;
    int error;
  } cases[] = {{h, 0, InvalidRecordNumber}, {h, 451, InvalidRecordNumber},
               {h, -1, InvalidRecordNumber}, {h + 40, 1, InvalidHandle}};
  const int defining = Open("d", CreateReplacingExisting, error);
  for (const auto& c : cases) {
    DbViewRecord(c.handle, error, c.number, view);
    EXPECT_EQ(error, c.error) << c.number;
    DbReadRecord(c.handle, error, c.number, buffer);
    EXPECT_EQ(error, c.error) << "the read agrees: " << c.number;
    std::int64_t count = 0;
    DbViewRecords(c.handle, error, c.number, view, count);
    EXPECT_EQ(error, c.error) << "the run agrees: " << c.number;
  }
  DbViewRecord(defining, error, 1, view);
  EXPECT_EQ(error, WrongState);
  std::int64_t count = 0;
  DbViewRecords(defining, error, 1, view, count);
  EXPECT_EQ(error, WrongState);
}

TEST_F(InPlaceTest, ViewOfARecordTheFileDoesNotHold) {
  MakeTable("t", Fields, {std::string(Length, 'a'), std::string(Length, 'b')});
  std::vector<std::uint8_t> bytes = ReadBytes(dir_ / "t.dbf");
  bytes.resize(bytes.size() - Length - 1);  // the count says 2, the file holds 1
  WriteBytes(dir_ / "t.dbf", bytes);
  int error = 0;
  const int h = Open("t", OpenExisting, error);
  ASSERT_EQ(error, Ok);
  std::string_view view;
  DbViewRecord(h, error, 2, view);
  EXPECT_EQ(error, PageAddressError);
  DbViewRecord(h, error, 1, view);
  EXPECT_EQ(error, Ok);
  EXPECT_EQ(view, std::string(Length, 'a'));
  // The run ends with the last record the file holds in full.
  std::int64_t count = 0;
  DbViewRecords(h, error, 1, view, count);
  EXPECT_EQ(error, Ok);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(view, std::string(Length, 'a'));
  DbViewRecords(h, error, 2, view, count);
  EXPECT_EQ(error, PageAddressError);
}

}  // namespace
}  // namespace tablelib::testing
