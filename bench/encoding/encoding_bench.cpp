// Values through a code-page converter: ASCII text (copied without iconv),
// Western European text with every fourth value accented (through iconv) and
// the table's text back to UTF-8. Bytes are the values'.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "encoding/converter.h"

namespace {

std::vector<std::string> Values(bool accents) {
  std::vector<std::string> values;
  for (int i = 0; i < 1000; ++i) {
    std::string value = "Customer " + std::to_string(i * 7919 % 100000) + " Street";
    if (accents && i % 4 == 0) value += " M\xC3\xBCller Caf\xC3\xA9";
    values.push_back(value);
  }
  return values;
}

void Convert(benchmark::State& state, encoding::Direction direction, bool accents) {
  std::string error;
  std::optional<encoding::Converter> converter =
      encoding::Converter::Open("cp1252", direction, error);
  if (!converter) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<std::string> values = Values(accents);
  if (direction == encoding::Direction::FromTable) {
    std::optional<encoding::Converter> to =
        encoding::Converter::Open("cp1252", encoding::Direction::ToTable, error);
    std::string field(64, ' ');
    for (std::string& value : values) value.assign(field.data(), to->Convert(value, field).size);
  }
  std::size_t bytes = 0;
  for (const std::string& value : values) bytes += value.size();
  std::string target(256, ' ');
  for (auto _ : state) {
    for (const std::string& value : values) {
      encoding::Converted result = converter->Convert(value, std::span<char>(target.data(), 40));
      benchmark::DoNotOptimize(result);
      benchmark::DoNotOptimize(target.data());
    }
  }
  state.SetItemsProcessed(static_cast<long>(state.iterations() * values.size()));
  state.SetBytesProcessed(static_cast<long>(state.iterations() * bytes));
}

void BM_ToTableAscii(benchmark::State& state) {
  Convert(state, encoding::Direction::ToTable, false);
}
void BM_ToTableAccents(benchmark::State& state) {
  Convert(state, encoding::Direction::ToTable, true);
}
void BM_FromTableAccents(benchmark::State& state) {
  Convert(state, encoding::Direction::FromTable, true);
}

BENCHMARK(BM_ToTableAscii);
BENCHMARK(BM_ToTableAccents);
BENCHMARK(BM_FromTableAccents);

}  // namespace

BENCHMARK_MAIN();
