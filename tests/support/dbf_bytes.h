// Test fixtures written byte by byte: dBASE III tables and definition files.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// One field as the tests describe it: of a table written byte by byte, of
// an expected table, or of the field editor's list.
struct TableField {
  std::string name;
  char type;
  int width;
  int decimals = 0;
};

// The date bytes of a header: years since 1900, month, day.
struct HeaderDate {
  int year = 126;
  int month = 5;
  int day = 17;
};

// A dBASE III table: header (record count header_count, or the number of
// records when it is negative), descriptors, 0x0D, the records as given
// (flag byte first), 0x1A.
inline std::string TableBytes(const std::vector<TableField>& fields,
                              const std::vector<std::string>& records, long header_count = -1,
                              HeaderDate date = {}, int version = 3) {
  int record_length = 1;
  for (const TableField& f : fields) record_length += f.width;
  const int header_length = 32 + 32 * static_cast<int>(fields.size()) + 1;
  const long count = header_count < 0 ? static_cast<long>(records.size()) : header_count;
  std::string bytes(32, '\0');
  bytes[0] = static_cast<char>(version);
  bytes[1] = static_cast<char>(date.year);
  bytes[2] = static_cast<char>(date.month);
  bytes[3] = static_cast<char>(date.day);
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>((count >> (8 * i)) & 0xFF);
  bytes[8] = static_cast<char>(header_length & 0xFF);
  bytes[9] = static_cast<char>(header_length >> 8);
  bytes[10] = static_cast<char>(record_length & 0xFF);
  bytes[11] = static_cast<char>(record_length >> 8);
  for (const TableField& f : fields) {
    std::string descriptor(32, '\0');
    descriptor.replace(0, f.name.size(), f.name);
    descriptor[11] = f.type;
    descriptor[16] = static_cast<char>(f.width);
    descriptor[17] = static_cast<char>(f.decimals);
    bytes += descriptor;
  }
  bytes += '\r';
  for (const std::string& r : records) bytes += r;
  bytes += '\x1a';
  return bytes;
}

// The four header lines and the given field lines, each ended by CR LF.
inline std::string Definition(std::initializer_list<std::string_view> field_lines) {
  std::string text = "Definition file\r\nline 2\r\nline 3\r\nline 4\r\n";
  for (std::string_view line : field_lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

}  // namespace testsupport
