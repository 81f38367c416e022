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
#include "screen/keyboard.h"
#include "screen/video.h"

namespace loadtab {

namespace {

constexpr int MaxValueWidth = 255;

// The columns of the types that dBASE III lacks, and the nullable ones:
// stored by typed::StoreKindValue, with the _NullFlags bits as places
// counted from the field.
void PlanKindColumn(int handle, Column& column, int& status) {
  column.hex_memo = column.type == 'G' || column.type == 'W';
  int null_byte = 0, null_mask = 0, length_byte = 0, length_mask = 0;
  tablelib::DbFieldNullBits(handle, status, column.position, null_byte, null_mask, length_byte,
                            length_mask);
  if (status != 0 || !typed::IsKindStored(column.type, null_byte >= 0) || column.hex_memo) return;
  int width = 0;
  tablelib::DbFieldPlace(handle, status, column.position, column.offset, width);
  column.storing = Storing::Kind;
  column.kind.type = column.type;
  column.kind.decimals = static_cast<std::uint8_t>(column.decimals);
  if (null_byte >= 0) {
    column.kind.null_at = null_byte - column.offset;
    column.kind.null_mask = static_cast<std::uint8_t>(null_mask);
  }
  if (length_byte >= 0) {
    column.kind.length_at = length_byte - column.offset;
    column.kind.length_mask = static_cast<std::uint8_t>(length_mask);
  }
}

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
    column.type = type.empty() ? 'C' : type[0];
    column.decimals = decimals;
    PlanKindColumn(handle, column, status);
    if (status != 0) return columns;
  }
  return columns;
}

// Decides once per import how each column is stored; true when every column
// takes the plain way. In a table with _NullFlags every field but a memo is
// stored by its kind's way, which writes no byte past the field: the plain
// way may, and the flags behind the last field would lose their bits.
bool PlanStoring(std::vector<Column>& columns, const ImportOptions& options) {
  bool null_flags = false;
  for (const Column& column : columns)
    null_flags = null_flags || column.kind.null_at >= 0 || column.kind.length_at >= 0;
  bool plain = true;
  for (Column& column : columns) {
    if (column.position == 0) continue;
    if (null_flags && column.storing == Storing::Plain && !column.hex_memo && column.type != 'M') {
      column.storing = Storing::Kind;
      column.kind.type = column.type;
      column.kind.decimals = static_cast<std::uint8_t>(column.decimals);
    }
    column.kind.as_text = !options.typed || column.type == 'C';
    if (column.type == 'M' || column.hex_memo) {
      column.storing = Storing::Memo;
    } else if (column.storing == Storing::Kind) {
      if (column.kind.type == 'F' && !null_flags && !options.typed) column.storing = Storing::Plain;
    } else if (options.typed && column.type != 'C') {
      column.storing = Storing::Typed;
    } else if (!options.encoding.empty()) {
      column.storing = Storing::Converted;
    }
    plain = plain && column.storing == Storing::Plain;
  }
  return plain;
}

// While a pipe keeps the reader waiting, a held interrupt or Esc ends the
// wait, so that a writer that stalls cannot keep the import from ending.
const SignalGuard* WaitingGuard = nullptr;
Progress WaitingProgress = Progress::None;

bool StopWaiting() {
  return (WaitingGuard != nullptr && WaitingGuard->Pending()) ||
         (WaitingProgress == Progress::Screen && screen::PollEscNow());
}

// Where each kept column's field lies in a record, worked out once: sets
// column.offset. A name the library refuses gives the outcome the first
// record would have met and false.
bool PlanPlaces(const fields::Context& context, int handle, std::vector<Column>& columns,
                ascii::ItemReader& reader, ImportResult& result) {
  std::vector<std::string_view> names;
  for (int c = 1; c <= context.ColumnCount; ++c)
    if (columns[c].position != 0) names.push_back(columns[c].name);
  std::vector<tablelib::FieldPlace> plan;
  int status = 0;
  tablelib::DbPlanFields(handle, status, names, plan);
  for (int c = 1; c <= context.ColumnCount; ++c) {
    Column& column = columns[c];
    if (column.position == 0) continue;
    if (static_cast<std::size_t>(column.position) > plan.size()) {
      if (!reader.AtEnd())
        result.outcome =
            fields::FieldAtFault(column.position, std::string(tablelib::ErrorMeaning(status)));
      return false;
    }
    column.offset = plan[static_cast<std::size_t>(column.position) - 1].offset;
  }
  return true;
}

