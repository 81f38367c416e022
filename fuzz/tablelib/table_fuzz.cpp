// Arbitrary bytes as a table file: opening, information, field information,
// record reads and views, field gets and field texts (memos included), then
// a rewrite, an append and an append built in place, must give error
// numbers, never crash or touch memory outside their buffers. A small page buffer makes records cross buffer
// boundaries often. Bytes after a "\x1AMEMO" mark are the memo file (as
// .dbt and as .fpt).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tablelib/tablelib.h"

namespace {

using namespace tablelib;

// The scratch files: the table with extension ".dbf", its memo files.
std::string ScratchPath(const char* extension) {
  std::string name = "tablelib-fuzz-" + std::to_string(::getpid());
  name += extension;
  return (std::filesystem::temp_directory_path() / name).string();
}

const std::string& TablePath() {
  static const std::string path = ScratchPath(".dbf");
  return path;
}

const std::string MemoPaths[] = {ScratchPath(".dbt"), ScratchPath(".fpt")};

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  if (size > 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
}

void Require(bool condition) {
  if (!condition) std::abort();
}

void CheckRecord(int handle, std::int64_t number, int record_length,
                 const std::vector<std::string>& names, const std::vector<int>& widths) {
  int error = 0;
  // The view first, copied before the next call; the read must agree.
  int view_error = 0;
  std::string_view view;
  DbViewRecord(handle, view_error, number, view);
  std::string viewed;
  if (view_error == Ok) {
    viewed.assign(view.data(), view.size() + RecordViewSlack);
    viewed.resize(view.size());
  }
  // The run from the record on starts with the same bytes and ends within
  // the table; its last record is read as viewed.
  int run_error = 0;
  std::string_view run;
  std::int64_t count = 0;
  DbViewRecords(handle, run_error, number, run, count);
  std::string run_first;
  std::string run_last;
  if (run_error == Ok) {
    Require(count >= 1 && run.size() == static_cast<std::size_t>(count) * view.size());
    run_first.assign(run.substr(0, view.size()));
    run_last.assign(run.substr(run.size() - view.size()));
  }
  std::string buffer;
  if (run_error == Ok && count > 1) {
    DbReadRecord(handle, error, number + count - 1, buffer);
    Require(error == Ok && buffer == run_last);
  }
  DbReadRecord(handle, error, number, buffer);
  Require(error == view_error && error == run_error);
  if (error != Ok) return;
  Require(static_cast<int>(buffer.size()) == record_length && viewed == buffer &&
          run_first == buffer);
  for (std::size_t i = 0; i < names.size(); ++i) {
    int field_number = 0;
    std::string name = names[i];
    std::string value;
    DbGetField(handle, error, field_number, name, value, buffer);
    if (error != Ok) continue;
    Require(value.size() == static_cast<std::size_t>(widths[static_cast<std::size_t>(field_number) - 1]));
    DbPutField(handle, error, field_number, "", value, buffer);
    Require(error == Ok);
    field_number = static_cast<int>(i) + 1;
    DbGetField(handle, error, field_number, name, value, buffer);
    Require(error == Ok && value.size() == static_cast<std::size_t>(widths[i]));
  }
  std::string text;
  for (int i = 0; i <= static_cast<int>(names.size()) + 1; ++i) {
    DbFieldText(handle, error, i, buffer, text);
    const bool in_range = i >= 1 && i <= static_cast<int>(names.size());
    Require(in_range ? (error == Ok || error == PageAddressError || error < 100) : error == TooManyFields);
    if (error == PageAddressError) Require(!DbLastReason().empty());
    // Read in pieces, every value is the same text with the same error.
    std::string pieces, piece;
    bool done = false;
    int piece_error = 0;
    DbStartMemoText(handle, piece_error, i, buffer, piece, done);
    pieces = piece;
    while (piece_error == Ok && !done) {
      DbNextMemoText(handle, piece_error, piece, done);
      pieces += piece;
    }
    Require(piece_error == error && done && (error != Ok || pieces == text));
  }
}

// Appends a record built in place from a plan of the named fields'
// places, and gives in expected the same values put one by one; false
// when the names have no plan (names the lookup refuses) or a write failed.
bool AppendBuilt(int handle, int record_length, const std::vector<std::string>& names,
                 std::string& expected) {
  const std::vector<std::string_view> views(names.begin(), names.end());
  std::vector<FieldPlace> plan;
  int error = 0;
  DbPlanFields(handle, error, views, plan);
  if (error != Ok) return false;
  Require(plan.size() == names.size());
  expected.assign(static_cast<std::size_t>(record_length), ' ');
  for (std::size_t i = 0; i < plan.size(); ++i) {
    // GDAL writes fields of width 0.
    Require(plan[i].offset >= 1 && plan[i].width >= 0 &&
            plan[i].offset + plan[i].width <= record_length);
    const std::string value(static_cast<std::size_t>(plan[i].width), static_cast<char>('A' + i % 26));
    DbPutField(handle, error, 0, names[i], value, expected);
    Require(error == Ok);
  }
  std::span<char> record;
  DbBuildRecord(handle, error, record);
  if (error != Ok) return false;
  Require(record.size() == static_cast<std::size_t>(record_length));
  for (std::size_t i = 0; i < plan.size(); ++i)
    std::memset(record.data() + plan[i].offset, 'A' + static_cast<int>(i % 26),
                static_cast<std::size_t>(plan[i].width));
  DbAppendBuilt(handle, error);
  Require(error == Ok);
  return true;
}

// Rewrites record 1 and appends one record, and one built in place; a
// table that opened cleanly must then count the new records, unless a
// write failed (a record number beyond what the file system allows, say)
// and said so.
void Rewrite(std::int64_t count, int record_length, const std::vector<std::string>& names) {
  int handle = 0, error = 0, kind = TableKindDbase3;
  DbOpen(handle, error, TablePath(), kind, OpenExisting);
  Require(error == Ok);
  std::string buffer(static_cast<std::size_t>(record_length), ' ');
  if (count >= 1) DbWriteRecord(handle, error, 1, buffer);
  int append_error = 0;
  DbWriteRecord(handle, append_error, 0, buffer);
  std::string expected;
  const bool built = append_error == Ok && AppendBuilt(handle, record_length, names, expected);
  int close_error = 0;
  DbClose(handle, close_error, CloseWrite);
  if (error != Ok || append_error != Ok || close_error != Ok) return;
  DbOpen(handle, error, TablePath(), kind, OpenExisting);
  Require(error == Ok);
  int memo = 0, field_count = 0, length = 0;
  std::int64_t new_count = 0;
  std::string date, record;
  DbInfo(handle, error, kind, memo, new_count, field_count, length, date);
  Require(new_count == count + 1 + (built ? 1 : 0) && length == record_length);
  DbReadRecord(handle, error, count + 1, record);
  Require(error == Ok && record == buffer);
  if (built) {
    DbReadRecord(handle, error, new_count, record);
    Require(error == Ok && record == expected);
  }
  DbClose(handle, error, CloseWrite);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("DBPOOL", "8", 1);
  std::atexit([] {
    std::remove(TablePath().c_str());
    for (const std::string& path : MemoPaths) std::remove(path.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr char Mark[] = "\x1AMEMO";
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t mark = input.find(std::string_view(Mark, sizeof Mark - 1));
  const std::size_t table_size = mark == std::string_view::npos ? size : mark;
  WriteFile(TablePath(), data, table_size);
  for (const std::string& path : MemoPaths) {
    std::remove(path.c_str());
    if (mark != std::string_view::npos)
      WriteFile(path, data + mark + sizeof Mark - 1, size - mark - (sizeof Mark - 1));
  }

  int handle = 0, error = 0, kind = TableKindDbase3;
  DbOpen(handle, error, TablePath(), kind, OpenExisting);
  if (error != Ok) return 0;
  Require(kind == TableKindDbase2 || kind == TableKindDbase3 || kind == TableKindDbase4 ||
          kind == TableKindDbase7 || kind == TableKindFoxBase || kind == TableKindFoxPro ||
          kind == TableKindVisualFoxPro);
  int memo_state = 0;
  std::string memo_path;
  DbMemoInfo(handle, error, memo_state, memo_path);
  Require(error == Ok && (memo_state == MemoFound || mark == std::string_view::npos ||
                          memo_state == MemoNone));
  int memo = 0, field_count = 0, record_length = 0;
  std::int64_t count = 0;
  std::string date;
  DbInfo(handle, error, kind, memo, count, field_count, record_length, date);
  Require(error == Ok && record_length >= 1 && field_count >= 0);

  std::vector<std::string> names;
  std::vector<int> widths;
  for (int i = -1; i <= field_count + 1; ++i) {
    if (i == 0) continue;  // field number 0 looks a name up
    int number = i, width = 0, decimals = 0;
    std::string name, type;
    DbFieldInfo(handle, error, number, name, type, width, decimals);
    Require((error == Ok) == (i >= 1 && i <= field_count));
    if (error != Ok) continue;
    names.push_back(name);
    widths.push_back(width);
  }

  for (std::int64_t n = 0; n <= count && n <= 300; ++n)
    CheckRecord(handle, n, record_length, names, widths);
  for (std::int64_t n : {count / 2, count - 1, count, count + 1})
    CheckRecord(handle, n, record_length, names, widths);
  DbClose(handle, error, CloseWrite);
  Require(error == Ok);
  if (kind == TableKindDbase3) Rewrite(count, record_length, names);
  return 0;
}
