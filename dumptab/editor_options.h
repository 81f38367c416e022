// How DUMPTAB runs the field editor: entry 1 is the deletion flag, out of
// the cursor's reach; the other entries are the table's fields, found again
// by name when renamed; a save asks about the flag column and a definition
// file.
#pragma once

#include "editor/editor.h"

namespace dumptab {

inline constexpr editor::Options EditorOptions{.first_row = 2,
                                               .add_and_delete = true,
                                               .count_within_columns = false,
                                               .names_find_fields = true,
                                               .ask_deleted_flag = true,
                                               .ask_definition_file = true};

}  // namespace dumptab
