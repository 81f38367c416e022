#include "loadtab/import.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ascii/item_reader.h"
#include "encoding/code_page.h"
#include "encoding/converter.h"
#include "fields/command_line.h"
#include "fields/text.h"
#include "loadtab/import_records.h"
#include "platform/console/console.h"
#include "platform/staging/staging.h"
#include "platform/tablelib/field_rules.h"
#include "platform/tablelib/file_io.h"
#include "platform/tablelib/memo.h"
#include "platform/tablelib/names.h"
#include "platform/tablelib/short_bytes.h"
#include "platform/tablelib/tablelib.h"
#include "typed/typed.h"
#include "screen/keyboard.h"
#include "screen/video.h"

namespace loadtab {

namespace {

constexpr int MaxValueWidth = 255;

// Whether the typed conversions may look at an item where it lies, in the
// block: the separator is none of the bytes they read a value through.
bool TypedInPlace(char delimiter) {
  return std::string_view("0123456789+-. \t").find(delimiter) == std::string_view::npos;
}

// The plan of a column of a type that dBASE III lacks, or of a nullable
// field: Way::Kind with the _NullFlags bits as places counted from the
// field; G and W are memos given in hexadecimal. Leaves the others alone.
void PlanKindColumn(int handle, char type, ColumnPlan& column, int& status) {
  if (type == 'G' || type == 'W') {
    column.way = Way::HexMemo;
    return;
  }
  int null_byte = 0, null_mask = 0, length_byte = 0, length_mask = 0;
  tablelib::DbFieldNullBits(handle, status, column.position, null_byte, null_mask, length_byte,
                            length_mask);
  if (status != 0 || !typed::IsKindStored(type, null_byte >= 0)) return;
  column.way = Way::Kind;
  column.kind.type = type;
  column.kind.decimals = column.decimals;
  if (null_byte >= 0) {
    column.kind.null_at = null_byte - column.offset;
    column.kind.null_mask = static_cast<std::uint8_t>(null_mask);
  }
  if (length_byte >= 0) {
    column.kind.length_at = length_byte - column.offset;
    column.kind.length_mask = static_cast<std::uint8_t>(length_mask);
  }
}

// In a table with _NullFlags every field but a memo is stored by its kind's
// way, which writes no byte past the field: the plain way may, and the
// flags behind the last field would lose their bits. An F field elsewhere
// is stored as read unless --typed.
void PlanKindWays(std::vector<ColumnPlan>& columns, const std::vector<char>& types,
                  const ImportOptions& options) {
  bool null_flags = false;
  for (const ColumnPlan& column : columns)
    null_flags = null_flags || column.kind.null_at >= 0 || column.kind.length_at >= 0;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    ColumnPlan& column = columns[c];
    const char type = types[c];
    if (null_flags && column.way != Way::Skip && column.way != Way::Memo &&
        column.way != Way::HexMemo && column.way != Way::Kind) {
      column.way = Way::Kind;
      column.kind.type = type;
      column.kind.decimals = column.decimals;
    }
    column.kind.as_text = !options.typed || type == 'C';
    if (column.way == Way::Kind && type == 'F' && !null_flags && !options.typed)
      column.way = options.encoding.empty() ? Way::Plain : Way::Converted;
  }
}

// The plan of each column: the kept columns, in order, are fields 1, 2,
// 3 ... The table's own widths and types are used, so that a width the
// library fixed (memo fields) still matches; each field is found by its
// number. A column is stored as its field's type and the options say.
std::vector<ColumnPlan> PlanColumns(const fields::Context& context, int handle,
                                    const ImportOptions& options, int& status) {
  std::vector<ColumnPlan> columns(static_cast<std::size_t>(context.ColumnCount));
  std::vector<char> types(columns.size(), 'C');
  int p = 0;
  for (int c = 1; c <= context.ColumnCount; ++c) {
    if (context.ColumnTable[c].width == 0 || p == context.FieldCount) continue;
    ColumnPlan& column = columns[static_cast<std::size_t>(c) - 1];
    column.position = ++p;
    int number = p;
    std::string name;
    std::string type;
    int width = 0;
    int decimals = 0;
    tablelib::DbFieldInfo(handle, status, number, name, type, width, decimals);
    if (status == 0) tablelib::DbFieldPlace(handle, status, p, column.offset, width);
    if (status != 0) return columns;
    column.width = std::clamp(width, 0, MaxValueWidth);
    column.decimals = static_cast<std::uint8_t>(decimals);
    const char kind = type.empty() ? 'C' : type[0];
    column.way = Way::Plain;
    if (kind == 'M') {
      column.way = Way::Memo;
    } else if (options.typed && kind != 'C') {
      switch (typed::KindOf(kind)) {
        case typed::FieldKind::Number:
          column.way = Way::Number;
          break;
        case typed::FieldKind::Date:
          column.way = Way::Date;
          break;
        case typed::FieldKind::Logical:
          column.way = Way::Logical;
          break;
        case typed::FieldKind::Text:
          break;
      }
    } else if (!options.encoding.empty()) {
      column.way = Way::Converted;
    }
    if (!options.typed && typed::KindOf(kind) != typed::FieldKind::Text)
      column.checked = static_cast<char>(std::toupper(static_cast<unsigned char>(kind)));
    types[static_cast<std::size_t>(c) - 1] = kind;
    if (kind != 'M') PlanKindColumn(handle, kind, column, status);
    if (status != 0) return columns;
  }
  PlanKindWays(columns, types, options);
  const bool in_place = TypedInPlace(options.delimiter);
  for (std::size_t c = columns.size(); c-- > 0;) {
    const Way way = columns[c].way;
    const bool typed = way == Way::Number || way == Way::Date || way == Way::Logical;
    const bool takes = way != Way::Memo && way != Way::HexMemo && (in_place || !typed);
    columns[c].run = takes ? (c + 1 < columns.size() ? columns[c + 1].run : 0) + 1 : 0;
  }
  return columns;
}

// While a pipe keeps the reader waiting, a held interrupt or Esc ends the
// wait, so that a writer that stalls cannot keep the import from ending.
struct WaitStop {
  const SignalGuard& signals;
  Progress progress;
};

bool StopWaiting(void* context) {
  const WaitStop& stop = *static_cast<const WaitStop*>(context);
  return stop.signals.Pending() || (stop.progress == Progress::Screen && screen::PollEscNow());
}

// Why the library refused the field at position: the rule it broke, or the
// earlier field of the same name.
std::string RefusalDetail(const fields::Context& context, int position) {
  const fields::FieldDescriptor& entry = context.FieldTable[position];
  const std::string name = fields::NameOf(entry);
  tablelib::FieldCheck check =
      tablelib::CheckNewField(context.TableKind, name, std::string_view(&entry.type, 1),
                              entry.width, entry.decimals, fields::IsNullable(entry));
  if (!check.words.empty()) return check.words;
  const std::string& normalised = check.name;
  for (int i = 1; i < position; ++i) {
    if (tablelib::NormalisedFieldName(fields::NameOf(context.FieldTable[i])) == normalised)
      return "field " + std::to_string(i) + " is named " + normalised + " too";
  }
  return "";
}

// The temporaries of a run are named after the program.
constexpr std::string_view ProgramTag = "loadtab";

// A file that could not be staged or put in place, worded as the library
// words the table's: only a plain file is replaced, and a name that cannot
// be created lacks its directory. A companion is named in the detail, as
// typed in batch mode.
fields::Result FileFailure(int err, const std::string& path, bool companion, bool batch) {
  const int number = err == ENOENT  ? tablelib::PathNotFound
                     : err == EPERM ? tablelib::AccessDenied
                                    : tablelib::ErrorFromErrno(err);
  // A missing directory and a file of another kind say it in the library's
  // words; any other failure names its system cause.
  fields::Result result = fields::LibraryError(number, err == ENOENT || err == EPERM ? 0 : err);
  if (companion)
    result.detail += (result.detail.empty() ? "" : ": ") + fields::ShownName(path, batch);
  return result;
}

// Stages the table, and its memo and .cpg files when the new table has
// them; the old table's companions that the new one lacks go with it.
// Returns 0 or the errno, failed then the file at fault.
int StageFiles(const fields::Context& context, const std::string& table_file, bool code_page,
               const std::string& ascii_path, staging::Stage& stage, std::string& failed) {
  failed = table_file;
  int error = stage.Add(table_file);
  if (error != 0) return error;
  const std::string resolved = stage.file(0).path;
  const bool replaces = stage.file(0).replaces;
  const std::pair<bool, std::string> companions[] = {
      {HasMemoFields(context),
       tablelib::MemoFileName(resolved, tablelib::MemoExtension(context.TableKind))},
      {code_page, encoding::CpgFileName(resolved)}};
  for (const auto& [wanted, name] : companions) {
    failed = name;
    if (wanted) {
      error = stage.Add(name);
      if (error != 0) return error;
    } else if (replaces &&
               staging::CheckTarget(name, {ascii_path}).kind != staging::TargetKind::Input) {
      // The old table's companion goes with it, unless it is being read.
      stage.Retire(name);
    }
  }
  failed.clear();
  return 0;
}

// Whether the import ended so that its records stay: with every record
// or, for a new table, with Esc.
bool EndedWell(const ImportResult& result, bool append) {
  const fields::ResultKind kind = result.outcome.kind;
  return result.created && !result.interrupted && result.code_page_error.empty() &&
         (kind == fields::ResultKind::Done || (kind == fields::ResultKind::Cancelled && !append));
}

// The one place where the import's end decides the files: the new ones
// replace the old after every record or Esc, and nothing changes otherwise.
void FinishFiles(staging::Stage& stage, const ImportOptions& options, bool batch,
                 ImportResult& result) {
  if (!EndedWell(result, false)) {
    stage.Abandon();
    return;
  }
  std::string failed;
  if (const int error = stage.Commit(options.sync, failed); error != 0) {
    result.outcome = FileFailure(error, failed, failed != stage.files().front().path, batch);
    return;
  }
  result.committed = true;
}

// The end of an append, its own commit decision: the records stay after
// every record (--sync: on the disk), and any other end cuts the table and
// its memo file back as they were; a close that fails cuts back itself.
void FinishAppend(int handle, const ImportOptions& options, const SignalGuard& signals,
                  ImportResult& result) {
  result.interrupted = signals.Pending();
  int error = 0;
  if (EndedWell(result, true) && options.sync) {
    tablelib::DbSync(handle, error);
    if (error != 0) result.outcome = TableError(error);
  }
  if (!EndedWell(result, true)) {
    if (result.created) tablelib::DbCutBack(handle, error);
    if (result.created && error != 0) {
      const fields::Result cause = TableError(error);
      result.cut_back_error = cause.detail.empty() ? std::to_string(error) : cause.detail;
    }
    tablelib::DbClose(handle, error, tablelib::CloseWrite);
    return;
  }
  tablelib::DbClose(handle, error, tablelib::CloseWrite);
  if (error != 0) {
    result.outcome = TableError(error);
    return;
  }
  result.committed = true;
}

// The line (1-based) of the byte at offset in the file path: the line ends
// before it counted, CR LF as one; 0 when the file cannot be read again.
long long LineOf(const std::string& path, std::int64_t offset) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return 0;
  long long line = 1;
  char previous = 0;
  char bytes[65536];
  while (offset > 0) {
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::int64_t>(offset, sizeof bytes));
    const std::size_t got = std::fread(bytes, 1, wanted, file);
    if (got == 0) break;
    for (std::size_t i = 0; i < got; ++i) {
      if (bytes[i] == '\n' ? previous != '\r' : bytes[i] == '\r') ++line;
      previous = bytes[i];
    }
    offset -= static_cast<std::int64_t>(got);
  }
  std::fclose(file);
  return line;
}

}  // namespace

