// File names and field names: the extension rule, the ".DBF" rule and the
// naming rules.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tablelib {

// The one extension rule of every name the programs derive from another
// (table, memo file, .cpg file, definition file): a path's extension is what
// follows the last "." of its last path component. Returns the position of
// that ".", or npos when the last component holds none.
std::size_t ExtensionDot(std::string_view path);

// path with its extension replaced by "." and extension, or with them added
// when it has none; the extension in lower case when the last path component
// holds a lower-case letter, else in capitals: ("Sales.2024.DBF", "dbt") ->
// "Sales.2024.dbt", ("OUT", "def") -> "OUT.DEF".
std::string WithExtension(std::string_view path, std::string_view extension);

// The file a table name stands for: ".DBF" is appended (by WithExtension)
// when the name has no extension. An empty name, an empty last component or
// a NUL gives "".
std::string TableFileName(std::string_view name);

// A field name for a new table: every blank removed, letters upper-cased.
std::string NormalisedFieldName(std::string_view name);

// A field name as looked up: blanks and NULs trimmed at both ends, letters
// upper-cased.
std::string TrimmedFieldName(std::string_view name);

// 1 to 10 characters of A-Z, 0-9 and "_", beginning with a letter.
bool IsValidFieldName(std::string_view name);

}  // namespace tablelib
