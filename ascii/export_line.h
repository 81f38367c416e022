// One line of the ASCII export: every column in quotation marks, separated
// by commas (or another delimiter), ended by CR LF (quoting as in
// ascii/quoting.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "ascii/quoting.h"

namespace ascii {

// Where an exported column's value stands in the record; width 0 gives an
// empty column (an entry whose name the table lacks).
struct ColumnSlice {
  std::size_t offset = 0;
  std::size_t width = 0;
};

// The bytes BuildLine may read past the record's end (it never uses them):
// the record must be followed by this many readable bytes.
constexpr std::size_t RecordSlack = 16;

// The room BuildLine needs for value_bytes bytes of values (the flag byte
// plus every column's width) in column_count columns: every byte a doubled
// quotation mark, and 16 bytes that it may write past the line's end.
constexpr std::size_t MaxLineLength(std::size_t value_bytes, std::size_t column_count) {
  return 2 * value_bytes + 3 * (column_count + 1) + 4 + 16;
}

// The scan of a plan made without one: the fastest this machine runs,
// unless a test or the fuzz target sets another of Scans().
extern Scan FastLinePath;

// The columns of an export, with what BuildLine needs of each worked out once.
class LinePlan {
 public:
  // BuildLine finds blanks and quotation marks sixteen bytes at a time
  // (SSE2) for Avx2 and Sse2, or one at a time; every path gives the same
  // line. (Blocks of 32 bytes with AVX2 built the benchmark's lines about a
  // tenth slower than SSE2's on the AMD machine measured: most values are a
  // block of sixteen or two.)
  LinePlan(std::span<const ColumnSlice> columns, bool include_flag, Scan scan = FastLinePath,
           char delimiter = ',');

  struct Column {
    std::uint32_t offset;  // of the value in the record
    std::uint32_t width;
    std::uint32_t last;    // where the value's last block of 16 bytes starts
    std::uint32_t inside;  // the bits of that block's bytes within the value
  };
  const std::vector<Column>& columns() const { return columns_; }
  bool include_flag() const { return include_flag_; }
  // Sse2 or Portable: the path BuildLine takes.
  Scan path() const { return path_; }
  // Quotation mark, delimiter, quotation mark, and one more byte for a
  // store of four.
  std::uint32_t separator() const { return separator_; }

 private:
  std::vector<Column> columns_;
  bool include_flag_;
  Scan path_;
  std::uint32_t separator_;
};

// Writes the line for record at out and returns its end. Each column is the
// value with trailing blanks and NULs removed and every quotation mark
// doubled, so that the line stays well formed; nothing else changes. With
// the plan's include_flag the first column is "*" for a record flagged "*"
// and empty for any other flag byte. The plan's slices must lie
// within record, and RecordSlack readable bytes must follow it.
char* BuildLine(char* out, std::string_view record, const LinePlan& plan);

// Copies value with every quotation mark doubled and returns the end; out
// has room for 2 * value.size() bytes. For lines of values that are not
// all in the record (texts of other types, converted text).
char* CopyQuoted(char* out, std::string_view value);

}  // namespace ascii
