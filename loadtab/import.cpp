#include "loadtab/import.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "ascii/item_reader.h"
#include "fields/command_line.h"
#include "platform/tablelib/field_rules.h"
#include "platform/tablelib/names.h"
#include "platform/tablelib/tablelib.h"
#include "screen/keyboard.h"
#include "screen/video.h"

namespace loadtab {

namespace {

constexpr int MaxValueWidth = 255;
constexpr std::size_t BlankRun = 16;

// Blanks the first width bytes of value (which has room for whole runs).
inline void Blank(char* value, int width) {
  static constexpr char blanks[BlankRun] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                            ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  for (int i = 0; i < width; i += BlankRun) std::memcpy(value + i, blanks, BlankRun);
}

// Where one column of the ASCII file goes.
struct Column {
  int position = 0;  // FieldTable position, 0 for a column thrown away
  int width = 0;     // the field's width in the table
  std::string name;  // the field's name in the table
};

// The columns matched to the table's fields: the kept columns, in order,
// are fields 1, 2, 3 ... The table's own names and widths are used, so that
// a name the library changed (blanks removed) and a width it fixed (memo
// fields) still match.
std::vector<Column> PlanColumns(const fields::Context& context, int handle, int& status) {
  std::vector<Column> columns(context.ColumnCount + 1);
  int p = 0;
  for (int c = 1; c <= context.ColumnCount; ++c) {
    if (context.ColumnTable[c].width == 0 || p == context.FieldCount) continue;
    Column& column = columns[c];
    column.position = ++p;
    int number = p;
    std::string type;
    int decimals = 0;
    tablelib::DbFieldInfo(handle, status, number, column.name, type, column.width, decimals);
    if (status != 0) return columns;
    column.width = std::clamp(column.width, 0, MaxValueWidth);
  }
  return columns;
}

// Holds back SIGINT, SIGTERM and SIGHUP while a table is open, so that an
// interrupt ends the import between two records with the table closed; the
// signal takes its course once the table is closed.
class SignalGuard {
 public:
  SignalGuard() {
    sigemptyset(&held);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &before);
  }
  ~SignalGuard() { sigprocmask(SIG_SETMASK, &before, nullptr); }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

  bool Pending() const {
    sigset_t pending;
    sigpending(&pending);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
      if (sigismember(&pending, signal) == 1 && sigismember(&before, signal) == 0) return true;
    return false;
  }

 private:
  sigset_t held;
  sigset_t before;
};

// Looking for a held signal is a system call: once every so many records.
constexpr std::int64_t SignalCheckInterval = 1024;

bool EscPressed(Progress progress) {
  return progress == Progress::Screen && screen::PollKey() == "\x1b";
}

// While a pipe keeps the reader waiting, a held interrupt or Esc ends the
// wait, so that a writer that stalls cannot keep the import from ending.
const SignalGuard* WaitingGuard = nullptr;
Progress WaitingProgress = Progress::None;

bool StopWaiting() {
  return (WaitingGuard != nullptr && WaitingGuard->Pending()) || EscPressed(WaitingProgress);
}

// How the reading ended: a wait ended by StopWaiting is a cancel.
void NoteReadEnd(const ascii::ItemReader& reader, ImportResult& result) {
  if (reader.WaitEnded()) {
    result.outcome = fields::Cancelled();
  } else if (reader.Error() != 0) {
    result.outcome = fields::SystemError(reader.Error());
  }
}

// The record loop. Returns with the outcome and the counts set in result.
void AppendRecords(const fields::Context& context, int handle, int record_length,
                   const std::vector<Column>& columns, ascii::ItemReader& reader, Progress progress,
                   const SignalGuard& signals, ImportResult& result) {
  screen::ProgressLine line(progress);
  std::string record(record_length, ' ');
  char value[MaxValueWidth + BlankRun];
  std::int64_t record_number = 0;
  int status = 0;
  while (!reader.AtEnd()) {
    line.Show(++record_number);
    std::fill(record.begin(), record.end(), ' ');
    for (int c = 1; c <= context.ColumnCount; ++c) {
      const Column& column = columns[c];
      if (column.position == 0) {
        reader.Read(nullptr, 0);
      } else {
        Blank(value, column.width);
        reader.Read(value, column.width);
        tablelib::DbPutField(handle, status, 0, column.name, std::string_view(value, column.width),
                             record);
        if (status != 0) {
          result.outcome =
              fields::FieldAtFault(column.position, fields::LibraryErrorMeaning(status));
          return;
        }
      }
      if (reader.AtEnd()) break;
    }
    // A wait ended by StopWaiting keeps the record worked on, as Esc does.
    const bool wait_ended = reader.WaitEnded();
    if (reader.Error() != 0) {
      result.outcome = fields::SystemError(reader.Error());
      return;
    }
    tablelib::DbWriteRecord(handle, status, 0, record);
    if (status != 0) {
      result.outcome = fields::LibraryError(status);
      return;
    }
    ++result.records_written;
    bool at_end = reader.AtEnd();
    if (wait_ended || EscPressed(progress) ||
        (record_number % SignalCheckInterval == 0 && signals.Pending())) {
      result.outcome = fields::Cancelled();
      return;
    }
    if (at_end) return;
  }
  NoteReadEnd(reader, result);
}

// Why the library refused the field at position: the rule it broke, or the
// earlier field of the same name.
std::string RefusalDetail(const fields::Context& context, int position) {
  const fields::FieldDescriptor& entry = context.FieldTable[position];
  const std::string name = fields::NameOf(entry);
  std::string broken = tablelib::BrokenFieldRule(name, std::string_view(&entry.type, 1),
                                                 entry.width, entry.decimals);
  if (!broken.empty()) return broken;
  const std::string normalised = tablelib::NormalisedFieldName(name);
  for (int i = 1; i < position; ++i) {
    if (tablelib::NormalisedFieldName(fields::NameOf(context.FieldTable[i])) == normalised)
      return "field " + std::to_string(i) + " is named " + normalised + " too";
  }
  return "";
}

}  // namespace

