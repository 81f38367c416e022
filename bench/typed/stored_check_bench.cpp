// The import's check of N, D and L values as stored, per record of the
// bench data's layout (N 8, then N 12, N 6, D 8 and L 1 side by side): the
// field-by-field kernels against each record kernel, on records whose
// numbers keep their lengths (one shape) and on records whose lengths
// change from record to record (a new shape nearly every time).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "typed/stored_check.h"

namespace {

const std::vector<typed::StoredField> Fields = {
    {'N', 1, 8}, {'N', 111, 12}, {'N', 123, 6}, {'D', 129, 8}, {'L', 137, 1}};
constexpr std::size_t RecordLength = 178;
constexpr std::size_t Records = 1024;

// The records one after another, each with the slack its windows may read.
std::string MakeRecords(bool changing) {
  std::mt19937 random(20270102);
  std::string records;
  for (std::size_t r = 0; r < Records; ++r) {
    std::string record(RecordLength + 2 * typed::WindowBytes, ' ');
    const auto put = [&](std::size_t at, const std::string& value) {
      record.replace(at, value.size(), value);
    };
    const unsigned scale = changing ? 1 + random() % 6 : 4;
    const auto number = [&](unsigned digits) {
      return std::to_string(random() % (1U << (3 * digits)));
    };
    put(1, std::to_string(100000 + r));
    std::string amount(1, '-');
    amount += number(scale);
    amount += '.';
    amount += std::to_string(10 + random() % 90);
    put(111, amount);
    put(123, number(changing ? 1 + random() % 5 : 3));
    char date[9];
    std::snprintf(date, sizeof date, "%04d%02d%02d", static_cast<int>(1950 + r % 70),
                  static_cast<int>(1 + r % 12), static_cast<int>(1 + r % 28));
    put(129, date);
    record[137] = "TF"[r % 2];
    records += record;
  }
  return records;
}

// The kernels of one field each, as the import runs them where a record
// kernel does not take a record.
bool ByField(const char* record) {
  bool common = true;
  for (const typed::StoredField& field : Fields) {
    const char* const at = record + field.offset;
    common &= field.type == 'N'   ? typed::CommonStoredNumber(at, field.width)
              : field.type == 'D' ? typed::CommonStoredDate(at)
                                  : typed::CommonStoredLogical(*at);
  }
  return common;
}

template <typename Check>
void RunOver(benchmark::State& state, bool changing, Check check) {
  const std::string records = MakeRecords(changing);
  const std::size_t stride = RecordLength + 2 * typed::WindowBytes;
  for (auto _ : state)
    for (std::size_t r = 0; r < Records; ++r)
      benchmark::DoNotOptimize(check(records.data() + r * stride));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Records));
}

void RecordKernel(benchmark::State& state, typed::RecordKernel kernel, bool changing) {
  std::vector<bool> held;
  typed::CommonLayout layout = typed::LayOut(Fields, held);
  RunOver(state, changing, [&](const char* record) { return kernel(layout, record); });
}

void BM_ByField(benchmark::State& state) { RunOver(state, state.range(0) != 0, ByField); }
void BM_RecordWords(benchmark::State& state) {
  RecordKernel(state, typed::CommonRecordWords, state.range(0) != 0);
}
#if defined(__SSE2__)
void BM_RecordSse2(benchmark::State& state) {
  RecordKernel(state, typed::CommonRecordSse2, state.range(0) != 0);
}
void BM_RecordAvx2(benchmark::State& state) {
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("bmi")) {
    state.SkipWithError("no AVX2 and BMI");
    return;
  }
  RecordKernel(state, typed::CommonRecordAvx2, state.range(0) != 0);
}
#endif

// Argument 0: one shape; 1: changing shapes.
BENCHMARK(BM_ByField)->Arg(0)->Arg(1);
BENCHMARK(BM_RecordWords)->Arg(0)->Arg(1);
#if defined(__SSE2__)
BENCHMARK(BM_RecordSse2)->Arg(0)->Arg(1);
BENCHMARK(BM_RecordAvx2)->Arg(0)->Arg(1);
#endif

}  // namespace

BENCHMARK_MAIN();
