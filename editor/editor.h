// The full-screen field editor over the field table.
#pragma once

#include "editor/host.h"

namespace editor {

constexpr int LoadtabMode = 32;  // no add or delete, FieldCount <= ColumnCount
constexpr int DumptabMode = 80;  // asks for a definition file on save

// Paints the form and runs the edit cycle until Esc in a cell; every save
// command (F2) calls host.RunConversion. first_row is the lowest entry the
// cursor may reach (2 keeps DUMPTAB's deleted-flag entry out of reach).
// On return FieldCount is at least 1.
void EditFields(Host& host, int host_mode, int first_row);

}  // namespace editor
