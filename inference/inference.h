// A definition file inferred from an ASCII file's data (loadtab
// --make-definition): fed one item at a time by whatever reads the items, it
// keeps a few facts per column, so memory does not grow with the records.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "typed/typed.h"

namespace inference {

struct InferredField {
  std::string name;  // a valid dBASE name, unique among the fields
  char type = 'C';   // C, N, D, L or M
  int width = 1;     // M: 10, the width of its block number; -1: a column not stored
  int decimals = 0;  // N only
};

// What the inference found of the file's dialect, and how sure it is.
struct FoundDialect {
  typed::Dialect dialect;
  // The dates could be read both day first and month first (no day above
  // 12): the order taken is a guess.
  bool order_ambiguous = false;
};

// The item separator of a sample of the file's first bytes: of comma,
// semicolon, tab and pipe, the one that gives the most lines the same
// number of items (more than one), quoted items read as one; among equals
// the one with more items, then tab, semicolon, pipe, comma in this order;
// the comma when none splits a line. A line cut by the sample's end does not
// count.
char FindDelimiter(std::string_view sample);

class DefinitionInference {
 public:
  // header: the first record holds the column names. Columns from
  // max_columns on are not kept (TooManyColumns tells).
  explicit DefinitionInference(bool header, std::size_t max_columns = 1024);

  // The item of column (0-based) in the current record, as the item reader
  // gives it (quotation marks removed, blanks as read).
  void Item(std::size_t column, std::string_view bytes);
  // The current record ended.
  void RecordEnd();

  // One field per column seen, in column order, read in the dialect. Names
  // come from the header (else F1, F2, ...), made valid and unique. Types,
  // judged on the values that are not empty (blanks around a value do not
  // count):
  //   N  every value a decimal number of the typed conversion (none written
  //      with a leading zero, such as "007", which would be lost), with the
  //      widest sign and integer part and the most decimals; a width above
  //      19 or more than 15 decimals makes the column C;
  //   D  every value a date of the typed conversion (YYYY-MM-DD or YYYYMMDD,
  //      or the forms of the dialect's date order; a column of YYYYMMDD
  //      values that are also numbers stays N);
  //   L  every value a logical of the typed conversion (a column of 0 and 1
  //      stays N);
  //   C  the widest value in bytes, trailing blanks not counted, at least
  //      1 (so an empty column is C of width 1); M beyond 254.
  // Widths count the bytes as read: a code page of one byte per character
  // needs no more, UTF-8 exactly that.
  std::vector<InferredField> Fields(const typed::Dialect& dialect = {}) const;

  // The dialect the values are written in: a decimal comma when a column's
  // values are all numbers only with the comma as their point; the date
  // order under which every column of dates that are not ISO reads (day
  // first when both day and month first do).
  FoundDialect Dialect() const;
  // Per column, its text in the header line, trimmed; empty without one.
  std::vector<std::string> Headers() const;
  // The fewest and the most items of a data record.
  std::size_t FewestItems() const { return fewest_; }
  std::size_t MostItems() const { return most_; }

  long long Records() const { return records_; }  // data records, the header not counted
  std::size_t Columns() const { return columns_.size(); }
  bool TooManyColumns() const { return too_many_; }

 private:
  // The numbers of a column read with a point, and with a comma as well.
  struct Numbers {
    bool all = true;
    bool comma = false;             // a value's point was a comma
    std::size_t integer_width = 0;  // sign and integer digits
    std::size_t decimals = 0;
  };
  static constexpr int Orders = 4;  // typed::DateOrder's
  struct Column {
    std::string header;
    std::size_t widest = 0;
    bool any = false;
    Numbers numbers[2];                             // with a point, with a decimal comma
    bool dates[Orders] = {true, true, true, true};  // by typed::DateOrder
    bool ordered_dates = false;                     // a date in no ISO form
    bool logicals = true;
  };

  std::vector<Column> columns_;
  std::size_t max_columns_;
  bool in_header_;
  bool too_many_ = false;
  bool record_begun_ = false;
  long long records_ = 0;
  std::size_t items_ = 0;  // of the current record
  std::size_t fewest_ = 0;
  std::size_t most_ = 0;
};

// The names made unique in order (definition::UniqueName): a name used
// before gets "_2", "_3", ... in place of its last characters (CITY, CITY ->
// CITY, CITY_2). Names come from header texts by definition::ValidName.
void MakeUnique(std::vector<InferredField>& fields);

// The definition file LOADTAB reads: the four header lines for ascii_name
// (the ASCII file's name as shown), then one line per field in the layout
// DUMPTAB writes, an N field with decimals as w.d ("  10.2 , N , BALANCE   ").
// Lines end with CR LF.
std::string DefinitionText(std::span<const InferredField> fields, std::string_view ascii_name);

}  // namespace inference
