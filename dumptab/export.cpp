// The export: every record of the table as one line of the ASCII file.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ascii/export_line.h"
#include "dumptab/column_types.h"
#include "dumptab/host.h"
#include "dumptab/output_file.h"
#include "encoding/code_page.h"
#include "encoding/converter.h"
#include "fields/command_line.h"
#include "fields/text.h"
#include "platform/console/console.h"
#include "platform/files/files.h"
#include "platform/staging/staging.h"
#include "platform/tablelib/errors.h"
#include "platform/tablelib/names.h"
#include "platform/tablelib/tablelib.h"
#include "screen/keyboard.h"
#include "screen/progress_line.h"
#include "screen/video.h"
#include "typed/typed.h"

namespace dumptab {

namespace {

// One exported column: the table field it shows (0 for an entry whose name
// the table lacks: an empty column), how its text is found, and the name
// its header shows.
struct Column {
  int field = 0;
  char type = ' ';      // the field's type in the table
  bool stored = false;  // the text is the record's bytes at slice
  ascii::ColumnSlice slice;
  bool convert = false;      // --encoding converts it
  bool memo = false;         // a memo field's: its text is read in pieces
  bool measure = false;      // its width is measured for the definition file
  bool empty_field = false;  // the field is 0 bytes wide
  int entry = 0;             // the FieldTable entry
  std::string name;
};

// Where each exported entry's value comes from. An entry read from the
// table and not renamed since is its own field, so that names the library
// cannot tell apart (cut to 10 characters, used twice) keep their data;
// another is the field of its name, or an empty column when the table has
// none.
std::vector<Column> ResolveColumns(const fields::Context& context, int handle, int kind,
                                   int field_count, int record_length) {
  const std::string blank_record(static_cast<std::size_t>(record_length > 0 ? record_length : 0),
                                 ' ');
  std::vector<Column> columns;
  std::string name;
  std::string type;
  std::vector<tablelib::FieldPlace> plan;
  for (int e = 2; e <= context.FieldCount; ++e) {
    const fields::FieldDescriptor& entry = context.FieldTable[e];
    int error = 0;
    int number = fields::TableField(entry);
    int width = 0;
    int decimals = 0;
    if (number >= 1 && number <= field_count) {
      tablelib::DbFieldInfo(handle, error, number, name, type, width, decimals);
      if (error != 0 || fields::FixedText(name, fields::NameWidth) != fields::RawName(entry))
        number = 0;
    } else {
      number = 0;
    }
    if (number == 0) {
      const std::string field_name = fields::NameOf(entry);
      const std::string_view names[] = {field_name};
      tablelib::DbPlanFields(handle, error, names, plan);
      if (error == 0) {
        number = plan.front().field_number;
        tablelib::DbFieldInfo(handle, error, number, name, type, width, decimals);
      }
      if (error != 0) number = 0;
      name = field_name;
    }
    Column column;
    column.entry = e;
    column.name = name;
    if (number != 0 && !type.empty()) {
      column.field = number;
      column.type = type[0];
      column.convert = IsConvertedText(column.type);
      column.memo = IsMemoField(kind, column.type, width);
      column.measure = ShapeOf(kind, column.type, width, decimals).measured;
      column.empty_field = width == 0;
      int offset = 0;
      tablelib::DbFieldPlace(handle, error, number, offset, width);
      if (error == 0 && offset >= 1 && width > 0 &&
          static_cast<std::size_t>(offset + width) <= blank_record.size()) {
        column.slice.offset = static_cast<std::size_t>(offset);
        column.slice.width = static_cast<std::size_t>(width);
        column.stored = IsStoredText(kind, column.type);
      }
      // A field the record does not hold gives an empty column.
      if (!column.stored && column.slice.width == 0) column.field = 0;
    }
    columns.push_back(std::move(column));
  }
  return columns;
}

// The outcome of a library call that has just failed with error, with the
// system's cause when a system call failed.
fields::Result TableError(int error) {
  return fields::LibraryError(error, tablelib::DbSystemError(error));
}

// The ASCII file of the running export, for a signal that ends the program:
// the lines written so far reach a pipe or terminal and the file is closed;
// a staged file's temporary is removed.
std::atomic<OutputFile*> InterruptedOutput{nullptr};

void CloseOnInterrupt() {
  if (OutputFile* out = InterruptedOutput.load()) out->CloseFromSignal();
  staging::RemoveTemporariesNow();
}

// What a batch run says when a signal ends it, written from the handler.
char InterruptedWords[512];
volatile std::sig_atomic_t InterruptedLength = 0;

extern "C" void OnBatchInterrupt(int sig) {
  CloseOnInterrupt();
  if (InterruptedLength > 0) {
    // A stderr that takes nothing leaves nothing more to do.
    [[maybe_unused]] const ssize_t said =
        ::write(STDERR_FILENO, InterruptedWords, static_cast<std::size_t>(InterruptedLength));
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// Holds the interrupt hook for the length of one export. The terminal
// backend calls the hook on the screen; in batch mode it has no handlers, so
// the guard puts its own in place (leaving an ignored signal ignored), which
// says words (a line, or empty) on stderr.
class InterruptGuard {
 public:
  InterruptGuard(OutputFile& out, bool batch, std::string_view words) : batch_(batch) {
    InterruptedOutput.store(&out);
    const std::size_t length = std::min(words.size(), sizeof InterruptedWords);
    std::memcpy(InterruptedWords, words.data(), length);
    InterruptedLength = static_cast<std::sig_atomic_t>(length);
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
    // Until the new file is renamed, a signal on the screen still removes it.
    console::SetInterruptHandler(staging::RemoveTemporariesNow);
    InterruptedOutput.store(nullptr);
    InterruptedLength = 0;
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
  int kind = 0;
  std::int64_t record_count = 0;
  int field_count = 0;
  int record_length = 0;
};

// Writes value quoted (marks doubled), in pieces that the buffer holds.
void PutQuoted(OutputFile& out, std::string_view value) {
  constexpr std::size_t Piece = OutputFile::BufferSize / 4;
  do {
    const std::string_view piece = value.substr(0, Piece);
    out.Commit(ascii::CopyQuoted(out.Reserve(2 * piece.size()), piece));
    value.remove_prefix(piece.size());
  } while (!value.empty());
}

std::string_view WithoutTrailingBlanks(std::string_view value) {
  std::size_t end = value.size();
  while (end > 0 && (value[end - 1] == ' ' || value[end - 1] == '\0')) --end;
  return value.substr(0, end);
}

// The digits after the point of a number's text (up to an exponent).
int DecimalsOf(std::string_view text) {
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos) return 0;
  const std::size_t end = text.find_first_of("eE", point);
  return static_cast<int>((end == std::string_view::npos ? text.size() : end) - point - 1);
}

// Builds the lines of the columns one value at a time: for columns that are
// not all the record's bytes as stored, --typed and --encoding.
class ValueLines {
 public:
  // invalid: one entry per column, for the values Typed writes empty.
  ValueLines(const std::vector<Column>& columns, const ExportOptions& options,
             encoding::Converter* converter, bool include_flag, typed::RefusalTally& invalid,
             DamagedMemos& damaged)
      : damaged(damaged),
        columns_(columns),
        options_(options),
        converter_(converter),
        include_flag_(include_flag),
        separator_{ascii::Quote, options.delimiter, ascii::Quote},
        texts_(columns.size()),
        whole_(columns.size()),
        invalid_(invalid) {}

  // One line of names: the flag column's and each column's, quoted like values.
  void Header(OutputFile& out, std::string_view flag_name) {
    std::vector<std::string_view> names;
    if (include_flag_) names.push_back(flag_name);
    for (const Column& c : columns_) names.push_back(c.name);
    Begin(out);
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) out.Write(std::string_view(separator_, 3));
      PutQuoted(out, Converted(names[i]));
    }
    End(out);
  }

  // The line of record number; a value that cannot be read fails it, with
  // the library's words, before any of the line is written (a long memo
  // whose read fails after its first piece, midway). A memo whose reference
  // leads nowhere in the memo file is no failure: its cell holds the stored
  // reference, and the cell is counted.
  fields::Result Line(OutputFile& out, int handle, std::int64_t number, const std::string& record,
                      std::vector<MeasuredColumn>& measured) {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const Column& c = columns_[i];
      if (c.stored || c.field == 0) continue;
      int error = 0;
      if (c.memo) {
        bool whole = true;
        tablelib::DbStartMemoText(handle, error, c.field, record, texts_[i], whole);
        whole_[i] = whole;
      } else {
        tablelib::DbFieldText(handle, error, c.field, record, texts_[i]);
      }
      if (error == tablelib::PageAddressError) {
        damaged.cells.Note(number);
        if (damaged.cells.count == 1) {
          damaged.first_field = c.name;
          damaged.reason = tablelib::DbLastReason();
        }
        whole_[i] = 1;
        error = 0;
      }
      if (error != 0) return ReadError(error);
    }
    Begin(out);
    bool first = true;
    if (include_flag_) {
      if (!record.empty() && record[0] == '*') out.Write("*");
      first = false;
    }
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const Column& c = columns_[i];
      if (!c.stored && c.field != 0 && c.memo && !whole_[i]) {
        if (!first) out.Write(std::string_view(separator_, 3));
        first = false;
        if (fields::Result result = LongMemo(out, handle, c, record, texts_[i]); result.Failed())
          return result;
        continue;
      }
      std::string_view value;
      if (c.stored) {
        value = std::string_view(record).substr(c.slice.offset, c.slice.width);
      } else if (c.field != 0) {
        value = texts_[i];
      }
      value = Typed(c.type, value, i, number);
      if (c.convert) value = Converted(value);
      if (c.measure && !value.empty()) {
        MeasuredColumn& m = measured[static_cast<std::size_t>(c.entry)];
        m.seen = true;
        m.width = std::max(m.width, static_cast<int>(value.size()));
        m.decimals = std::max(m.decimals, DecimalsOf(value));
      }
      if (!first) out.Write(std::string_view(separator_, 3));
      first = false;
      PutQuoted(out, value);
    }
    End(out);
    return {};
  }

