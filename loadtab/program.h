// One run of LOADTAB: the shared state, the files as typed and the options.
#pragma once

#include <string>
#include <string_view>

#include "fields/field_table.h"
#include "loadtab/import.h"

namespace loadtab {

struct Program {
  fields::Context context;
  std::string DefinitionFileName;  // as shown: upper-cased
  std::string DefinitionPath;      // as typed: the file opened
  // The ASCII file and the table as typed: the files opened. Upper-casing
  // would name another file on a case-sensitive file system.
  std::string SourcePath;
  std::string TargetPath;
  bool batch = false;      // no screen, no questions
  bool overwrite = false;  // batch: an existing table may be replaced
  bool replacing = false;  // the table exists and --overwrite or O said to replace it
  bool append = false;     // --append: the start-up offers to add to an existing table
  bool appending = false;  // the records go behind the existing table's own
  std::string columns;     // --columns: the columns to store; empty for all
  bool quiet = false;      // batch: errors and counts only, no progress or summary
  ImportOptions options;   // how the ASCII file is read and stored
  Progress batch_progress = Progress::None;  // batch: where the progress line goes
};

// The usage line of the start-up checks.
constexpr std::string_view SyntaxLine =
    "Syntax:  LOADTAB   Definition.Def   Ascii.Fil   dBase.dbf  <cr>";

// The beep of an error on the screen; batch runs stay quiet.
void BeepOnScreen(const Program& program);

}  // namespace loadtab
