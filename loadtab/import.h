// The ASCII import: a new table from the FieldTable, then one record per row
// of items of the ASCII file, until the data ends, Esc or an error.
#pragma once

#include <cstdint>
#include <string>

#include "fields/field_table.h"
#include "fields/result.h"
#include "screen/progress_line.h"

namespace loadtab {

struct ImportResult {
  // A SystemError is the ASCII file's; a field at fault is one the library
  // refused, with the rule it broke as the detail.
  fields::Result outcome;
  bool created = false;  // the table was created and reopened for records
  std::int64_t records_written = 0;
};

// On the screen Esc is polled once per record.
using screen::Progress;

// Creates the table name with the fields of FieldTable entries 1 to
// FieldCount and reopens it for appending records: status 0 means handle
// is usable. A refused field gives status -(its position) and leaves the
// table open and unfinished, for the caller to close.
void CreateTable(const fields::Context& context, const std::string& name, int& handle, int& status);

// Builds the table table_path from the ASCII file ascii_path. The table is
// always closed on return. An ASCII file that cannot be opened leaves any
// table of that name as it was.
ImportResult ImportAscii(const fields::Context& context, const std::string& ascii_path,
                         const std::string& table_path, Progress progress);

// The message a failed import leaves for the user; empty after success or
// Esc. with_detail adds the detail in words (batch mode).
std::string ImportMessage(const ImportResult& result, const fields::Context& context,
                          bool with_detail);

}  // namespace loadtab
