// One line of the ASCII export: every column in quotation marks, separated
// by commas, ended by CR LF.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace dumptab {

// Where an exported column's value stands in the record; width 0 gives an
// empty column (an entry whose name the table lacks).
struct ColumnSlice {
  std::size_t offset = 0;
  std::size_t width = 0;
};

// The room BuildLine needs for a record of record_length bytes and
// column_count columns: every byte a doubled quotation mark, and 16 bytes
// that it may write past the line's end.
constexpr std::size_t MaxLineLength(std::size_t record_length, std::size_t column_count) {
  return 2 * record_length + 3 * (column_count + 1) + 4 + 16;
}

// Writes the line for record at out and returns its end. Each column is the
// value with trailing blanks and NULs removed and every quotation mark
// doubled, so that the line stays well formed; nothing else changes. With
// include_flag the first column is the deletion-flag byte without trailing
// blanks ("*" or nothing). Slices must lie within record.
char* BuildLine(char* out, std::string_view record, std::span<const ColumnSlice> columns,
                bool include_flag);

}  // namespace dumptab