  // The memo cells whose reference leads nowhere, for the warning after the export.
  DamagedMemos& damaged;

 private:
  static fields::Result ReadError(int error) {
    fields::Result result = TableError(error);
    if (!tablelib::DbLastReason().empty()) result.detail = tablelib::DbLastReason();
    return result;
  }

  // A memo longer than a piece, written piece by piece as it is read (read
  // again from its start: another memo of the line may have been read
  // since), so that memory stays flat whatever its size. Blanks and NULs at
  // its end are dropped as a value's are: those at a piece's end wait for
  // what follows them.
  fields::Result LongMemo(OutputFile& out, int handle, const Column& c, const std::string& record,
                          std::string& piece) {
    int error = 0;
    bool done = false;
    tablelib::DbStartMemoText(handle, error, c.field, record, piece, done);
    held_.clear();
    carry_.clear();
    const bool utf8_source = converter_ != nullptr && converter_->Name() == "UTF-8";
    while (error == 0) {
      std::string_view text = piece;
      if (c.convert && converter_ != nullptr) {
        carry_.append(piece);
        const std::size_t whole =
            utf8_source && !done ? encoding::WholeUtf8Length(carry_) : carry_.size();
        text = Converted(std::string_view(carry_).substr(0, whole));
        carry_.erase(0, whole);
      }
      const std::string_view kept = WithoutTrailingBlanks(text);
      if (!kept.empty()) {
        PutQuoted(out, held_);
        held_.clear();
        PutQuoted(out, kept);
      }
      held_.append(text.substr(kept.size()));
      if (done) return {};
      tablelib::DbNextMemoText(handle, error, piece, done);
    }
    return ReadError(error);
  }

