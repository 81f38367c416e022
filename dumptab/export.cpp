// The export: every record of the table as one line of the ASCII file.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dumptab/export_line.h"
#include "dumptab/host.h"
#include "dumptab/output_file.h"
#include "fields/command_line.h"
#include "platform/console/console.h"
#include "platform/tablelib/names.h"
#include "platform/tablelib/tablelib.h"
#include "screen/keyboard.h"
#include "screen/progress_line.h"
#include "screen/utilities.h"
#include "screen/video.h"

namespace dumptab {

namespace {

constexpr char EscKey = 27;

// The record count taken from the file size, for a header that gives none.
std::int64_t RecountRecords(const std::string& table_path, int field_count, int record_length) {
  if (record_length <= 0) return 0;
  std::int64_t length = screen::FileLength(table_path);
  return (length - 32 * (static_cast<std::int64_t>(field_count) + 1)) / record_length;
}

// Where each exported entry's value stands in a record. The library finds
// each name once and places each field: its offset is where DbPutField
// writes a marked value into a blank record.
std::vector<ColumnSlice> ResolveColumns(const fields::Context& context, int handle, int field_count,
                                        int record_length) {
  constexpr char Marker = '\x01';
  std::vector<std::size_t> offsets(static_cast<std::size_t>(field_count) + 2, 0);
  std::vector<std::size_t> widths(offsets.size(), 0);
  const std::string blank_record(static_cast<std::size_t>(record_length > 0 ? record_length : 0),
                                 ' ');
  std::string probe;
  std::string name;
  std::string type;
  for (int i = 1; i <= field_count; ++i) {
    int error = 0;
    int number = i;
    int width = 0;
    int decimals = 0;
    tablelib::DbFieldInfo(handle, error, number, name, type, width, decimals);
    if (error != 0 || width <= 0) continue;
    probe = blank_record;
    tablelib::DbPutField(handle, error, i, "", std::string(static_cast<std::size_t>(width), Marker),
                         probe);
    const std::size_t at = probe.find(Marker);
    if (error != 0 || at == std::string::npos) continue;
    offsets[i] = at;
    widths[i] = static_cast<std::size_t>(width);
  }
  std::vector<ColumnSlice> columns;
  std::string value;
  for (int e = 2; e <= context.FieldCount; ++e) {
    ColumnSlice slice;
    int error = 0;
    int number = 0;
    std::string field_name = fields::NameOf(context.FieldTable[e]);
    tablelib::DbGetField(handle, error, number, field_name, value, blank_record);
    if (error == 0 && number >= 1 && number <= field_count &&
        offsets[number] + widths[number] <= blank_record.size()) {
      slice.offset = offsets[number];
      slice.width = widths[number];
    }
    columns.push_back(slice);
  }
  return columns;
}

// The ASCII file of the running export, for a signal that ends the program:
// the lines written so far reach the file and it is closed.
std::atomic<OutputFile*> InterruptedOutput{nullptr};

void CloseOnInterrupt() {
  if (OutputFile* out = InterruptedOutput.load()) out->CloseFromSignal();
}

extern "C" void OnBatchInterrupt(int sig) {
  CloseOnInterrupt();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// Holds the interrupt hook for the length of one export. The terminal
// backend calls the hook on the screen; in batch mode it has no handlers, so
// the guard puts its own in place (leaving an ignored signal ignored).
class InterruptGuard {
 public:
  InterruptGuard(OutputFile& out, bool batch) : batch_(batch) {
    InterruptedOutput.store(&out);
    console::SetInterruptHandler(CloseOnInterrupt);
    if (!batch_) return;
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = OnBatchInterrupt;
    for (int i = 0; i < 3; ++i) {
      ::sigaction(Signals[i], nullptr, &saved_[i]);
      if (saved_[i].sa_handler != SIG_IGN) ::sigaction(Signals[i], &action, nullptr);
    }
  }
  ~InterruptGuard() {
    if (batch_) {
      for (int i = 0; i < 3; ++i) ::sigaction(Signals[i], &saved_[i], nullptr);
    }
    console::SetInterruptHandler(nullptr);
    InterruptedOutput.store(nullptr);
  }
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  static constexpr int Signals[3] = {SIGINT, SIGTERM, SIGHUP};
  bool batch_;
  struct sigaction saved_[3];
};

// What the export needs of the open table.
struct TableInfo {
  int handle = 0;
  std::int64_t record_count = 0;
  int field_count = 0;
  int record_length = 0;
};

// Writes records 1 to record_count as lines; stops at Esc (on the screen), at
// a failed read or write.
fields::Result WriteRecords(const fields::Context& context, const TableInfo& table, bool batch,
                            OutputFile& out, std::int64_t& written) {
  const std::vector<ColumnSlice> columns =
      ResolveColumns(context, table.handle, table.field_count, table.record_length);
  std::size_t needed = 1;
  std::size_t value_bytes = 1;
  for (const ColumnSlice& c : columns) {
    needed = std::max(needed, c.offset + c.width);
    value_bytes += c.width;
  }
  const std::size_t max_line = MaxLineLength(value_bytes, columns.size());
  const LinePlan plan(columns, context.IncludeDeletedFlag);

  screen::ProgressLine progress(!batch                           ? screen::Progress::Screen
                                : ::isatty(STDERR_FILENO) == 1 ? screen::Progress::Terminal
                                                               : screen::Progress::None);
  InterruptGuard guard(out, batch);
  std::string record;
  std::string padded;
  for (std::int64_t n = 1; n <= table.record_count; ++n) {
    progress.Show(n);
    int error = 0;
    tablelib::DbReadRecord(table.handle, error, n, record);
    if (error != 0) return fields::LibraryError(error);
    if (record.size() < needed) record.resize(needed, ' ');
    // BuildLine reads past the record's end: the copy it reads has room.
    if (padded.size() < record.size() + RecordSlack) padded.resize(record.size() + RecordSlack);
    std::memcpy(padded.data(), record.data(), record.size());
    char* line = out.Reserve(max_line);
    out.Commit(BuildLine(line, std::string_view(padded.data(), record.size()), plan));
    if (out.error() != 0) return fields::SystemError(out.error());
    if (out.interrupted()) return fields::Cancelled();
    ++written;
    if (!batch) {
      std::string key = screen::PollKey();
      if (key.size() == 1 && key[0] == EscKey) return fields::Cancelled();
    }
  }
  return {};
}

}  // namespace

void DumptabHost::RunConversion() {
  records_written = 0;
  failed = false;

  TableInfo table;
  int error = 0;
  int kind = tablelib::TableKindDbase3;
  bool same_file = false;
  fields::Result result;
  tablelib::DbOpen(table.handle, error, table_path, kind, tablelib::OpenExisting);
  if (error == 0) {
    int memo_flag = 0;
    std::string date;
    tablelib::DbInfo(table.handle, error, kind, memo_flag, table.record_count, table.field_count,
                     table.record_length, date);
    const std::string opened_path = tablelib::TableFileName(table_path);
    // Creating the ASCII file empties it: it must not be the table itself.
    same_file = error == 0 && screen::SameFile(opened_path, ascii_path);
    if (error != 0) {
      result = fields::LibraryError(error);
    } else if (!same_file) {
      if (table.record_count < 1) {
        table.record_count = RecountRecords(opened_path, table.field_count, table.record_length);
      }
      OutputFile out;
      if (int create_error = out.Create(ascii_path); create_error != 0) {
        result = fields::SystemError(create_error);
      } else {
        result = WriteRecords(context, table, batch, out, records_written);
        int close_error = out.Close();
        if (!result.Failed() && close_error != 0) result = fields::SystemError(close_error);
      }
    }
    int close_error = 0;
    tablelib::DbClose(table.handle, close_error, tablelib::CloseWrite);
  } else {
    result = fields::LibraryError(error);
  }

  if (!batch) screen::ProgressLine::Erase();
  if (same_file) {
    ReportError("The ASCII file is the dBase file itself.", true);
  } else if (result.Failed()) {
    ReportError(fields::Wording(result, ErrorWords, batch), true);
  }
}

}  // namespace dumptab
