// How LOADTAB runs the field editor: the fields come from the definition
// file, one per ASCII column, so none are added or deleted there, and a save
// asks nothing.
#pragma once

#include "editor/editor.h"

namespace loadtab {

inline constexpr editor::Options EditorOptions{.first_row = 1,
                                               .add_and_delete = false,
                                               .count_within_columns = true,
                                               .names_find_fields = false,
                                               .ask_deleted_flag = false,
                                               .ask_definition_file = false};

}  // namespace loadtab