  static void Begin(OutputFile& out) { out.Write(std::string_view(&ascii::Quote, 1)); }
  static void End(OutputFile& out) { out.Write("\"\r\n"); }

  // --typed: a value that is no value of its type is written empty and
  // counted for column.
  std::string_view Typed(char type, std::string_view value, std::size_t column,
                         std::int64_t number) {
    if (!options_.typed || (type != 'N' && type != 'F' && type != 'D' && type != 'L'))
      return WithoutTrailingBlanks(value);
    if (typed_.size() < value.size() + 2) typed_.resize(value.size() + 2);
    bool valid = true;
    const std::size_t size = typed::FromField(type, value, typed_, valid);
    if (!valid) invalid_.Note(column, number);
    return std::string_view(typed_.data(), size);
  }

  std::string_view Converted(std::string_view value) {
    if (converter_ == nullptr || value.empty()) return value;
    if (converted_.size() < encoding::MaxUtf8BytesPerByte * value.size())
      converted_.resize(encoding::MaxUtf8BytesPerByte * value.size());
    return std::string_view(converted_.data(), converter_->Convert(value, converted_).size);
  }

  const std::vector<Column>& columns_;
  const ExportOptions& options_;
  encoding::Converter* converter_;
  bool include_flag_;
  char separator_[3];
  std::vector<std::string> texts_;  // DbFieldText's texts, one per column
  std::vector<char> whole_;         // whether a memo's text is whole in texts_
  std::string held_;                // a long memo's blanks that may end it
  std::string carry_;               // a long memo's bytes to convert with the next piece
  std::vector<char> typed_;
  std::vector<char> converted_;
  typed::RefusalTally& invalid_;
};

