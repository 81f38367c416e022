// The export's hot loop: one line per record of a customer-like table.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ascii/export_line.h"

namespace {

struct Table {
  std::vector<ascii::ColumnSlice> columns;
  std::size_t record_length = 0;
  std::vector<std::string> records;  // each followed by the slack BuildLine reads
};

// Eleven fields of 177 bytes, values about half as wide; every fifth record
// holds quotation marks.
Table MakeTable(bool quotes) {
  const std::size_t widths[] = {8, 30, 40, 20, 2, 10, 12, 6, 8, 1, 40};
  Table table;
  std::size_t offset = 1;
  for (std::size_t w : widths) {
    table.columns.push_back({offset, w});
    offset += w;
  }
  for (int i = 0; i < 1000; ++i) {
    std::string record(offset, ' ');
    for (const ascii::ColumnSlice& c : table.columns) {
      std::string value = std::to_string(i * 7919 % 100000);
      if (quotes && i % 5 == 0 && c.width >= 20) {
        value.insert(0, "Call \"");
        value += "\" first";
      }
      record.replace(c.offset, std::min(value.size(), c.width), value.substr(0, c.width));
    }
    table.record_length = record.size();
    table.records.push_back(record + std::string(ascii::RecordSlack, ' '));
  }
  return table;
}

void Lines(benchmark::State& state, bool quotes, bool flag) {
  const auto path = static_cast<ascii::LinePath>(state.range(0));
  const Table table = MakeTable(quotes);
  std::string out(ascii::MaxLineLength(table.record_length, table.columns.size()), ' ');
  const ascii::LinePlan plan(table.columns, flag, path);
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& record : table.records) {
      char* end =
          ascii::BuildLine(out.data(), std::string_view(record.data(), table.record_length), plan);
      bytes += static_cast<std::size_t>(end - out.data());
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(static_cast<long>(state.iterations() * table.records.size()));
  state.SetBytesProcessed(static_cast<long>(bytes));
}

void BM_LinesPlain(benchmark::State& state) { Lines(state, false, false); }
void BM_LinesWithQuotes(benchmark::State& state) { Lines(state, true, false); }
void BM_LinesWithFlag(benchmark::State& state) { Lines(state, true, true); }

// Each path this machine runs, by number (0 SSE2, 1 portable).
void EveryPath(benchmark::internal::Benchmark* b) {
  for (ascii::LinePath path : ascii::LinePaths()) b->Arg(static_cast<int>(path));
}

BENCHMARK(BM_LinesPlain)->Apply(EveryPath);
BENCHMARK(BM_LinesWithQuotes)->Apply(EveryPath);
BENCHMARK(BM_LinesWithFlag)->Apply(EveryPath);

}  // namespace

BENCHMARK_MAIN();
