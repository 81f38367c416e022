// LOADTAB's start-up: the shared state, the command line, the file checks,
// the definition file and the tables handed to the editor. Each step that
// can end the program returns false after its messages are on the console.
#pragma once

#include <string>
#include <vector>

#include "editor/host.h"
#include "fields/command_line.h"
#include "loadtab/program.h"

namespace loadtab {

// The shared strings and, on the screen, the title row with the console
// lines starting on row 3.
void SetUp(Program& program, editor::Host& host);

// The first three names of the command line, one word each: upper-cased for
// showing, as typed for opening. Missing names stay empty; a fourth and any
// after it are ignored. With --append, two names are the ASCII file and the
// table: the table's own fields are the columns.
void ReadNames(Program& program, const fields::CommandLine& line);

// The name, existence and free-space checks, then the question before an
// existing table is replaced (batch: --overwrite answers it).
[[nodiscard]] bool CheckFiles(Program& program, editor::Host& host);

// The checks of the table's companions, once the fields are known: the
// memo file (with an M field) and the .cpg file (with --encoding) are not
// inputs, are plain files or absent, and exist only where the table is
// replaced. Returns "" or why the import may not run.
std::string CheckCompanions(const Program& program);

// The checks of an append once the fields are known (program.appending):
// the table is a dBASE III table whose memo file is there, its code page is
// --encoding's, and FieldTable holds its fields, in order, as the table
// has them. Without a definition file (from_table) FieldTable and
// ColumnTable are filled with the table's fields first; edited names the
// fields as the editor's. Returns the lines that say why the records may
// not be added (a mismatch field by field), or none.
std::vector<std::string> CheckAppend(Program& program, bool from_table, bool edited = false);

// The end after a failed check or Quit: "Ending...." and the signal.
void Quit(const Program& program);

// Reads the definition file into the FieldTable. A faulty line shows the
// error report and waits for a key; the field limit (the context's
// MaxFields) only warns, and in batch mode fails naming --max-fields.
[[nodiscard]] bool LoadDefinitionFile(Program& program, editor::Host& host);

// --columns: the entries of the columns not named (by number, field name
// or, with --header, the text of the ASCII file's first line) get width 0,
// so that the import reads their items and throws them away. A word that
// names no column fails the run with its message.
[[nodiscard]] bool PickColumns(Program& program);

// Copies the loaded entries into the ColumnTable and keeps in the
// FieldTable, packed from entry 1, only those whose width is not 0.
void PrepareTables(fields::Context& context);

}  // namespace loadtab