// How the line path writes a stored column: as ValueLines would, --typed
// by the type for N, F, D and L, --encoding converting C.
ascii::ValueKind LineKind(const Column& c, bool typed, bool converting) {
  if (typed) {
    switch (c.type) {
      case 'N':
      case 'F':
        return ascii::ValueKind::Number;
      case 'D':
        return ascii::ValueKind::Date;
      case 'L':
        return ascii::ValueKind::Logical;
      default:
        break;
    }
  }
  return converting && c.convert ? ascii::ValueKind::Converted : ascii::ValueKind::Text;
}

// The exported columns' names and types, and per column the values that
// --typed wrote empty, as no value of their type.
struct InvalidValues {
  std::vector<std::string> names;
  std::vector<char> types;
  typed::RefusalTally tally;
};

// Empty counts for the columns, with their names and types. Out of line, so
// that the record loop's function stays as small as before the counts.
[[gnu::cold]] void StartCounting(const std::vector<Column>& columns, InvalidValues& invalid) {
  invalid.tally.Reset(columns.size());
  for (const Column& c : columns) {
    invalid.names.push_back(c.name);
    invalid.types.push_back(c.type);
  }
}

// What the export tells of its columns after the records.
struct ColumnNotes {
  bool memo = false;          // a column is a memo field's
  std::string unknown_types;  // the fields of a type no layout describes, with their letters
  int unknown_count = 0;
};

// The notes of the columns, and the entries whose field is 0 bytes wide.
// Kept out of the record loop's function, whose code it would enlarge.
[[gnu::noinline]] void NoteColumns(const std::vector<Column>& columns, int kind,
                                   std::vector<MeasuredColumn>& measured, ColumnNotes& notes) {
  for (const Column& c : columns) {
    if (c.empty_field) measured[static_cast<std::size_t>(c.entry)].empty_field = true;
    if (c.field == 0) continue;
    notes.memo = notes.memo || IsMemoField(kind, c.type, static_cast<int>(c.slice.width));
    if (tablelib::IsKnownFieldType(kind, c.type)) continue;
    if (notes.unknown_count++ > 0) notes.unknown_types += ", ";
    notes.unknown_types += c.name + " (" + c.type + ")";
  }
}