// The plain record loop: every column stored as read and records in the
// stream of items. Returns with the outcome and the counts set in result.
// Each record is built where the library keeps it: every item is read
// straight into its field, which the library has blanked. The loop is
// chosen once per import, so the plain import does no more per record than
// it did before the options.
void AppendRecords(const fields::Context& context, int handle, const std::vector<Column>& columns,
                   ascii::ItemReader& reader, Progress progress, const SignalGuard& signals,
                   ImportResult& result) {
  screen::ProgressLine line(progress, ReaderMeter(reader));
  std::int64_t record_number = 0;
  int status = 0;
  // Each column's field, in order: the fields lie in the order of the
  // columns kept, so that the blanks a read may write past its field fall
  // on fields still to come or on the slack behind the record.
  static_assert(ascii::FieldSlack <= tablelib::RecordViewSlack);
  std::vector<ascii::FieldSlot> slots;
  for (int c = 1; c <= context.ColumnCount; ++c) {
    const Column& column = columns[static_cast<std::size_t>(c)];
    if (column.position == 0) {
      slots.push_back({});
    } else {
      slots.push_back(
          {static_cast<std::size_t>(column.offset), static_cast<std::size_t>(column.width)});
    }
  }
  bool ended = reader.AtEnd();
  while (!ended) {
    line.Show(++record_number);
    std::span<char> record;
    tablelib::DbBuildRecord(handle, status, record);
    if (status != 0) {
      result.outcome = TableError(status);
      return;
    }
    ended = reader.ReadRecordIntoBlank(record.data(), slots);
    if (result.misaligned_record == 0 && !ended && !reader.LineEnded())
      result.misaligned_record = record_number;
    if (!AppendBuilt(handle, reader, progress, signals, result)) return;
  }
  NoteReadEnd(reader, result);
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
// be created lacks its directory. A companion is named in the detail.
fields::Result FileFailure(int err, const std::string& path, bool companion) {
  const int number = err == ENOENT  ? tablelib::PathNotFound
                     : err == EPERM ? tablelib::AccessDenied
                                    : tablelib::ErrorFromErrno(err);
  // A missing directory and a file of another kind say it in the library's
  // words; any other failure names its system cause.
  fields::Result result = fields::LibraryError(number, err == ENOENT || err == EPERM ? 0 : err);
  if (companion) result.detail += (result.detail.empty() ? "" : ": ") + fields::UpperCase(path);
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

// The one place where the import's end decides the files: the new ones
// replace the old after every record or Esc, and nothing changes otherwise.
void FinishFiles(staging::Stage& stage, const ImportOptions& options, ImportResult& result) {
  const fields::ResultKind kind = result.outcome.kind;
  const bool ended_well =
      result.created && !result.interrupted && result.code_page_error.empty() &&
      (kind == fields::ResultKind::Done || kind == fields::ResultKind::Cancelled);
  if (!ended_well) {
    stage.Abandon();
    return;
  }
  std::string failed;
  if (const int error = stage.Commit(options.sync, failed); error != 0) {
    result.outcome = FileFailure(error, failed, failed != stage.files().front().path);
    return;
  }
  result.committed = true;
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
  Storage storage(options);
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
  if (options.header) {
    // The header's items are read by the item rules, so that a quoted name
    // may hold the separator or a line end.
    reader.Read(nullptr, 0);
    reader.SkipRestOfLine();
    if (reader.WaitEnded() || reader.Error() != 0) {
      NoteReadEnd(reader, result);
      WaitingGuard = nullptr;
      return result;
    }
  }
  staging::Stage stage(ProgramTag);
  std::string failed;
  if (const int error =
          StageFiles(context, table_file, storage.converter.has_value(), ascii_path, stage, failed);
      error != 0) {
    result.outcome = FileFailure(error, failed, failed != table_file);
    WaitingGuard = nullptr;
    if (progress == Progress::Screen) screen::ProgressLine::Erase();
    return result;
  }
  // On the screen the terminal's handlers take the signals: they remove
  // the temporaries through the console's hook.
  console::SetInterruptHandler(staging::RemoveTemporariesNow);
  const bool memo = HasMemoFields(context);
  tablelib::DbCreateFilesAt(table_path, stage.file(0).temp_path,
                            memo ? stage.file(1).temp_path : std::string());
  int handle = 0;
  int status = 0;
  CreateTable(context, table_path, encoding::LanguageDriverOf(canonical), handle, status);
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
    result.outcome = TableError(status);
  } else {
    result.refusals.Reset(static_cast<std::size_t>(context.FieldCount));
    storage.memo_record.assign(static_cast<std::size_t>(record_length), ' ');
    if (PlanPlaces(context, handle, columns, reader, result)) {
      if (PlanStoring(columns, options) && !options.lines) {
        AppendRecords(context, handle, columns, reader, progress, signals, result);
      } else {
        AppendOptionRecords(context, handle, columns, reader, progress, signals, storage, result);
      }
    }
  }
  if (progress == Progress::Screen) screen::ProgressLine::Erase();
  if (storage.converter) result.encoding_warning = encoding::ReplacementWarning(*storage.converter);
  // Every warning is known before the table is closed: --strict makes an
  // import that has any a failure, which is not committed.
  if (options.strict && result.outcome.kind == fields::ResultKind::Done) {
    const std::size_t warnings = ImportWarnings(result, context, false).size();
    if (warnings > 0) result.outcome = fields::StrictFailure(static_cast<int>(warnings));
  }
  // No thread of the import outlives the table's close.
  reader.Close();
  // The last records reach the file only as the table is closed: a close
  // that fails (a full disk) fails the import.
  int close_error = 0;
  tablelib::DbClose(handle, close_error, tablelib::CloseWrite);
  tablelib::DbCreateFilesAt(table_path, "", "");
  if (!result.outcome.Failed() && close_error != 0) result.outcome = TableError(close_error);
  result.interrupted = signals.Pending();
  WaitingGuard = nullptr;
  if (storage.converter) {
    result.encoding_warning = encoding::ReplacementWarning(*storage.converter);
    std::string why;
    if (result.created && !result.outcome.Failed() &&
        !encoding::WriteCpgFile(stage.files().back().temp_path, canonical, why)) {
      const std::size_t colon = why.rfind(": ");
      result.code_page_error = "Cannot write " + fields::UpperCase(stage.files().back().path) +
                               (colon == std::string::npos ? "" : why.substr(colon));
    }
  }
  FinishFiles(stage, options, result);
  console::SetInterruptHandler(nullptr);
  // The signal ends the program once the guard lets it through.
  if (result.interrupted && progress != Progress::Screen)
    console::PrintLine("Interrupted: " + UntouchedMessage(result, context));
  return result;
}

std::string UntouchedMessage(const ImportResult& result, const fields::Context& context) {
  if (result.committed) return "";
  const std::string name = fields::UpperCase(tablelib::TableFileName(context.TargetFileName));
  return name + (result.table_existed ? " was left as it was." : " was not created.");
}

std::vector<std::string> ImportWarnings(const ImportResult& result, const fields::Context& context,
                                        bool on_screen) {
  std::vector<std::string> warnings;
  const std::vector<fields::Occurrences>& fields = result.refusals.fields;
  int refused_fields = 0;
  int first = -1;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].count == 0) continue;
    ++refused_fields;
    const std::string name =
        tablelib::NormalisedFieldName(fields::NameOf(context.FieldTable[static_cast<int>(i) + 1]));
    if (!on_screen) warnings.push_back(typed::RefusalText(name, fields[i]) + ".");
    if (first < 0 || fields[i].first_record < fields[first].first_record)
      first = static_cast<int>(i);
  }
  if (on_screen && refused_fields == 1) {
    warnings.push_back(typed::RefusalText(
        tablelib::NormalisedFieldName(fields::NameOf(context.FieldTable[first + 1])),
        fields[first]));
  } else if (on_screen && refused_fields > 1) {
    warnings.push_back(std::to_string(result.refusals.Total()) + " values refused in " +
                       std::to_string(refused_fields) + " fields, the first in record " +
                       std::to_string(fields[first].first_record));
  }
  const std::string columns = std::to_string(context.ColumnCount);
  auto counted = [](const fields::Occurrences& lines) {
    return std::to_string(lines.count) + (lines.count == 1 ? " line" : " lines");
  };
  // On the screen in short, to fit the message row.
  auto lines = [&](const fields::Occurrences& count, const char* kind, const char* more, const char* shown,
                   const char* written) {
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
