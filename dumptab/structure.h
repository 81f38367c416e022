// Reading a table's structure into the field table.
#pragma once

#include <string_view>

#include "fields/field_table.h"

namespace dumptab {

// Fills FieldTable from the header of table file_name: entry 1 the deletion
// flag ("Deleted Fl", C, 1, 0), entries 2.. the table's fields in header
// order, each knowing its field's number (fields::TableField) and shaped as
// its exported column (dumptab/column_types.h), at most the context's
// MaxFields entries in all. FieldCount becomes the header's
// field count + 1, uncapped (the caller enforces the limit). Returns 0 or the
// table library's error; a failed open leaves the table and the count as
// they were.
[[nodiscard]] int ReadTableStructure(fields::Context& context, std::string_view file_name);

}  // namespace dumptab