void CreateTable(const fields::Context& context, const std::string& name, int& handle,
                 int& status) {
  int kind = tablelib::TableKindDbase3;
  tablelib::DbOpen(handle, status, name, kind, tablelib::CreateReplacingExisting);
  if (status == 0) {
    for (int i = 1; i <= context.FieldCount; ++i) {
      const fields::FieldDescriptor& entry = context.FieldTable[i];
      tablelib::DbAddField(handle, status, 0, fields::NameOf(entry),
                           std::string_view(&entry.type, 1), entry.width, entry.decimals);
      if (status != 0) {
        status = -i;
        return;
      }
    }
  }
  if (status == 0) tablelib::DbEndStructure(handle, status);
  int scratch = 0;
  tablelib::DbClose(handle, scratch, tablelib::CloseWrite);
  if (status == 0) {
    kind = tablelib::TableKindDbase3;
    tablelib::DbOpen(handle, status, name, kind, tablelib::OpenExisting);
  }
}

ImportResult ImportAscii(const fields::Context& context, const std::string& ascii_path,
                         const std::string& table_path, Progress progress) {
  ImportResult result;
  ascii::ItemReader reader;
  // Opened and first read before the table is created, so that a vanished or
  // unreadable ASCII file does not cost the user the table it would replace.
  int read_error = reader.Open(ascii_path);
  if (read_error == 0 && reader.AtEnd()) read_error = reader.Error();
  if (read_error != 0) {
    result.outcome = fields::SystemError(read_error);
    if (progress == Progress::Screen) screen::ProgressLine::Erase();
    return result;
  }
  SignalGuard signals;
  WaitingGuard = &signals;
  WaitingProgress = progress;
  reader.SetWaitCheck(StopWaiting);
  int handle = 0;
  int status = 0;
  CreateTable(context, table_path, handle, status);
  result.created = status == 0;
  int record_length = 0;
  if (status == 0) {
    int kind = 0;
    int memo_flag = 0;
    std::int64_t record_count = 0;
    int field_count = 0;
    std::string date;
    tablelib::DbInfo(handle, status, kind, memo_flag, record_count, field_count, record_length,
                     date);
  }
  std::vector<Column> columns;
  if (status == 0) columns = PlanColumns(context, handle, status);
  if (status < 0) {
    result.outcome = fields::FieldAtFault(-status, RefusalDetail(context, -status));
  } else if (status > 0) {
    result.outcome = fields::LibraryError(status);
  } else {
    AppendRecords(context, handle, record_length, columns, reader, progress, signals, result);
  }
  if (progress == Progress::Screen) screen::ProgressLine::Erase();
  // The last records reach the file only as the table is closed: a close
  // that fails (a full disk) fails the import.
  int close_error = 0;
  tablelib::DbClose(handle, close_error, tablelib::CloseWrite);
  if (!result.outcome.Failed() && close_error != 0)
    result.outcome = fields::LibraryError(close_error);
  WaitingGuard = nullptr;
  return result;
}

std::string ImportMessage(const ImportResult& result, const fields::Context& context,
                          bool with_detail) {
  const fields::ErrorWording wording{"Error #: ", " occurred.  Check you manual for details.",
                                     context.SourceFileName};
  return fields::Wording(result.outcome, wording, with_detail);
}

}  // namespace loadtab
