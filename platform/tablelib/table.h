// One open table and the slots that hold them, shared by the operations on
// structures (tablelib.cpp) and on records (records.cpp).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/tablelib/header.h"

namespace tablelib {

enum class TableState { Free, Defining, Open };

struct FreeBytes {
  void operator()(std::uint8_t* bytes) const { std::free(bytes); }
};

struct Table {
  TableState state = TableState::Free;
  int fd = -1;
  bool writable = false;
  bool changed = false;        // the header's date and count are rewritten at close
  Structure structure;
  std::string path;            // the table file
  std::string temp_path;       // while defining: the new file, renamed to path when complete
  // The page buffer holds records window_first .. window_first + window_records - 1;
  // when window_dirty, those are newer than the file.
  std::unique_ptr<std::uint8_t[], FreeBytes> page;
  std::size_t page_bytes = 0;
  std::int64_t window_capacity = 0;
  std::int64_t window_first = 1;
  std::int64_t window_records = 0;
  bool window_dirty = false;
  std::int64_t record_count = 0;     // including records still in the page buffer
  std::int64_t count_on_disk = 0;    // what the file's header says
  std::size_t next_field = 0;        // where a lookup by name starts (0-based)
};

// The table of a handle, or nullptr when the handle names no open table.
Table* FindTable(int handle);

// The number (1-based) of the field whose name matches name, compared
// without case after trimming blanks and NULs at both ends. Returns 0,
// FieldNotFound, or InvalidFieldName for a name that is not found and breaks
// the naming rules.
int FindField(Table& table, std::string_view name, int& number);

// Writes the page buffer's records if they are newer than the file, then
// brings the header count up to them. Returns 0 or the error of the write.
int FlushWindow(Table& table);

}  // namespace tablelib
