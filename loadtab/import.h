// The ASCII import: a new table from the FieldTable, then one record per row
// of items of the ASCII file, until the data ends, Esc or an error.
#pragma once

#include <cstdint>
#include <string>

#include "fields/field_table.h"

namespace loadtab {

struct ImportResult {
  // 0, the library's error number, or minus the FieldTable position of the
  // field at fault.
  int status = 0;
  // The errno number when the ASCII file could not be opened or read.
  int read_error = 0;
  bool created = false;  // the table was created and reopened for records
  std::int64_t records_written = 0;
  bool cancelled = false;  // Esc, or an interrupt
};

enum class Progress {
  Screen,    // the progress line on row 23; Esc is polled once per record
  Terminal,  // a count on stderr, now and then
  None,
};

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

// The message a failed import leaves for the user; empty after success or Esc.
std::string ImportMessage(const ImportResult& result, const fields::Context& context);

}  // namespace loadtab
