// Table file names and field names: the ".DBF" rule and the naming rules.
#pragma once

#include <string>
#include <string_view>

namespace tablelib {

// The file a table name stands for: ".DBF" is appended when the last path
// component holds no ".", as ".dbf" when that component holds a lower-case
// letter. An empty name, an empty last component or a NUL gives "".
std::string TableFileName(std::string_view name);

// A field name for a new table: every blank removed, letters upper-cased.
std::string NormalisedFieldName(std::string_view name);

// A field name as looked up: blanks and NULs trimmed at both ends, letters
// upper-cased.
std::string TrimmedFieldName(std::string_view name);

// 1 to 10 characters of A-Z, 0-9 and "_", beginning with a letter.
bool IsValidFieldName(std::string_view name);

}  // namespace tablelib
