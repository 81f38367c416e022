// DUMPTAB's side of the field editor: the export, the definition file and a
// message row that is blanked after each message.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ascii/quoting.h"
#include "dumptab/structure.h"
#include "editor/host.h"
#include "encoding/converter.h"
#include "fields/result.h"
#include "platform/staging/staging.h"
#include "screen/progress_line.h"

namespace dumptab {

// DUMPTAB words every error of the export and the definition file as a
// number; batch mode adds the detail.
constexpr fields::ErrorWording ErrorWords{"Error", " occurred.", ""};

// The ASCII file "-" in batch mode: standard output.
constexpr std::string_view StandardOutputName = "-";

// How the export writes its lines, beyond the specified form (all off by
// default).
struct ExportOptions {
  bool header = false;        // a first line of the columns' names
  char delimiter = ',';       // between the quoted columns
  bool typed = false;         // values by type (typed::FromField)
  bool strict = false;        // any warning fails the export (batch mode)
  std::string encoding;       // the table's code page, "auto", or empty: bytes as they are
  bool sync = false;          // the new files flushed to disk before they replace the old
  bool recover = false;       // every whole record the file holds, whatever its header counts
  bool skip_deleted = false;  // records flagged deleted are left out, and counted
  bool bom = false;           // the file begins with a UTF-8 byte-order mark
  screen::Progress batch_progress = screen::Progress::None;  // where a batch run's line goes
  // How the lines are built: the fastest way this machine runs, or another
  // of ascii::Scans() for a test that holds them to each other.
  ascii::Scan scan = ascii::FastestScan();
};

// The temporaries of a run are named after the program.
constexpr std::string_view ProgramTag = "dumptab";

// The widest text an export wrote in a column whose width is measured
// (ColumnShape::measured), and the most digits after its point.
struct MeasuredColumn {
  bool seen = false;
  int width = 0;
  int decimals = 0;
  bool empty_field = false;  // the column's field is 0 bytes wide: a skipped column
};

// The memo cells of an export whose reference leads nowhere in the memo
// file (a block outside it, or in its header): each holds the reference
// as stored.
struct DamagedMemos {
  fields::Occurrences cells;
  std::string first_field;  // the field of the first
  std::string reason;       // the library's words for the first
};

class DumptabHost : public editor::Host {
 public:
  // batch: no screen and no keys; messages go to stderr as console lines.
  DumptabHost(fields::Context& context, bool batch) : editor::Host(context), batch(batch) {}

  // The base's cell write, then MessageLine back to 70 blanks.
  void ShowMessage(std::string_view text) override;
  // Exports table_path to ascii_path; errors on the message row.
  void RunConversion() override;
  // Writes the definition file of the columns just exported, named after
  // ascii_path.
  void WriteDefinitionFile() override;

  const bool batch;
  ExportOptions options;
  // Batch with --definition: the new ASCII file waits for the definition
  // file, so that CommitFiles puts both in place together or neither.
  bool hold_commit = false;
  // Renames the files held back over the old ones; a failure is reported
  // and leaves both as they were.
  void CommitFiles();
  // The files as typed on the command line: the ones opened. The context's
  // SourceFileName and TargetFileName are only their names as shown.
  std::string table_path;
  std::string ascii_path;
  std::string structure_path;  // empty when none was named
  // What the last export and definition write did, for the batch summary.
  bool failed = false;
  bool ascii_written = false;  // the export's lines are in the ASCII file's place
  std::int64_t records_written = 0;
  DamagedMemos damaged_memos;
  std::string definition_path;
  // What a failed export or definition file left: "OUT.TXT was left as it
  // was." (or "... was not created."); empty when the new file is in place.
  std::string untouched;
  // The whole records the file held beyond its header's count, which the
  // last export left out (0 with --recover).
  std::int64_t uncounted_records = 0;
  // The records flagged deleted that the last export left out
  // (--skip-deleted).
  std::int64_t deleted_skipped = 0;
  // The code page the last export converted from; empty when none.
  std::string converted_from;
  // Per FieldTable entry (index = entry), what the last export measured.
  std::vector<MeasuredColumn> measured;
  // The table's own fields and the kind LOADTAB rebuilds it as.
  OwnStructure own_structure;

 private:
  // Puts text on the message row and waits for a key; with alarm it adds
  // "  Press a key." and beeps first. In batch mode the text is printed
  // instead. Either way the run counts as failed.
  void ReportError(std::string_view text, bool alarm);
  // Something the user should know that is no failure: the message row and a
  // key, or a line on stderr in batch mode (with detail in parentheses).
  void ReportNotice(std::string_view text, std::string_view detail);
  // The converter --encoding asks for (from the .cpg file or header byte 29
  // of table_file, the table open under handle, with "auto"), or none: no
  // option, nothing found (a notice), or a name iconv refuses (an error).
  std::optional<encoding::Converter> OpenConverter(const std::string& table_file, int handle);
  // The field table as the definition file describes it: the entries of
  // measured columns with the width and decimals of their widest text.
  fields::Context MeasuredEntries() const;

  // The ASCII file held back (hold_commit) until the definition file is
  // written, and whether a file of its name was there before.
  std::unique_ptr<staging::Stage> held_;
  bool held_existed_ = false;
};

}  // namespace dumptab
