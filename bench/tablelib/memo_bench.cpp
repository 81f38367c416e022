// Memos written and read the ways the two programs do it: short memos put
// in one call (LOADTAB's items that lie in a piece) and in pieces (its long
// items), read whole by DbFieldText and in pieces by DbStartMemoText
// (DUMPTAB's export), so that the pieces' cost for the usual short memo
// stays in view. MB/s counts the memos' text.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/tablelib/tablelib.h"

namespace tablelib {
namespace {

constexpr int RecordLength = 11;  // the flag and one M field

std::string MemoTablePath(std::int64_t records) {
  const std::string name =
      "tablelib-memo-bench-" + std::to_string(::getpid()) + "-" + std::to_string(records) + ".dbf";
  return (std::filesystem::temp_directory_path() / name).string();
}

std::string MemoText(std::int64_t r) {
  return "a short note of a few words about record " + std::to_string(r);
}

void Remove(const std::string& path) {
  std::filesystem::remove(path);
  std::filesystem::remove(path.substr(0, path.size() - 1) + "t");
}

// A table of records memos; 0, or the first error.
int WriteMemos(const std::string& path, std::int64_t records, bool in_pieces, std::int64_t& bytes) {
  int handle = 0, error = 0, scratch = 0, kind = TableKindDbase3;
  DbOpen(handle, error, path, kind, CreateReplacingExisting);
  DbAddField(handle, error, 0, "NOTES", "M", 10, 0);
  if (error == Ok) DbEndStructure(handle, error);
  DbClose(handle, scratch, CloseWrite);
  if (error == Ok) DbOpen(handle, error, path, kind, OpenExisting);
  std::string buffer(RecordLength, ' ');
  for (std::int64_t r = 0; r < records && error == Ok; ++r) {
    const std::string text = MemoText(r);
    bytes += static_cast<std::int64_t>(text.size());
    if (in_pieces) {
      const std::string_view view = text;
      DbBeginMemo(handle, error, 1, "", buffer);
      if (error == Ok) DbAppendMemo(handle, error, view.substr(0, 10));
      if (error == Ok) DbAppendMemo(handle, error, view.substr(10));
      if (error == Ok) DbEndMemo(handle, error, buffer);
    } else {
      DbPutMemo(handle, error, 1, "", text, buffer);
    }
    if (error == Ok) DbWriteRecord(handle, error, 0, buffer);
  }
  DbClose(handle, error == Ok ? error : scratch, CloseWrite);
  return error;
}

void Write(benchmark::State& state, bool in_pieces) {
  const std::string path = MemoTablePath(state.range(0));
  std::int64_t bytes = 0;
  for (auto _ : state) {
    if (const int error = WriteMemos(path, state.range(0), in_pieces, bytes); error != Ok) {
      state.SkipWithError(("error " + std::to_string(error)).c_str());
      break;
    }
  }
  Remove(path);
  state.SetBytesProcessed(bytes);
}

void Read(benchmark::State& state, bool in_pieces) {
  const std::string path = MemoTablePath(state.range(0));
  std::int64_t written = 0;
  if (WriteMemos(path, state.range(0), false, written) != Ok) {
    state.SkipWithError("the table was not written");
    return;
  }
  std::int64_t bytes = 0;
  for (auto _ : state) {
    int handle = 0, error = 0, kind = TableKindDbase3;
    DbOpen(handle, error, path, kind, OpenExisting);
    std::string record, text;
    for (std::int64_t r = 1; r <= state.range(0) && error == Ok; ++r) {
      DbReadRecord(handle, error, r, record);
      if (in_pieces) {
        bool done = false;
        DbStartMemoText(handle, error, 1, record, text, done);
        while (error == Ok && !done) DbNextMemoText(handle, error, text, done);
      } else {
        DbFieldText(handle, error, 1, record, text);
      }
      bytes += static_cast<std::int64_t>(text.size());
    }
    DbClose(handle, error, CloseWrite);
  }
  Remove(path);
  state.SetBytesProcessed(bytes);
}

void BM_PutMemo(benchmark::State& state) { Write(state, false); }
void BM_PutMemoInPieces(benchmark::State& state) { Write(state, true); }
void BM_MemoText(benchmark::State& state) { Read(state, false); }
void BM_MemoTextInPieces(benchmark::State& state) { Read(state, true); }

BENCHMARK(BM_PutMemo)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PutMemoInPieces)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoText)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoTextInPieces)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tablelib

BENCHMARK_MAIN();
