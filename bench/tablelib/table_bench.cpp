// Appending and reading a table of 10 fields (251-byte records) the way the
// two programs do it: every field put or got by name, one call per field,
// appends through a table reopened in mode 0; reading every field's text by
// position, as an export by field type does; and both without a call per
// value: records built in the page buffer from a plan of the fields'
// places, and read as views of it. MB/s counts table bytes;
// max_rss_kb is the process's peak, so compare sizes run one per process
// (bench/tablelib/run.sh does).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/tablelib/tablelib.h"

namespace tablelib {
namespace {

struct BenchField {
  const char* name;
  const char* type;
  int width;
  int decimals;
};

constexpr BenchField Fields[] = {
    {"NAME", "C", 40, 0},  {"STREET", "C", 40, 0}, {"CITY", "C", 30, 0}, {"ZIP", "C", 10, 0},
    {"AMOUNT", "N", 12, 2}, {"COUNT", "N", 10, 0}, {"DUE", "D", 8, 0},   {"PAID", "L", 1, 0},
    {"NOTES", "C", 79, 0}, {"CODE", "C", 20, 0},
};
constexpr int FieldCount = 10;
constexpr int RecordLength = 251;
constexpr int DistinctRecords = 997;

using RecordValues = std::array<std::string, FieldCount>;

std::string Fit(std::string text, int width) {
  text.resize(static_cast<std::size_t>(width), ' ');
  return text;
}

// Built in place: GCC 12 warns on a temporary concatenation.
std::string Numbered(const char* prefix, std::int64_t number, const char* suffix = "") {
  std::string text = prefix;
  text += std::to_string(number);
  text += suffix;
  return text;
}

std::vector<RecordValues> MakeValues() {
  std::vector<RecordValues> values(DistinctRecords);
  for (int r = 0; r < DistinctRecords; ++r) {
    char number[32];
    RecordValues& v = values[static_cast<std::size_t>(r)];
    v[0] = Fit(Numbered("CUSTOMER NUMBER ", r), 40);
    v[1] = Fit(Numbered("", r * 13 % 900 + 1, " HIGH STREET"), 40);
    v[2] = Fit(r % 2 ? "SPRINGFIELD" : "SHELBYVILLE", 30);
    v[3] = Fit(std::to_string(10000 + r * 37 % 89999), 10);
    std::snprintf(number, sizeof number, "%12.2f", r * 17.25);
    v[4] = number;
    std::snprintf(number, sizeof number, "%10d", r * 3);
    v[5] = number;
    std::snprintf(number, sizeof number, "%04d%02d%02d", 1990 + r % 30, 1 + r % 12, 1 + r % 28);
    v[6] = number;
    v[7].assign(1, r % 3 ? 'T' : 'F');
    v[8] = Fit(Numbered("A NOTE OF SOME LENGTH ABOUT RECORD ", r), 79);
    v[9] = Fit(Numbered("CODE-", r % 100), 20);
  }
  return values;
}

std::string TablePath(std::int64_t records) {
  std::string name = Numbered("tablelib-bench-", ::getpid());
  name += Numbered("-", records, ".dbf");
  return (std::filesystem::temp_directory_path() / name).string();
}

double MaxRssKb() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss);
}

std::vector<std::string> FieldNames() {
  std::vector<std::string> names;
  for (const BenchField& f : Fields) names.emplace_back(f.name);
  return names;
}

// Creates the table and reopens it in mode 0; 0 on failure.
int CreateAndReopen(const std::string& path, int& error) {
  int handle = 0, scratch = 0, kind = TableKindDbase3;
  DbOpen(handle, error, path, kind, CreateReplacingExisting);
  for (const BenchField& f : Fields) DbAddField(handle, error, 0, f.name, f.type, f.width, f.decimals);
  if (error == Ok) DbEndStructure(handle, error);
  DbClose(handle, scratch, CloseWrite);
  if (error != Ok) return 0;
  DbOpen(handle, error, path, kind, OpenExisting);
  return error == Ok ? handle : 0;
}

// LOADTAB's way: create, close, reopen in mode 0, put every field, append.
int AppendTable(const std::string& path, std::int64_t records,
                const std::vector<RecordValues>& values) {
  int error = 0, scratch = 0;
  const int handle = CreateAndReopen(path, error);
  if (handle == 0) return error;
  std::string buffer(RecordLength, ' ');
  const std::vector<std::string> names = FieldNames();
  for (std::int64_t r = 0; r < records && error == Ok; ++r) {
    const RecordValues& v = values[static_cast<std::size_t>(r % DistinctRecords)];
    for (int f = 0; f < FieldCount && error == Ok; ++f)
      DbPutField(handle, error, 0, names[static_cast<std::size_t>(f)], v[static_cast<std::size_t>(f)], buffer);
    if (error == Ok) DbWriteRecord(handle, error, 0, buffer);
  }
  DbClose(handle, error == Ok ? error : scratch, CloseWrite);
  return error;
}