// Writes records 1 to record_count as lines; stops at Esc (on the screen), at
// a failed read or write. Inlined into the export, where its record loop
// keeps the table's numbers in registers (out of line it took 3
// instructions more a record). interrupted_words: what a batch run says if
// a signal ends it. SkipDeleted: records flagged deleted are left out and
// counted in deleted_skipped (--skip-deleted), a test the plain loop does
// without.
template <bool SkipDeleted>
[[gnu::always_inline]] inline fields::Result WriteRecords(
    const fields::Context& context, const TableInfo& table, bool batch,
    const ExportOptions& options, encoding::Converter* converter, OutputFile& out,
    std::vector<MeasuredColumn>& measured, ColumnNotes& notes, InvalidValues& invalid,
    DamagedMemos& damaged, std::string_view interrupted_words, std::int64_t& deleted_skipped) {
  const std::vector<Column> columns =
      ResolveColumns(context, table.handle, table.kind, table.field_count, table.record_length);
  NoteColumns(columns, table.kind, measured, notes);
  // A code page of one byte per character converts through a table made
  // here, once; another (cp932, UTF-8, ...) value by value.
  std::optional<encoding::ByteTable> bytes;
  if (converter != nullptr) bytes = converter->MakeByteTable();
  bool all_stored = converter == nullptr || bytes.has_value();
  bool converted = false;
  std::vector<ascii::ColumnSlice> slices;
  for (const Column& c : columns) {
    all_stored = all_stored && (c.stored || c.field == 0);
    ascii::ColumnSlice slice = c.stored ? c.slice : ascii::ColumnSlice{};
    if (c.stored) slice.kind = LineKind(c, options.typed, converter != nullptr);
    converted = converted || slice.kind == ascii::ValueKind::Converted;
    slices.push_back(slice);
  }
  std::size_t value_bytes = 1;
  for (const ascii::ColumnSlice& c : slices) value_bytes += c.width;
  const std::size_t max_line = ascii::MaxLineLength(value_bytes, slices.size(),
                                                    converted ? encoding::MaxUtf8BytesPerByte : 2);
  const ascii::LinePlan plan(slices, context.IncludeDeletedFlag, options.scan, options.delimiter,
                             bytes ? &*bytes : nullptr);
  StartCounting(columns, invalid);
  ascii::LineCounts counts{&invalid.tally};
  // The table's undefined bytes are the converter's, for the warning.
  struct CountUndefined {
    encoding::Converter* converter;
    const ascii::LineCounts& counts;
    ~CountUndefined() {
      if (converter != nullptr) converter->CountInvalid(counts.undefined);
    }
  } count_undefined{converter, counts};
  ValueLines values(columns, options, converter, context.IncludeDeletedFlag, invalid.tally,
                    damaged);
  // Spreadsheets take a file for UTF-8 only after this mark.
  if (options.bom) out.Write("\xEF\xBB\xBF");
  if (options.header) values.Header(out, fields::NameOf(context.FieldTable[1]));

  // The bytes of the progress line are the records' bytes read.
  const screen::Meter meter{[](const void* source, std::int64_t record_number) {
                              return record_number * *static_cast<const int*>(source);
                            },
                            &table.record_length, table.record_count * table.record_length};
  screen::ProgressLine progress(batch ? options.batch_progress : screen::Progress::Screen, meter);
  InterruptGuard guard(out, batch, interrupted_words);
  // BuildLine reads past the record's end, into the slack the library's
  // view leaves; ResolveColumns keeps every column within the record.
  static_assert(ascii::RecordSlack <= tablelib::RecordViewSlack);
  const bool plain = plan.plain();
  std::string record;
  // Records run_first to run_end - 1, as the page buffer holds them.
  std::string_view run;
  std::int64_t run_first = 0;
  std::int64_t run_end = 0;
  const auto length = static_cast<std::size_t>(table.record_length);
  for (std::int64_t n = 1; n <= table.record_count; ++n) {
    progress.Show(n);
    int error = 0;
    if (all_stored) {
      if (n >= run_end) {
        std::int64_t count = 0;
        tablelib::DbViewRecords(table.handle, error, n, run, count);
        if (error != 0) return TableError(error);
        // The run's bounds are checked here, once: a substr per record was
        // a call of ten instructions.
        if (length > 0)
          count = std::min<std::int64_t>(count, static_cast<std::int64_t>(run.size() / length));
        if (count < 1) return TableError(tablelib::BufferLengthMismatch);
        run_first = n;
        run_end = n + count;
      }
      const std::string_view view(run.data() + static_cast<std::size_t>(n - run_first) * length,
                                  length);
      if constexpr (SkipDeleted) {
        if (view[0] == '*') {
          ++deleted_skipped;
          continue;
        }
      }
      if (plain) {
        out.Commit(ascii::BuildLine(out.Reserve(max_line), view, plan));
      } else {
        counts.record = n;
        out.Commit(ascii::BuildLine(out.Reserve(max_line), view, plan, counts));
      }
    } else {
      tablelib::DbReadRecord(table.handle, error, n, record);
      if (error != 0) return TableError(error);
      if constexpr (SkipDeleted) {
        if (!record.empty() && record[0] == '*') {
          ++deleted_skipped;
          continue;
        }
      }
      if (fields::Result result = values.Line(out, table.handle, n, record, measured);
          result.Failed()) {
        result.detail = "record " + std::to_string(n) + ": " + result.detail;
        return result;
      }
    }
    if (out.error() != 0) return fields::SystemError(out.error());
    if (out.interrupted()) return fields::Cancelled();
    out.EndRecord();
    if (!batch && screen::PollEsc()) return fields::Cancelled();
  }
  return {};
}

