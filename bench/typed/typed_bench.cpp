// The typed conversions of the import and the export, per value, against the
// plain padded copy that the import makes without --typed. Bytes are the
// items' (import) or the stored fields' (export).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "typed/typed.h"

namespace {

struct Column {
  char type;
  int width;
  int decimals;
  std::vector<std::string> items;
};

Column MakeColumn(char type) {
  Column column{type,
                type == 'N'   ? 12
                : type == 'D' ? 8
                : type == 'L' ? 1
                              : 30,
                type == 'N' ? 2 : 0,
                {}};
  const char* logicals[] = {"T", "false", "Y", "no", "1", "0"};
  for (int i = 0; i < 1000; ++i) {
    int n = i * 7919 % 100000;
    switch (type) {
      case 'N': {
        std::string number(i % 3 ? "" : "-");
        number += std::to_string(n);
        number += '.';
        number += std::to_string(n % 1000);
        column.items.push_back(number);
        break;
      }
      case 'D':
        column.items.push_back(std::to_string(1950 + n % 70) + "-0" + std::to_string(1 + n % 9) +
                               "-" + std::to_string(10 + n % 18));
        break;
      case 'L':
        column.items.push_back(logicals[i % 6]);
        break;
      default:
        column.items.push_back("Customer " + std::to_string(n) + " Street");
        break;
    }
  }
  return column;
}

void ToFieldBench(benchmark::State& state, char type) {
  const Column column = MakeColumn(type);
  std::string field(column.width, ' ');
  std::size_t bytes = 0;
  for (const std::string& item : column.items) bytes += item.size();
  for (auto _ : state) {
    for (const std::string& item : column.items) {
      bool stored =
          typed::ToField(column.type, static_cast<std::uint8_t>(column.decimals), item, field);
      benchmark::DoNotOptimize(stored);
      benchmark::DoNotOptimize(field.data());
    }
  }
  state.SetItemsProcessed(static_cast<long>(state.iterations() * column.items.size()));
  state.SetBytesProcessed(static_cast<long>(state.iterations() * bytes));
}

// The import's way: the conversion chosen once for the column, into a
// field the library has blanked, each item followed by a 0.
void IntoBlankBench(benchmark::State& state, char type) {
  const Column column = MakeColumn(type);
  std::vector<std::string> items;
  for (const std::string& item : column.items) items.push_back(item + '\0');
  const auto decimals = static_cast<std::uint8_t>(column.decimals);
  const typed::FieldKind kind = typed::KindOf(type);
  std::string field(column.width, ' ');
  for (auto _ : state) {
    for (const std::string& terminated : items) {
      const std::string_view item(terminated.data(), terminated.size() - 1);
      bool stored = kind == typed::FieldKind::Number
                        ? typed::NumberIntoBlank(decimals, item, field, {})
                    : kind == typed::FieldKind::Date ? typed::DateIntoBlank(item, field, {})
                                                     : typed::LogicalIntoBlank(item, field);
      benchmark::DoNotOptimize(stored);
      benchmark::DoNotOptimize(field.data());
      field.assign(field.size(), ' ');
    }
  }
  state.SetItemsProcessed(static_cast<long>(state.iterations() * items.size()));
}

void FromFieldBench(benchmark::State& state, char type) {
  const Column column = MakeColumn(type);
  std::vector<std::string> stored;
  std::string field(column.width, ' ');
  for (const std::string& item : column.items) {
    typed::ToField(column.type, static_cast<std::uint8_t>(column.decimals), item, field);
    stored.push_back(field);
  }
  std::string out(column.width + 2, ' ');
  for (auto _ : state) {
    for (const std::string& value : stored) {
      bool valid = false;
      std::size_t size = typed::FromField(column.type, value, out, valid);
      benchmark::DoNotOptimize(size);
      benchmark::DoNotOptimize(valid);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(static_cast<long>(state.iterations() * stored.size()));
  state.SetBytesProcessed(static_cast<long>(state.iterations() * stored.size() * column.width));
}

void BM_ToFieldPlainC(benchmark::State& state) { ToFieldBench(state, 'C'); }
void BM_ToFieldNumber(benchmark::State& state) { ToFieldBench(state, 'N'); }
void BM_ToFieldDate(benchmark::State& state) { ToFieldBench(state, 'D'); }
void BM_ToFieldLogical(benchmark::State& state) { ToFieldBench(state, 'L'); }
void BM_NumberIntoBlank(benchmark::State& state) { IntoBlankBench(state, 'N'); }
void BM_DateIntoBlank(benchmark::State& state) { IntoBlankBench(state, 'D'); }
void BM_LogicalIntoBlank(benchmark::State& state) { IntoBlankBench(state, 'L'); }
void BM_FromFieldNumber(benchmark::State& state) { FromFieldBench(state, 'N'); }
void BM_FromFieldDate(benchmark::State& state) { FromFieldBench(state, 'D'); }
void BM_FromFieldLogical(benchmark::State& state) { FromFieldBench(state, 'L'); }

BENCHMARK(BM_ToFieldPlainC);
BENCHMARK(BM_ToFieldNumber);
BENCHMARK(BM_ToFieldDate);
BENCHMARK(BM_ToFieldLogical);
BENCHMARK(BM_NumberIntoBlank);
BENCHMARK(BM_DateIntoBlank);
BENCHMARK(BM_LogicalIntoBlank);
BENCHMARK(BM_FromFieldNumber);
BENCHMARK(BM_FromFieldDate);
BENCHMARK(BM_FromFieldLogical);

}  // namespace

BENCHMARK_MAIN();
