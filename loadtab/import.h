// The ASCII import: a new table from the FieldTable, then one record per row
// of items of the ASCII file, until the data ends, Esc or an error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fields/field_table.h"
#include "fields/result.h"
#include "screen/progress_line.h"
#include "typed/typed.h"

namespace loadtab {

// How the ASCII file is read and its values stored; the defaults are the
// plain import.
struct ImportOptions {
  bool header = false;   // the first line holds column names: skipped
  bool lines = false;    // one record per line
  bool typed = false;    // N, D and L values converted by typed::ToField
  char delimiter = ',';  // the item separator
  std::string encoding;  // the table's code page for UTF-8 input; empty: bytes as read
  bool sync = false;     // the new files flushed to disk before they replace the old
  bool strict = false;   // any warning (ImportWarnings) fails the import
  // How --typed reads numbers and dates (--decimal-comma, --date-order).
  typed::Dialect dialect;
  // The records go behind the existing table's own, in place, and stay
  // only when the import ends with every record; FieldTable then holds the
  // table's fields.
  bool append = false;
};

// The name of the ASCII file that stands for standard input (batch mode).
constexpr std::string_view StandardInputName = "-";

// The values of one field that the import changed, each kind counted with
// its first record.
struct ValueChanges {
  fields::Occurrences cut;      // longer than the field: cut to its width
  fields::Occurrences rounded;  // --typed: a number rounded to the field's decimals
  // Without --typed: an N, D or L value stored as it stands that is no
  // value of its type.
  fields::Occurrences invalid;
};

struct ImportResult {
  // A SystemError is the ASCII file's; a field at fault is one the library
  // refused, with the rule it broke as the detail.
  fields::Result outcome;
  bool created = false;  // the table was created and reopened for records
  // The new table and its companions replaced the old files: the import
  // ended with every record, or with Esc. Otherwise every file is as it was.
  bool committed = false;
  bool table_existed = false;  // a file of the table's name was there before
  bool interrupted = false;    // SIGINT, SIGTERM or SIGHUP stopped the import
  std::int64_t records_written = 0;
  typed::RefusalTally refusals;       // --typed: per field of the table
  std::vector<ValueChanges> changes;  // per field of the table
  fields::Occurrences short_lines;    // --lines: fewer items than columns
  fields::Occurrences long_lines;     // --lines: more items; the extra ones dropped
  // Without --lines: the first record that did not end at a line end, after
  // which records no longer begin at line starts; 0 when all did.
  long long misaligned_record = 0;
  // A quotation mark that was never closed, so that the rest of the file
  // became one value: the line where it opened (1-based; 0: none), or for
  // standard input, which cannot be read again, its byte's offset.
  long long unclosed_quote_line = 0;
  std::int64_t unclosed_quote_offset = -1;
  // --lines: the quotation marks not closed on their line, each value ended
  // at its line end (the first is the one above).
  std::int64_t unclosed_in_lines = 0;
  std::string encoding_warning;  // the "?" stored for characters, or empty
  std::string code_page_error;   // the .cpg file could not be written, or empty
  // An append that failed and could not be cut back: why, or empty.
  std::string cut_back_error;
};

// On the screen Esc is polled once per record.
using screen::Progress;

// Whether FieldTable entries 1 to FieldCount hold an M field (any case),
// which gives the table a memo file.
bool HasMemoFields(const fields::Context& context);

// Creates the table name with the fields of FieldTable entries 1 to
// FieldCount and header byte 29 set to language_driver (0: unmarked, the
// plain dBASE III header), and reopens it for appending records: status 0
// means handle is usable. A refused field gives status -(its position) and
// leaves the table open and unfinished, for the caller to close.
void CreateTable(const fields::Context& context, const std::string& name, int language_driver,
                 int& handle, int& status);

// Builds the table table_path from the ASCII file ascii_path ("-": standard
// input). The table, its memo file (with M fields) and its .cpg file (with
// an encoding) are built under temporary names and replace the old files
// together only when the import ends with every record or with Esc; an
// older memo or .cpg file that the new table does not have goes with the
// old table. Any other end (an error, a signal, a full disk, a failed read,
// and with strict an import that would end with warnings, a StrictFailure)
// leaves every file as it was. The table is always closed on return; an
// interrupted batch import says what became of the table on stderr before
// the signal is let through.
ImportResult ImportAscii(const fields::Context& context, const std::string& ascii_path,
                         const std::string& table_path, Progress progress,
                         const ImportOptions& options = {});

// What an import that ended tells besides its outcome, one sentence each:
// the values changed (per field: cut, refused, rounded, invalid), a
// quotation mark never closed, short and long lines, records that stopped
// beginning at line starts,
// characters the code page cannot hold, a .cpg not written.
// on_screen: short forms that fit the message row.
// A .cpg file not written is a failure in batch mode.
std::vector<std::string> ImportWarnings(const ImportResult& result, const fields::Context& context,
                                        bool on_screen);

// What a failed import did to the files: "OLD.DBF was left as it was." or
// "NEW.DBF was not created." (in batch mode the name as typed); empty when
// the new files replaced the old.
std::string UntouchedMessage(const ImportResult& result, const fields::Context& context,
                             bool batch);

// The message a failed import leaves for the user; empty after success or
// Esc. with_detail adds the detail in words (batch mode).
std::string ImportMessage(const ImportResult& result, const fields::Context& context,
                          bool with_detail);

}  // namespace loadtab
