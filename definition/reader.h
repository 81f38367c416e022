// Reading a definition file (layout in definition/format.h). A line ends at
// CR, CR LF or LF; a byte 26 ends the file; a tab counts as a blank.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "definition/format.h"
#include "fields/command_line.h"
#include "fields/field_table.h"

namespace definition {

// What the field limit (the context's MaxFields) counts.
enum class FieldLimit {
  // The lines after the header, empty lines and skipped columns included: a
  // line after MaxFields of them stops the reading (the editor's way).
  Lines,
  // The fields the table stores: skipped columns (width -1) and empty lines
  // are not bounded (a batch run, which builds the table as the file says).
  Fields,
};

enum class DefinitionOutcome {
  Read,          // read to its end
  LimitReached,  // Lines: a line after MaxFields lines after the header exists;
                 // Fields: the file stores more than MaxFields fields. The
                 // entries read before stand.
  Fault,         // a field line broke the rules: line_number, line and fault tell which
  Unreadable,    // the file could not be opened or read: error holds the errno number
};

struct DefinitionResult {
  DefinitionOutcome outcome = DefinitionOutcome::Read;
  int line_number = 0;
  std::string line;   // the faulty line, without blanks and NULs at its ends
  std::string fault;  // the fault's text
  int error = 0;
  // With LimitReached: the lines after the header in the whole file, and the
  // ones among them that are not empty (the field lines; with Fields, the
  // ones that are not skipped columns either). Counting stops once they pass
  // CountedLines: a file that long reports CountedLines + 1 of them.
  int lines_after_header = 0;
  int field_lines = 0;
  // The lines among the first four (instructions, never read as fields)
  // that read as field lines: a file written without the instruction
  // lines loses those fields.
  std::vector<int> field_lines_in_header;
};

// The line number whose existence stops the reading: the one after
// max_fields lines after the header (line 30 for 25).
constexpr int LimitLine(int max_fields) { return HeaderLines + max_fields + 1; }

// The most lines after the header counted past the limit: enough to name
// any limit the command line takes.
constexpr int CountedLines = fields::MaxFieldsLimit;

// A line is judged by its first LongestLine bytes; the rest, up to its end,
// is read and dropped.
constexpr std::size_t LongestLine = std::size_t{1} << 20;

// Reads the file at path into FieldTable entries 1 to FieldCount in file
// order (the table must be empty, sized for the context's MaxFields; with
// Fields it grows by the skipped columns), FieldCount counting the field
// lines read; sets RecordLength to 1. On a fault the entry of the faulty
// line may be half written.
DefinitionResult ReadDefinitionFile(const std::string& path, fields::Context& context,
                                    FieldLimit limit = FieldLimit::Lines);

}  // namespace definition
