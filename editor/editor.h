// The full-screen field editor over the field table.
#pragma once

#include "editor/host.h"

namespace editor {

// What differs between the programs that run the editor.
struct Options {
  // The lowest entry the cursor may reach and the one it starts on (2 keeps
  // a deletion-flag entry in entry 1 out of reach).
  int first_row = 1;
  // ctrl-A and ctrl-D add and delete entries, and the form shows their help;
  // without, both keys are refused with a message.
  bool add_and_delete = true;
  // FieldCount never rises above ColumnCount (one entry per ASCII column).
  bool count_within_columns = false;
  // The names find the fields of an existing table: the name hint warns
  // against editing them.
  bool names_find_fields = false;
  // The save questions: the deletion-flag column, a definition file.
  bool ask_deleted_flag = false;
  bool ask_definition_file = false;
};

// Paints the form and runs the edit cycle until Esc in a cell; every save
// command (F2) calls host.RunConversion. On return FieldCount is at least 1.
void EditFields(Host& host, const Options& options);

}  // namespace editor
