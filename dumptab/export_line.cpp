#include "dumptab/export_line.h"

#include <cstring>

namespace dumptab {

namespace {

char* AppendValue(char* out, const char* value, std::size_t length) {
  while (length > 0 && (value[length - 1] == ' ' || value[length - 1] == '\0')) --length;
  const char* end = value + length;
  while (value < end) {
    const void* quote = std::memchr(value, '"', static_cast<std::size_t>(end - value));
    const char* stop = quote ? static_cast<const char*>(quote) + 1 : end;
    std::size_t run = static_cast<std::size_t>(stop - value);
    std::memcpy(out, value, run);
    out += run;
    if (quote) *out++ = '"';
    value = stop;
  }
  return out;
}

}  // namespace

char* BuildLine(char* out, std::string_view record, std::span<const ColumnSlice> columns,
                bool include_flag) {
  *out++ = '"';
  bool first = true;
  if (include_flag) {
    if (!record.empty() && record[0] != ' ') {
      *out++ = record[0];
      if (record[0] == '"') *out++ = '"';
    }
    first = false;
  }
  for (const ColumnSlice& column : columns) {
    if (!first) {
      std::memcpy(out, "\",\"", 3);
      out += 3;
    }
    first = false;
    out = AppendValue(out, record.data() + column.offset, column.width);
  }
  std::memcpy(out, "\"\r\n", 3);
  return out + 3;
}

}  // namespace dumptab
