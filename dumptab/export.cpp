// The export: every record of the table as one line of the ASCII file.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ascii/export_line.h"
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

// The record count taken from the file size, for a header that gives none:
// the whole records behind the header and its terminator byte, so that the
// end-of-file byte of a table without records is not counted as one.
std::int64_t RecountRecords(const std::string& table_path, int field_count, int record_length) {
  if (record_length <= 0) return 0;
  std::int64_t length = screen::FileLength(table_path);
  return (length - 32 * (static_cast<std::int64_t>(field_count) + 1) - 1) / record_length;
}

// Where each exported entry's value stands in a record, as the library
// places it. An entry read from the table and not renamed since is its own
// field, so that names the library cannot tell apart (cut to 10 characters,
// used twice) keep their data; another is the field of its name, or an
// empty column when the table has none.
std::vector<ascii::ColumnSlice> ResolveColumns(const fields::Context& context, int handle,
                                               int field_count, int record_length) {
  const std::string blank_record(static_cast<std::size_t>(record_length > 0 ? record_length : 0),
                                 ' ');
  std::vector<ascii::ColumnSlice> columns;
  std::string name;
  std::string type;
  std::string value;
  for (int e = 2; e <= context.FieldCount; ++e) {
    const fields::FieldDescriptor& entry = context.FieldTable[e];
    int error = 0;
    int number = fields::TableField(entry);
    if (number >= 1 && number <= field_count) {
      int width = 0;
      int decimals = 0;
      tablelib::DbFieldInfo(handle, error, number, name, type, width, decimals);
      if (error != 0 || fields::FixedText(name, fields::NameWidth) != fields::RawName(entry))
        number = 0;
    } else {
      number = 0;
    }
    if (number == 0) {
      std::string field_name = fields::NameOf(entry);
      tablelib::DbGetField(handle, error, number, field_name, value, blank_record);
      if (error != 0) number = 0;
    }
    ascii::ColumnSlice slice;
    int offset = 0;
    int width = 0;
    if (number != 0) tablelib::DbFieldPlace(handle, error, number, offset, width);
    if (number != 0 && error == 0 && offset >= 1 && width > 0 &&
        static_cast<std::size_t>(offset + width) <= blank_record.size()) {
      slice.offset = static_cast<std::size_t>(offset);
      slice.width = static_cast<std::size_t>(width);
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
  const std::vector<ascii::ColumnSlice> columns =
      ResolveColumns(context, table.handle, table.field_count, table.record_length);
  std::size_t needed = 1;
  std::size_t value_bytes = 1;
  for (const ascii::ColumnSlice& c : columns) {
    needed = std::max(needed, c.offset + c.width);
    value_bytes += c.width;
  }
  const std::size_t max_line = ascii::MaxLineLength(value_bytes, columns.size());
  const ascii::LinePlan plan(columns, context.IncludeDeletedFlag);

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
    if (padded.size() < record.size() + ascii::RecordSlack)
      padded.resize(record.size() + ascii::RecordSlack);
    std::memcpy(padded.data(), record.data(), record.size());
    char* line = out.Reserve(max_line);
    out.Commit(ascii::BuildLine(line, std::string_view(padded.data(), record.size()), plan));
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
      // A table without fields has records of the flag byte alone, which
      // the recount cannot tell from the end-of-file byte.
      if (table.record_count < 1 && table.field_count > 0) {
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
