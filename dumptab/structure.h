// Reading a table's structure into the field table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fields/field_table.h"

namespace dumptab {

// A table's fields as its header gives them, for a definition file that
// rebuilds the same kind of table.
struct OwnField {
  std::string name;
  char type = 'C';
  int width = 0;
  int decimals = 0;
  bool nullable = false;  // Visual FoxPro's NULL bit
};
struct OwnStructure {
  int kind = 0;  // the kind LOADTAB writes it as (--kind); 0: dBASE III
  std::vector<OwnField> fields;
};

// Fills FieldTable from the header of table file_name: entry 1 the deletion
// flag ("Deleted Fl", C, 1, 0), entries 2.. the table's fields in header
// order, each knowing its field's number (fields::TableField) and shaped as
// its exported column (dumptab/column_types.h), at most the context's
// MaxFields entries in all. FieldCount becomes the header's
// field count + 1, uncapped (the caller enforces the limit). Returns 0 or the
// table library's error; a failed open leaves the table and the count as
// they were. own, when given, receives the fields as the header gives them
// and the kind LOADTAB rebuilds the table as: dBASE IV (every version of
// it, and 0x03 with F fields), FoxPro 2 and Visual FoxPro (0x30, 0x31,
// 0x32); kind 0 for a dBASE III table and for the kinds LOADTAB does not
// write, whose definition files name the columns' dBASE III shapes.
[[nodiscard]] int ReadTableStructure(fields::Context& context, std::string_view file_name,
                                     OwnStructure* own = nullptr);

}  // namespace dumptab
