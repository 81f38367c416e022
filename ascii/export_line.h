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
#include "encoding/converter.h"
#include "typed/typed.h"

namespace ascii {

// How a column's value is written. Text: the stored bytes (below);
// Converted: the same through the plan's code-page table; Number, Date,
// Logical: the text typed::FromField gives for N, D and L, a value that is
// none of its type written empty and counted (LineCounts).
enum class ValueKind : std::uint8_t { Text, Converted, Number, Date, Logical };

// Where an exported column's value stands in the record; width 0 gives an
// empty column (an entry whose name the table lacks).
struct ColumnSlice {
  std::size_t offset = 0;
  std::size_t width = 0;
  ValueKind kind = ValueKind::Text;
};

// The bytes BuildLine may read past the record's end (it never uses them):
// the record must be followed by this many readable bytes.
constexpr std::size_t RecordSlack = 16;

// The room BuildLine needs for value_bytes bytes of values (the flag byte
// plus every column's width) in column_count columns: every byte a doubled
// quotation mark, and 16 bytes that it may write past the line's end.
// A plan with Converted columns writes up to encoding::MaxUtf8BytesPerByte
// bytes for each of their bytes: bytes_per_byte 4.
constexpr std::size_t MaxLineLength(std::size_t value_bytes, std::size_t column_count,
                                    std::size_t bytes_per_byte = 2) {
  return bytes_per_byte * value_bytes + 3 * (column_count + 1) + 4 + 16;
}

// What the lines of a plan that is not plain found in the values.
struct LineCounts {
  // Per column: the Number, Date and Logical values that are none of their
  // type, with the first record (numbered by record below).
  typed::RefusalTally* invalid = nullptr;
  std::int64_t record = 0;  // the number of the record whose line is built
  // Bytes of Converted columns that are no character of the code page ("?").
  long long undefined = 0;
};

// The columns of an export, with what BuildLine needs of each worked out
// once. Converted columns need table, which the plan copies.
class LinePlan {
 public:
  // BuildLine finds blanks and quotation marks sixteen bytes at a time
  // (SSE2) for Avx2 and Sse2, or one at a time; every path gives the same
  // line. (Blocks of 32 bytes with AVX2 built the benchmark's lines about a
  // tenth slower than SSE2's on the AMD machine measured: most values are a
  // block of sixteen or two.)
  LinePlan(std::span<const ColumnSlice> columns, bool include_flag, Scan scan = FastestScan(),
           char delimiter = ',', const encoding::ByteTable* table = nullptr);

  // The way BuildLine writes a column, chosen once by its kind and width:
  // Text and Converted as their kinds; Number of up to 16 bytes, Date of 8,
  // Logical of 1 by their kernels; WideNumber, a Number of 17 to 32 bytes;
  // ByRule, another typed column, by typed::FromField alone. End marks the
  // entry after the last column, which ends the line.
  enum class Kernel : std::uint8_t {
    Text,
    Converted,
    Number,
    Date,
    Logical,
    WideNumber,
    ByRule,
    End
  };
  struct Column {
    std::uint32_t offset;  // of the value in the record
    std::uint32_t width;
    std::uint32_t last;    // where the value's last block of 16 bytes starts
    std::uint16_t inside;  // the bits of that block's bytes within the value
    ValueKind kind;        // as the plan writes it (kinds())
    Kernel kernel;
    std::uint32_t index;  // in columns(), for the count of invalid values
  };
  const std::vector<Column>& columns() const { return columns_; }
  // The same with the End entry after them, for a plan that is not plain:
  // each entry's kernel leads to the next one's, up to End.
  const std::vector<Column>& columns_to_end() const { return columns_to_end_; }
  // What a line of a plan that is not plain takes back at its end: the
  // separator after its last column (3), or none without a column.
  std::uint32_t taken_back() const { return taken_back_; }
  bool include_flag() const { return include_flag_; }
  // Sse2 or Portable: the path BuildLine takes.
  Scan path() const { return path_; }
  // Quotation mark, delimiter, quotation mark, and one more byte for a
  // store of four.
  std::uint32_t separator() const { return separator_; }
  // True when every column is Text: the line needs no LineCounts.
  bool plain() const { return plain_; }
  const std::vector<ValueKind>& kinds() const { return kinds_; }
  // True when every column is Text or Converted and the code page keeps
  // ASCII: a line whose values hold no byte above 127 is the plain one.
  bool plain_when_ascii() const { return plain_when_ascii_; }
  // The bytes Converted columns write: the table's, the quotation mark doubled.
  const encoding::ByteTable& table() const { return table_; }

 private:
  friend char* BuildLine(char* out, std::string_view record, const LinePlan& plan,
                         LineCounts& counts);
  // The way BuildLine takes for the plan's lines, chosen once.
  using Builder = char* (*)(char*, std::string_view, const LinePlan&, LineCounts&);
  Builder builder_ = nullptr;
  std::vector<Column> columns_;
  std::vector<Column> columns_to_end_;
  std::uint32_t taken_back_ = 0;
  std::vector<ValueKind> kinds_;
  encoding::ByteTable table_;
  bool include_flag_;
  Scan path_;
  bool plain_ = true;
  bool plain_when_ascii_ = true;
  std::uint32_t separator_;
};

// Writes the line for record at out and returns its end. Each column is the
// value with trailing blanks and NULs removed and every quotation mark
// doubled, so that the line stays well formed; nothing else changes. With
// the plan's include_flag the first column is "*" for a record flagged "*"
// and empty for any other flag byte. The plan's slices must lie
// within record, and RecordSlack readable bytes must follow it. Every
// column is written as Text: for a plain plan.
char* BuildLine(char* out, std::string_view record, const LinePlan& plan);
// The same for any plan, each column written by its kind; counts.invalid
// has an entry for each column.
// (Inline: the way chosen for the plan is called straight from the loop.)
inline char* BuildLine(char* out, std::string_view record, const LinePlan& plan,
                       LineCounts& counts) {
  return plan.builder_(out, record, plan, counts);
}

// Copies value with every quotation mark doubled and returns the end; out
// has room for 2 * value.size() bytes. For lines of values that are not
// all in the record (texts of other types, converted text).
char* CopyQuoted(char* out, std::string_view value);

}  // namespace ascii