// The export with --skip-deleted, out of line: the plain one stays the only
// copy of the record loop inlined into the export.
[[gnu::noinline]] fields::Result WriteRecordsSkippingDeleted(
    const fields::Context& context, const TableInfo& table, bool batch,
    const ExportOptions& options, encoding::Converter* converter, OutputFile& out,
    std::vector<MeasuredColumn>& measured, ColumnNotes& notes, InvalidValues& invalid,
    DamagedMemos& damaged, std::string_view interrupted_words, std::int64_t& deleted_skipped) {
  return WriteRecords<true>(context, table, batch, options, converter, out, measured, notes,
                            invalid, damaged, interrupted_words, deleted_skipped);
}

// A pipe or a terminal is written in place: there is no file to replace.
bool IsStream(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode));
}

// Something the user should know after an export that is no failure (a
// warning, which --strict makes one): a message, and its detail in words.
struct Notice {
  std::string text;
  std::string detail;
};

// The values --typed wrote empty: one notice per column in batch mode, one
// for all on the screen, short enough for the message row.
void AddInvalidNotices(const InvalidValues& invalid, bool batch, std::vector<Notice>& notices) {
  const std::vector<fields::Occurrences>& counts = invalid.tally.fields;
  std::size_t first = counts.size();
  int columns = 0;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (counts[i].count == 0) continue;
    ++columns;
    if (batch)
      notices.push_back(
          {typed::InvalidText(invalid.names[i], invalid.types[i], counts[i]) + ".", ""});
    if (first == counts.size() || counts[i].first_record < counts[first].first_record) first = i;
  }
  if (batch || columns == 0) return;
  const long long total = invalid.tally.Total();
  std::string text =
      std::to_string(total) + (total == 1 ? " invalid value" : " invalid values") + " left empty";
  if (columns == 1) text = invalid.names[first] + ": " + text;
  if (columns > 1) text += " in " + std::to_string(columns) + " fields";
  text += total == 1 ? ", record " : ", from record ";
  notices.push_back({text + std::to_string(counts[first].first_record), ""});
}

// The types no layout describes, and the whole records beyond the header's
// count that the export left out.
void AddColumnNotices(const ColumnNotes& notes, std::int64_t uncounted, std::int64_t header_count,
                      std::vector<Notice>& notices) {
  if (notes.unknown_count > 0) {
    notices.push_back({(notes.unknown_count > 1 ? "Unknown types: " : "Unknown type: ") +
                           notes.unknown_types + ", exported as stored.",
                       "the bytes the record holds, blanks and NULs at the end left out"});
  }
  if (uncounted > 0) {
    // Short enough for the message row with "  Press a key.".
    notices.push_back({std::to_string(uncounted) + (uncounted == 1 ? " record" : " records") +
                           " beyond the header's count: see --recover.",
                       "the header counts " + std::to_string(header_count) +
                           "; --recover exports every whole record the file holds"});
  }
}

// The memo cells whose reference leads nowhere in the memo file.
void AddDamagedMemoNotice(const DamagedMemos& damaged, std::vector<Notice>& notices) {
  if (damaged.cells.count == 0) return;
  // Short enough for the message row with "  Press a key.".
  notices.push_back({damaged.cells.count == 1
                         ? std::string("1 memo not found: the cell holds the reference.")
                         : std::to_string(damaged.cells.count) +
                               " memos not found: the cells hold the references.",
                     "first: record " + std::to_string(damaged.cells.first_record) + ", field " +
                         damaged.first_field + "; " + damaged.reason});
}

}  // namespace

void DumptabHost::CommitFiles() {
  if (!held_) return;
  std::string failed_path;
  const int error = held_->Commit(options.sync, failed_path);
  held_.reset();
  if (error == 0) {
    ascii_written = true;
    return;
  }
  untouched =
      context.TargetFileName + (held_existed_ ? " was left as it was." : " was not created.");
  ReportError(fields::Wording(fields::SystemError(error), ErrorWords, batch), true);
}