// The fields' places worked out once; each record built in place.
int AppendBuilt(const std::string& path, std::int64_t records,
                const std::vector<RecordValues>& values) {
  int error = 0;
  const int handle = CreateAndReopen(path, error);
  if (handle == 0) return error;
  const std::vector<std::string> names = FieldNames();
  const std::vector<std::string_view> views(names.begin(), names.end());
  std::vector<FieldPlace> plan;
  DbPlanFields(handle, error, views, plan);
  for (std::int64_t r = 0; r < records && error == Ok; ++r) {
    const RecordValues& v = values[static_cast<std::size_t>(r % DistinctRecords)];
    std::span<char> record;
    DbBuildRecord(handle, error, record);
    if (error != Ok) break;
    for (int f = 0; f < FieldCount; ++f) {
      const FieldPlace& place = plan[static_cast<std::size_t>(f)];
      std::memcpy(record.data() + place.offset, v[static_cast<std::size_t>(f)].data(),
                  static_cast<std::size_t>(place.width));
    }
    DbAppendBuilt(handle, error);
  }
  int scratch = 0;
  DbClose(handle, error == Ok ? error : scratch, CloseWrite);
  return error;
}

// Each record viewed where it lies; each field's last byte taken at its place.
int ReadViews(const std::string& path, std::int64_t& checksum) {
  int handle = 0, error = 0, scratch = 0, kind = TableKindDbase3;
  DbOpen(handle, error, path, kind, OpenExisting);
  if (error != Ok) return error;
  int memo = 0, field_count = 0, length = 0;
  std::int64_t count = 0;
  std::string date;
  DbInfo(handle, error, kind, memo, count, field_count, length, date);
  std::vector<FieldPlace> plan;
  for (int f = 1; f <= field_count && error == Ok; ++f) {
    FieldPlace place{f, 0, 0};
    DbFieldPlace(handle, error, f, place.offset, place.width);
    plan.push_back(place);
  }
  for (std::int64_t n = 1; n <= count && error == Ok; ++n) {
    std::string_view record;
    DbViewRecord(handle, error, n, record);
    if (error != Ok) break;
    for (const FieldPlace& place : plan)
      checksum += static_cast<unsigned char>(record[static_cast<std::size_t>(place.offset + place.width - 1)]);
  }
  DbClose(handle, scratch, CloseWrite);
  return error;
}

// DUMPTAB's way: read each record, get every field by name, or (by_text)
// take every field's text by position.
int ReadTable(const std::string& path, std::int64_t& checksum, bool by_text) {
  int handle = 0, error = 0, scratch = 0, kind = TableKindDbase3;
  DbOpen(handle, error, path, kind, OpenExisting);
  if (error != Ok) return error;
  int memo = 0, field_count = 0, length = 0;
  std::int64_t count = 0;
  std::string date, buffer, value;
  // Each field's name kept by the caller; a lookup that finds it leaves it as it is.
  std::vector<std::string> names = FieldNames();
  DbInfo(handle, error, kind, memo, count, field_count, length, date);
  for (std::int64_t n = 1; n <= count && error == Ok; ++n) {
    DbReadRecord(handle, error, n, buffer);
    for (int f = 0; f < FieldCount && error == Ok; ++f) {
      int number = 0;
      if (by_text) {
        DbFieldText(handle, error, f + 1, buffer, value);
      } else {
        DbGetField(handle, error, number, names[static_cast<std::size_t>(f)], value, buffer);
      }
      checksum += static_cast<unsigned char>(value.back());
    }
  }
  DbClose(handle, scratch, CloseWrite);
  return error;
}

void SetCounters(benchmark::State& state, std::int64_t records) {
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(records) * RecordLength / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
  state.counters["max_rss_kb"] = MaxRssKb();
}

using AppendWay = int (*)(const std::string&, std::int64_t, const std::vector<RecordValues>&);

void Append(benchmark::State& state, AppendWay append) {
  const std::int64_t records = state.range(0);
  const std::vector<RecordValues> values = MakeValues();
  const std::string path = TablePath(records);
  for (auto _ : state) {
    if (append(path, records, values) != Ok) state.SkipWithError("append failed");
  }
  SetCounters(state, records);
  std::filesystem::remove(path);
}

void BM_Append(benchmark::State& state) { Append(state, AppendTable); }
void BM_AppendBuilt(benchmark::State& state) { Append(state, AppendBuilt); }

void BM_ReadView(benchmark::State& state) {
  const std::int64_t records = state.range(0);
  const std::string path = TablePath(records);
  if (AppendTable(path, records, MakeValues()) != Ok) state.SkipWithError("making the table failed");
  std::int64_t checksum = 0;
  for (auto _ : state) {
    if (ReadViews(path, checksum) != Ok) state.SkipWithError("read failed");
  }
  benchmark::DoNotOptimize(checksum);
  SetCounters(state, records);
  std::filesystem::remove(path);
}

void Read(benchmark::State& state, bool by_text) {
  const std::int64_t records = state.range(0);
  const std::string path = TablePath(records);
  if (AppendTable(path, records, MakeValues()) != Ok) state.SkipWithError("making the table failed");
  std::int64_t checksum = 0;
  for (auto _ : state) {
    if (ReadTable(path, checksum, by_text) != Ok) state.SkipWithError("read failed");
  }
  benchmark::DoNotOptimize(checksum);
  SetCounters(state, records);
  std::filesystem::remove(path);
}

void BM_Read(benchmark::State& state) { Read(state, false); }
void BM_ReadText(benchmark::State& state) { Read(state, true); }

BENCHMARK(BM_Append)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendBuilt)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadText)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadView)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tablelib

BENCHMARK_MAIN();
