// --columns A,B,...: the columns of an ASCII file that a table stores. Each
// word names a column by its number (1 for the first) or by a name: the
// column's field name in the definition, or its text in the ASCII file's
// header line where the caller has it (letters compared without case,
// blanks around a word not counted).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace definition {

struct ColumnPick {
  std::vector<bool> stored;  // per column: named by a word
  std::string error;         // a word that names no column, and the columns there are
};

// The columns the list picks among names.size() columns; header_texts may
// be empty or shorter than names (columns beyond it have no header text).
ColumnPick PickColumns(std::string_view list, std::span<const std::string> names,
                       std::span<const std::string> header_texts = {});

}  // namespace definition