std::optional<encoding::Converter> DumptabHost::OpenConverter(const std::string& table_file,
                                                              int handle) {
  converted_from.clear();
  if (options.encoding.empty()) return std::nullopt;
  std::string name = options.encoding;
  if (fields::UpperCase(name) == "AUTO") {
    int mark = 0;
    int error = 0;
    tablelib::DbLanguageDriver(handle, error, mark);
    const encoding::AutoChoice choice =
        encoding::ChooseAutoFor(table_file, static_cast<std::uint8_t>(mark));
    if (choice.origin == encoding::Origin::None) {
      ReportNotice(
          "No code page found: the text is not converted.",
          "header byte 29 names none and there is no " + encoding::CpgFileName(table_file));
      return std::nullopt;
    }
    name = choice.name;
  }
  std::string error;
  std::optional<encoding::Converter> converter =
      encoding::Converter::Open(name, encoding::Direction::FromTable, error);
  if (!converter) {
    ReportError("The text cannot be converted from " + name + ": " + error, true);
    return std::nullopt;
  }
  converted_from = converter->Name();
  return converter;
}

void DumptabHost::RunConversion() {
  records_written = 0;
  deleted_skipped = 0;
  damaged_memos = {};
  failed = false;
  ascii_written = false;
  held_.reset();
  untouched.clear();
  measured.assign(context.FieldTable.size(), {});
  bool committed = false;
  bool began = false;  // the new ASCII file was begun

  TableInfo table;
  int error = 0;
  int kind = tablelib::TableKindDbase3;
  bool same_file = false;
  bool memo_missing = false;
  ColumnNotes notes;
  std::string memo_path;
  std::int64_t header_count = 0;
  std::int64_t file_records = 0;
  std::optional<encoding::Converter> converter;
  InvalidValues invalid;
  std::vector<Notice> notices;
  fields::Result result;
  const bool to_stdout = batch && ascii_path == StandardOutputName;
  // A file is staged; standard output, a pipe or a terminal is written as a stream.
  const bool staged = !to_stdout && !IsStream(ascii_path);
  bool ascii_existed = staged && ::access(ascii_path.c_str(), F_OK) == 0;
  tablelib::DbOpen(table.handle, error, table_path, kind, tablelib::OpenExisting);
  if (error == 0) {
    int memo_flag = 0;
    std::string date;
    tablelib::DbInfo(table.handle, error, table.kind, memo_flag, table.record_count,
                     table.field_count, table.record_length, date);
    const std::string opened_path = tablelib::TableFileName(table_path);
    // Creating the ASCII file empties it: it must not be the table itself.
    same_file = error == 0 && files::SameFile(opened_path, to_stdout ? "/dev/stdout" : ascii_path);
    if (error != 0) {
      result = TableError(error);
    } else if (!same_file) {
      int memo_state = tablelib::MemoNone;
      int memo_error = 0;
      tablelib::DbMemoInfo(table.handle, memo_error, memo_state, memo_path);
      // Told after the export, when a memo field was exported.
      memo_missing = memo_error == 0 && memo_state == tablelib::MemoMissing;
      converter = OpenConverter(opened_path, table.handle);
      header_count = table.record_count;
      int count_error = 0;
      if (options.recover) {
        tablelib::DbServeFileRecords(table.handle, count_error, file_records);
        if (count_error == 0) table.record_count = file_records;
      } else {
        tablelib::DbFileRecords(table.handle, count_error, file_records);
        // A header that counts none: the whole records behind the header
        // (which the library then refuses, as it serves the counted ones).
        if (count_error == 0 && table.record_count < 1 && table.field_count > 0)
          table.record_count = file_records;
      }
      if (count_error != 0) file_records = header_count;
      OutputFile out;
      // The ASCII file is built under a temporary name and replaces the old
      // one only when the export ends with every record or Esc.
      auto stage = std::make_unique<staging::Stage>(ProgramTag);
      // A code page that cannot be opened was reported: the file stays as it was.
      int create_error = 0;
      if (!failed && to_stdout) {
        create_error = out.CreateStandardOutput();
      } else if (!failed && !staged) {
        create_error = out.Create(ascii_path);
      } else if (!failed) {
        began = true;
        create_error = stage->Add(ascii_path);
        if (create_error == 0) create_error = out.CreateTemporary(stage->file(0).temp_path);
      }
      if (failed) {
        result = {};
      } else if (create_error != 0) {
        result = fields::SystemError(create_error);
      } else {
        const std::string interrupted_words =
            staged ? "Interrupted: " + context.TargetFileName +
                         (ascii_existed ? " was left as it was.\n" : " was not created.\n")
                   : std::string();
        encoding::Converter* const through = converter ? &*converter : nullptr;
        result =
            options.skip_deleted
                ? WriteRecordsSkippingDeleted(context, table, batch, options, through, out,
                                              measured, notes, invalid, damaged_memos,
                                              interrupted_words, deleted_skipped)
                : WriteRecords<false>(context, table, batch, options, through, out, measured, notes,
                                      invalid, damaged_memos, interrupted_words, deleted_skipped);
        // The run's warnings are known before the file is closed: --strict
        // makes a run that has any a failure, which is not committed.
        uncounted_records =
            options.recover ? 0 : std::max<std::int64_t>(0, file_records - header_count);
        AddColumnNotices(notes, uncounted_records, header_count, notices);
        AddDamagedMemoNotice(damaged_memos, notices);
        if (memo_missing && notes.memo)
          notices.push_back(
              {"Memo file not found: memo fields hold block numbers.", "no " + memo_path});
        if (converter) {
          if (std::string warning = encoding::ReplacementWarning(*converter); !warning.empty())
            notices.push_back({warning, ""});
        }
        AddInvalidNotices(invalid, batch, notices);
        if (options.strict && result.kind == fields::ResultKind::Done && !notices.empty())
          result = fields::StrictFailure(static_cast<int>(notices.size()));
        int close_error = out.Close();
        records_written = out.RecordsInFile();
        if (!result.Failed() && close_error != 0) result = fields::SystemError(close_error);
        std::string failed_path;
        if (staged && !result.Failed() && hold_commit) {
          held_ = std::move(stage);
          held_existed_ = ascii_existed;
          committed = true;
        } else if (staged && !result.Failed()) {
          if (const int commit_error = stage->Commit(options.sync, failed_path);
              commit_error != 0) {
            result = fields::SystemError(commit_error);
          } else {
            committed = true;
            ascii_written = true;
          }
        } else if (!staged && !result.Failed()) {
          ascii_written = true;
        }
      }
    }
    int close_error = 0;
    tablelib::DbClose(table.handle, close_error, tablelib::CloseWrite);
  } else {
    result = TableError(error);
  }

  console::SetInterruptHandler(nullptr);
  if (!batch) screen::ProgressLine::Erase();
  if (staged && !committed)
    untouched =
        context.TargetFileName + (ascii_existed ? " was left as it was." : " was not created.");
  const bool strict_failure = result.kind == fields::ResultKind::Strict;
  if (same_file) {
    ReportError("The ASCII file is the dBase file itself.", true);
  } else if (result.Failed() && !strict_failure) {
    ReportError(fields::Wording(result, ErrorWords, batch), true);
    // On the screen an old file the user agreed to replace is worth a word.
    if (!batch && began && ascii_existed) {
      ShowMessage(untouched + "  Press a key.");
      WaitKey();
    }
  }
  for (const Notice& notice : notices) ReportNotice(notice.text, notice.detail);
  // Asked for, so no warnings that --strict counts.
  if (deleted_skipped > 0)
    ReportNotice(std::to_string(deleted_skipped) +
                     (deleted_skipped == 1 ? " record flagged deleted was"
                                           : " records flagged deleted were") +
                     " left out.",
                 "");
  if (options.recover && !same_file && file_records != header_count) {
    ReportNotice("Recovered " + std::to_string(file_records) +
                     (file_records == 1 ? " record" : " records") + "; the header counts " +
                     std::to_string(header_count) + ".",
                 "--recover exports every whole record the file holds");
  }
  // After the warnings it stands for.
  if (strict_failure) ReportError(fields::Wording(result, ErrorWords, batch), true);
}

}  // namespace dumptab