bool HasMemoFields(const fields::Context& context) {
  const bool fox = context.TableKind == tablelib::TableKindFoxPro ||
                   context.TableKind == tablelib::TableKindVisualFoxPro;
  for (int i = 1; i <= context.FieldCount; ++i) {
    const int type = std::toupper(static_cast<unsigned char>(context.FieldTable[i].type));
    if (type == 'M' || (fox && (type == 'G' || type == 'W'))) return true;
  }
  return false;
}

void NoteReadEnd(const ascii::ItemReader& reader, ImportResult& result) {
  if (reader.WaitEnded()) {
    result.outcome = fields::Cancelled();
  } else if (reader.Error() != 0) {
    result.outcome = fields::SystemError(reader.Error());
  }
}

void CreateTable(const fields::Context& context, const std::string& name, int language_driver,
                 int& handle, int& status) {
  int kind = context.TableKind;
  tablelib::DbOpen(handle, status, name, kind, tablelib::CreateReplacingExisting);
  if (status == 0 && language_driver != 0)
    tablelib::DbSetLanguageDriver(handle, status, language_driver);
  if (status == 0) {
    for (int i = 1; i <= context.FieldCount; ++i) {
      const fields::FieldDescriptor& entry = context.FieldTable[i];
      tablelib::DbAddField(handle, status, 0, fields::NameOf(entry),
                           std::string_view(&entry.type, 1), entry.width, entry.decimals);
      if (status == 0 && fields::IsNullable(entry)) tablelib::DbSetNullable(handle, status);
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
                         const std::string& table_path, Progress progress,
                         const ImportOptions& options) {
  ImportResult result;
  const std::string table_file = tablelib::TableFileName(table_path);
  result.table_existed = ::access(table_file.c_str(), F_OK) == 0;
  ascii::ItemReader reader;
  reader.SetDelimiter(options.delimiter);
  reader.SetLines(options.lines);
  Storage storage;
  storage.in_place = TypedInPlace(options.delimiter);
  storage.dialect = options.dialect;
  std::string canonical;
  if (!options.encoding.empty()) {
    std::string why;
    int system_error = 0;
    storage.converter = encoding::Converter::Open(options.encoding, encoding::Direction::ToTable,
                                                  why, &system_error);
    // The program opened the same converter before the start-up checks: it
    // can fail here only for want of files or memory.
    if (!storage.converter) {
      result.outcome = fields::SystemError(system_error != 0 ? system_error : EINVAL);
      return result;
    }
    canonical = storage.converter->Name();
    storage.keeps_ascii = storage.converter->KeepsAscii();
  }
  // Opened and first read before the table is created, so that a vanished or
  // unreadable ASCII file does not cost the user the table it would replace.
  int read_error =
      ascii_path == StandardInputName ? reader.OpenStandardInput() : reader.Open(ascii_path);
  // A UTF-8 byte-order mark (a spreadsheet's "CSV UTF-8") is no part of
  // the first value.
  if (read_error == 0) reader.SkipByteOrderMark();
  if (read_error == 0 && reader.AtEnd()) read_error = reader.Error();
  if (read_error != 0) {
    result.outcome = fields::SystemError(read_error);
    if (progress == Progress::Screen) screen::ProgressLine::Erase();
    return result;
  }
  SignalGuard signals;
  WaitStop wait_stop{signals, progress};
  reader.SetWaitCheck(StopWaiting, &wait_stop);
  if (options.header) {
    // The header's items are read by the item rules, so that a quoted name
    // may hold the separator or a line end.
    reader.Read(nullptr, 0);
    reader.SkipRestOfLine();
    if (reader.WaitEnded() || reader.Error() != 0) {
      NoteReadEnd(reader, result);
      return result;
    }
  }
  staging::Stage stage(ProgramTag);
  int handle = 0;
  int status = 0;
  if (options.append) {
    // In place: the table is put back by the library, not by renames.
    int kind = tablelib::TableKindDbase3;
    tablelib::DbOpen(handle, status, table_path, kind, tablelib::OpenForAppend);
  } else {
    std::string failed;
    if (const int error = StageFiles(context, table_file, storage.converter.has_value(), ascii_path,
                                     stage, failed);
        error != 0) {
      result.outcome =
          FileFailure(error, failed, failed != table_file, progress != Progress::Screen);
      if (progress == Progress::Screen) screen::ProgressLine::Erase();
      return result;
    }
    // On the screen the terminal's handlers take the signals: they remove
    // the temporaries through the console's hook.
    console::SetInterruptHandler(staging::RemoveTemporariesNow);
    const bool memo = HasMemoFields(context);
    tablelib::DbCreateFilesAt(table_path, stage.file(0).temp_path,
                              memo ? stage.file(1).temp_path : std::string());
    CreateTable(context, table_path, encoding::LanguageDriverOf(canonical), handle, status);
  }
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
  std::vector<ColumnPlan> columns;
  if (status == 0) columns = PlanColumns(context, handle, options, status);
  if (status < 0) {
    result.outcome = fields::FieldAtFault(-status, RefusalDetail(context, -status));
  } else if (status > 0) {
    result.outcome = TableError(status);
  } else {
    result.refusals.Reset(static_cast<std::size_t>(context.FieldCount));
    result.changes.assign(static_cast<std::size_t>(context.FieldCount), {});
    storage.memo_record.assign(static_cast<std::size_t>(record_length), ' ');
    storage.taken.resize(columns.size());
    AppendRecords({handle, columns, options.lines, reader, progress, signals, storage, result});
  }
  if (progress == Progress::Screen) screen::ProgressLine::Erase();
  if (const std::int64_t quote = reader.UnclosedQuote(); quote >= 0) {
    result.unclosed_quote_offset = quote;
    if (options.lines) result.unclosed_in_lines = reader.UnclosedQuotes();
    if (ascii_path != StandardInputName) result.unclosed_quote_line = LineOf(ascii_path, quote);
  }
  if (storage.converter) result.encoding_warning = encoding::ReplacementWarning(*storage.converter);
  // Every warning is known before the table is closed: --strict makes an
  // import that has any a failure, which is not committed.
  if (options.strict && result.outcome.kind == fields::ResultKind::Done) {
    const std::size_t warnings = ImportWarnings(result, context, false).size();
    if (warnings > 0) result.outcome = fields::StrictFailure(static_cast<int>(warnings));
  }
  // No thread of the import outlives the table's close.
  reader.Close();
  if (options.append) {
    FinishAppend(handle, options, signals, result);
  } else {
    // The last records reach the file only as the table is closed: a close
    // that fails (a full disk) fails the import.
    int close_error = 0;
    tablelib::DbClose(handle, close_error, tablelib::CloseWrite);
    tablelib::DbCreateFilesAt(table_path, "", "");
    if (!result.outcome.Failed() && close_error != 0) result.outcome = TableError(close_error);
    result.interrupted = signals.Pending();
  }
  if (storage.converter) {
    result.encoding_warning = encoding::ReplacementWarning(*storage.converter);
    std::string why;
    if (!options.append && result.created && !result.outcome.Failed() &&
        !encoding::WriteCpgFile(stage.files().back().temp_path, canonical, why)) {
      const std::size_t colon = why.rfind(": ");
      result.code_page_error =
          "Cannot write " +
          fields::ShownName(stage.files().back().path, progress != Progress::Screen) +
          (colon == std::string::npos ? "" : why.substr(colon));
    }
  }
  if (!options.append) FinishFiles(stage, options, progress != Progress::Screen, result);
  console::SetInterruptHandler(nullptr);
  // The signal ends the program once the guard lets it through.
  if (result.interrupted && progress != Progress::Screen)
    console::PrintLine("Interrupted: " + UntouchedMessage(result, context, true));
  return result;
}

std::string UntouchedMessage(const ImportResult& result, const fields::Context& context,
                             bool batch) {
  if (result.committed) return "";
  const std::string name =
      fields::ShownName(tablelib::TableFileName(context.TargetFileName), batch);
  if (!result.cut_back_error.empty())
    return name + " could not be cut back to its old records (" + result.cut_back_error +
           "): check it before it is used.";
  return name + (result.table_existed ? " was left as it was." : " was not created.");
}

std::vector<std::string> ImportWarnings(const ImportResult& result, const fields::Context& context,
                                        bool on_screen) {
  std::vector<std::string> warnings;
  // The values changed: one line per field and kind in batch mode; on the
  // screen that line when it is the only one, else one line in sum.
  std::vector<std::string> changes;
  long long total = 0;
  bool all_refused = true;
  std::vector<bool> fields_changed(static_cast<std::size_t>(context.FieldCount));
  long long first_record = 0;
  for (int i = 0; i < context.FieldCount; ++i) {
    const auto at = static_cast<std::size_t>(i);
    const fields::FieldDescriptor& entry = context.FieldTable[i + 1];
    const std::string name = tablelib::NormalisedFieldName(fields::NameOf(entry));
    const char type = static_cast<char>(std::toupper(static_cast<unsigned char>(entry.type)));
    const ValueChanges none;
    const ValueChanges& changed = at < result.changes.size() ? result.changes[at] : none;
    const fields::Occurrences refused =
        at < result.refusals.fields.size() ? result.refusals.fields[at] : fields::Occurrences{};
    const std::string kind = type == 'N' ? "an N" : type == 'L' ? "an L" : std::string("a ") + type;
    const std::pair<const fields::Occurrences&, std::string> kinds[] = {
        {changed.cut, "cut to the field's width of " + std::to_string(entry.width)},
        {refused, "refused"},
        {changed.rounded,
         "rounded to " + std::to_string(type == 'Y' ? 4 : entry.decimals) + " decimals"},
        {changed.invalid, "not valid for " + kind + " field (stored as read; --typed converts)"},
    };
    for (const auto& [occurrences, what] : kinds) {
      if (occurrences.count == 0) continue;
      changes.push_back(typed::ChangeText(name, occurrences, what));
      total += occurrences.count;
      all_refused = all_refused && &occurrences == &refused;
      fields_changed[at] = true;
      if (first_record == 0 || occurrences.first_record < first_record)
        first_record = occurrences.first_record;
    }
  }
  if (!on_screen) {
    for (const std::string& change : changes) warnings.push_back(change + ".");
  } else if (changes.size() == 1) {
    warnings.push_back(changes.front());
  } else if (!changes.empty()) {
    const auto fields = std::count(fields_changed.begin(), fields_changed.end(), true);
    warnings.push_back(std::to_string(total) +
                       (all_refused ? " values refused in " : " values changed in ") +
                       std::to_string(fields) + (fields == 1 ? " field" : " fields") +
                       ", the first in record " + std::to_string(first_record));
  }
  if (result.unclosed_quote_offset >= 0) {
    const std::string where = result.unclosed_quote_line > 0
                                  ? "line " + std::to_string(result.unclosed_quote_line)
                                  : "byte " + std::to_string(result.unclosed_quote_offset + 1);
    const std::string file =
        context.SourceFileName == StandardInputName ? "standard input" : context.SourceFileName;
    const std::int64_t marks = result.unclosed_in_lines;
    if (marks > 0 && on_screen) {
      warnings.push_back("--lines: " + std::to_string(marks) +
                         (marks == 1 ? " quotation mark" : " quotation marks") +
                         " not closed on the line, the first in " + where +
                         ": the value ends at the line end");
    } else if (marks == 1) {
      warnings.push_back("A quotation mark opened in " + where + " of " + file +
                         " is not closed on its line, so the value ends at the line end: close "
                         "it, or double it where it is part of a value.");
    } else if (marks > 1) {
      warnings.push_back(std::to_string(marks) +
                         " quotation marks are not closed on their line, the first opened in " +
                         where + " of " + file +
                         ", so each such value ends at its line end: close them, or double them "
                         "where they are part of a value.");
    } else {
      warnings.push_back(
          on_screen ? "A quotation mark in " + where + " is never closed: the rest is one value"
                    : "A quotation mark opened in " + where + " of " + file +
                          " is never closed, so the rest of the file became one value: close it, "
                          "or double it where it is part of a value.");
    }
  }
  const std::string columns = std::to_string(context.ColumnCount);
  auto counted = [](const fields::Occurrences& lines) {
    return std::to_string(lines.count) + (lines.count == 1 ? " line" : " lines");
  };
  // On the screen in short, to fit the message row.
  auto lines = [&](const fields::Occurrences& count, const char* kind, const char* more,
                   const char* shown, const char* written) {
    if (count.count == 0) return;
    const std::string first = ", the first in record " + std::to_string(count.first_record);
    if (on_screen) {
      warnings.push_back("--lines: " + std::to_string(count.count) + " " + kind +
                         (count.count == 1 ? " line" : " lines") + first + ": " + shown);
    } else {
      warnings.push_back(counted(count) + " with " + more + " items than the " + columns +
                         " columns" + first + ": " + written);
    }
  };
  lines(result.short_lines, "short", "fewer", "fields blank", "the missing fields are blank.");
  lines(result.long_lines, "long", "more", "items dropped", "the extra items were dropped.");
  if (result.misaligned_record > 0 && !on_screen)
    warnings.push_back("Record " + std::to_string(result.misaligned_record) +
                       " does not end at a line end of " + context.SourceFileName +
                       ", so the records after it do not begin at line starts: "
                       "--lines reads one record per line.");
  if (!result.encoding_warning.empty()) warnings.push_back(result.encoding_warning);
  if (!result.code_page_error.empty()) warnings.push_back(result.code_page_error + ".");
  return warnings;
}

std::string ImportMessage(const ImportResult& result, const fields::Context& context,
                          bool with_detail) {
  const fields::ErrorWording wording{"Error #: ", " occurred.  Check you manual for details.",
                                     context.SourceFileName};
  return fields::Wording(result.outcome, wording, with_detail);
}

}  // namespace loadtab
