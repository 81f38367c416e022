// The export's hot loop: one line per record of a customer-like table.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "ascii/export_line.h"
#include "encoding/converter.h"

namespace {

struct Table {
  std::vector<ascii::ColumnSlice> columns;
  std::size_t record_length = 0;
  std::vector<std::string> records;  // each followed by the slack BuildLine reads
};

// Eleven fields of 177 bytes, as the benchmark's generator lays them out.
constexpr std::size_t Widths[] = {8, 30, 40, 20, 2, 10, 12, 6, 8, 1, 40};

// A record of values, each cut to its field's width.
std::string Record(const Table& table, const std::vector<std::string>& values) {
  std::string record(table.record_length, ' ');
  for (std::size_t i = 0; i < values.size(); ++i) {
    const ascii::ColumnSlice& c = table.columns[i];
    record.replace(c.offset, std::min(values[i].size(), c.width), values[i].substr(0, c.width));
  }
  return record + std::string(ascii::RecordSlack, ' ');
}

Table Layout() {
  Table table;
  std::size_t offset = 1;
  for (std::size_t w : Widths) {
    table.columns.push_back({offset, w});
    offset += w;
  }
  table.record_length = offset;
  return table;
}

// Numbers of up to five digits in every field; every fifth record holds
// quotation marks.
Table MakeTable(bool quotes) {
  Table table = Layout();
  for (int i = 0; i < 1000; ++i) {
    std::vector<std::string> values;
    for (std::size_t w : Widths) {
      std::string value = std::to_string(i * 7919 % 100000);
      if (quotes && i % 5 == 0 && w >= 20) value = "Call \"" + value + "\" first";
      values.push_back(value);
    }
    table.records.push_back(Record(table, values));
  }
  return table;
}

// Values like the generator's: names and addresses of 15 to 35 bytes that
// end in the second or third block of their fields, most notes empty, every
// fifth with quotation marks.
Table MakeCustomers(bool accents = false) {
  Table table = Layout();
  const char* const streets[] = {"Main Street", "Oak Avenue", "Pine Road", "Maple Lane"};
  const char* const cities[] = {"Riverside", "Franklin", "Greenville", "Bristol", "Clinton"};
  for (int i = 1; i <= 1000; ++i) {
    const std::string n = std::to_string(i * 37);
    table.records.push_back(Record(
        table,
        {n,
         (accents && i % 4 == 0 ? "Kunde M\xfcller " : "Customer ") + n +
             (i % 2 ? ", Ltd" : ", Inc"),
         n + " " + streets[i % 4] + ", Suite " + n + ", Floor " + std::to_string(i % 9),
         cities[i % 5], "CA", std::to_string(10000 + i * 7919 % 89999),
         std::to_string(-(i % 5000)) + "." + std::to_string(10 + i % 90), std::to_string(i % 100),
         "19810202", i % 3 ? "T" : "F", i % 5 == 0 ? "Call \"" + n + "\" first, then write" : ""}));
  }
  return table;
}

void Lines(benchmark::State& state, const Table& table, bool flag) {
  const auto path = static_cast<ascii::Scan>(state.range(0));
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

// The customers' lines as --typed (N, D and L by their types) and
// --encoding cp1252 (C through the code page's table) write them.
void OptionLines(benchmark::State& state, Table table, bool typed, bool converted) {
  using ascii::ValueKind;
  const ValueKind types[] = {ValueKind::Number,  ValueKind::Text,   ValueKind::Text,
                             ValueKind::Text,    ValueKind::Text,   ValueKind::Text,
                             ValueKind::Number,  ValueKind::Number, ValueKind::Date,
                             ValueKind::Logical, ValueKind::Text};
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    if (typed) table.columns[i].kind = types[i];
    if (converted && types[i] == ValueKind::Text) table.columns[i].kind = ValueKind::Converted;
  }
  std::string error;
  std::optional<encoding::Converter> converter =
      encoding::Converter::Open("cp1252", encoding::Direction::FromTable, error);
  const std::optional<encoding::ByteTable> bytes = converter->MakeByteTable();
  const auto path = static_cast<ascii::Scan>(state.range(0));
  std::string out(ascii::MaxLineLength(table.record_length, table.columns.size(), 4), ' ');
  const ascii::LinePlan plan(table.columns, false, path, ',', &*bytes);
  typed::RefusalTally invalid;
  invalid.Reset(table.columns.size());
  ascii::LineCounts counts{&invalid};
  std::size_t bytes_out = 0;
  for (auto _ : state) {
    for (const std::string& record : table.records) {
      char* end = ascii::BuildLine(out.data(), std::string_view(record.data(), table.record_length),
                                   plan, counts);
      bytes_out += static_cast<std::size_t>(end - out.data());
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(static_cast<long>(state.iterations() * table.records.size()));
  state.SetBytesProcessed(static_cast<long>(bytes_out));
}

void BM_LinesPlain(benchmark::State& state) { Lines(state, MakeTable(false), false); }
void BM_LinesWithQuotes(benchmark::State& state) { Lines(state, MakeTable(true), false); }
void BM_LinesWithFlag(benchmark::State& state) { Lines(state, MakeTable(true), true); }
void BM_LinesOfCustomers(benchmark::State& state) { Lines(state, MakeCustomers(), false); }

// Each path this machine runs, by number (1 SSE2, 2 portable).
void EveryPath(benchmark::internal::Benchmark* b) {
  for (ascii::Scan scan : ascii::Scans())
    if (scan != ascii::Scan::Avx2) b->Arg(static_cast<int>(scan));
}

void BM_LinesOfCustomersTyped(benchmark::State& state) {
  OptionLines(state, MakeCustomers(), true, false);
}
void BM_LinesOfCustomersConverted(benchmark::State& state) {
  OptionLines(state, MakeCustomers(), false, true);
}
// Every fourth name with a letter above 127: those records through the table.
void BM_LinesOfCustomersConvertedAccents(benchmark::State& state) {
  OptionLines(state, MakeCustomers(true), false, true);
}
void BM_LinesOfCustomersTypedConverted(benchmark::State& state) {
  OptionLines(state, MakeCustomers(true), true, true);
}

BENCHMARK(BM_LinesPlain)->Apply(EveryPath);
BENCHMARK(BM_LinesWithQuotes)->Apply(EveryPath);
BENCHMARK(BM_LinesWithFlag)->Apply(EveryPath);
BENCHMARK(BM_LinesOfCustomers)->Apply(EveryPath);
BENCHMARK(BM_LinesOfCustomersTyped)->Apply(EveryPath);
BENCHMARK(BM_LinesOfCustomersConverted)->Apply(EveryPath);
BENCHMARK(BM_LinesOfCustomersConvertedAccents)->Apply(EveryPath);
BENCHMARK(BM_LinesOfCustomersTypedConverted)->Apply(EveryPath);

}  // namespace

BENCHMARK_MAIN();
