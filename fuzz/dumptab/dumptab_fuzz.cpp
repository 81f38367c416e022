// The table library's read path on any bytes, and DUMPTAB's structure
// reader and export on the tables it accepts, of every kind it reads, as
// the header counts the records and with --recover.
//
// Input: byte 0 picks the buffer pool size (DBPOOL), whether the export
// carries the deletion flag and whether it is --typed; the rest is the
// table file.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ascii/export_line.h"
#include "dumptab/column_types.h"
#include "dumptab/host.h"
#include "dumptab/structure.h"
#include "fields/field_table.h"
#include "fields/text.h"
#include "fuzz/fuzz_files.h"
#include "platform/console/headless.h"
#include "platform/tablelib/tablelib.h"

namespace {

using fuzz::Require;

struct FieldSeen {
  std::string name;
  char type = ' ';
  int width = 0;
  int decimals = 0;
  std::size_t offset = 0;
};

std::uint32_t Get16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]) |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 8;
}

std::string Trimmed(std::string_view value) {
  while (!value.empty() && (value.back() == ' ' || value.back() == '\0')) value.remove_suffix(1);
  return std::string(value);
}

// The lines of an export as columns; false when a line is not well formed.
bool ParseExport(std::string_view text, std::vector<std::vector<std::string>>& lines) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::vector<std::string> columns(1);
    if (text[at++] != '"') return false;
    for (;;) {
      if (at >= text.size()) return false;
      if (text[at] != '"') {
        columns.back() += text[at++];
        continue;
      }
      if (at + 1 < text.size() && text[at + 1] == '"') {
        columns.back() += '"';
        at += 2;
      } else if (text.compare(at, 3, "\",\"") == 0) {
        columns.emplace_back();
        at += 3;
      } else if (text.compare(at, 3, "\"\r\n") == 0) {
        at += 3;
        break;
      } else {
        return false;
      }
    }
    lines.push_back(std::move(columns));
  }
  return true;
}

// Opens, reads every record the file holds in full and each field of it,
// and closes; the file does not change. Returns the fields, or false when
// the file is refused.
bool ReadThroughLibrary(const std::string& path, std::string_view bytes,
                        std::vector<FieldSeen>& seen, int& kind, int& record_length,
                        std::size_t& header) {
  int handle = 0;
  int error = 0;
  kind = tablelib::TableKindDbase3;
  tablelib::DbOpen(handle, error, path, kind, tablelib::OpenExisting);
  if (error != 0) {
    Require(error == tablelib::NotDbaseFile, "a refused file is not a dBASE file (115)");
    return false;
  }
  const bool dbase2 = kind == tablelib::TableKindDbase2;
  const bool dbase3 = dbase2 || kind == tablelib::TableKindDbase3;
  Require(dbase3 || kind == tablelib::TableKindDbase4 || kind == tablelib::TableKindDbase7 ||
              kind == tablelib::TableKindFoxBase || kind == tablelib::TableKindFoxPro ||
              kind == tablelib::TableKindVisualFoxPro,
          "the kind found is one the library names");
  int memo = 0;
  std::int64_t count = 0;
  int field_count = 0;
  std::string date;
  tablelib::DbInfo(handle, error, kind, memo, count, field_count, record_length, date);
  Require(error == 0, "DbInfo succeeds on an open table");
  Require(field_count >= 0 && field_count <= (dbase2 ? 32 : 2048), "at most 32 (2048) fields");
  Require(record_length >= 1 && record_length <= (dbase2 ? 1000 : 65535),
          "a record length of 1 to 1000 (65535)");
  std::size_t offset = 1;
  for (int i = 1; i <= field_count; ++i) {
    int number = i;
    std::string name;
    std::string type;
    int width = 0;
    int decimals = 0;
    tablelib::DbFieldInfo(handle, error, number, name, type, width, decimals);
    Require(error == 0 && number == i, "every field's descriptor is there");
    Require(type.size() == 1, "a field type is one letter");
    if (dbase2) {
      Require(std::string_view("CNL").find(type[0]) != std::string_view::npos,
              "a field type of dBASE II is one of CNL");
    }
    Require(type[0] > ' ' && type[0] < 0x7F, "a field type is a printable letter");
    // A C field may be as wide as its width byte plus 256 times its decimals byte.
    Require(
        width >= 0 && width <= (type[0] == 'C' ? 65535 : 255) && decimals >= 0 && decimals <= 255,
        "width and decimals are byte values, a C field's width two bytes");
    int place = 0;
    int place_width = 0;
    tablelib::DbFieldPlace(handle, error, i, place, place_width);
    Require(error == 0 && place_width == width, "every field has its place");
    if (dbase3) Require(static_cast<std::size_t>(place) == offset, "fields follow each other");
    Require(place >= 1 && place + width <= record_length, "a field lies within the record");
    seen.push_back({name, type[0], width, decimals, static_cast<std::size_t>(place)});
    offset += static_cast<std::size_t>(width);
  }
  if (dbase2) {
    Require(offset == static_cast<std::size_t>(record_length),
            "the widths add up to the record length");
  }
  Require(offset <= static_cast<std::size_t>(record_length), "the record holds the fields");

  header = kind == tablelib::TableKindDbase2 ? 521 : Get16(bytes, 8);
  const std::size_t length = static_cast<std::size_t>(record_length);
  std::int64_t complete_records = 0;
  std::string record;
  for (std::int64_t n = 1; n <= count; ++n) {
    tablelib::DbReadRecord(handle, error, n, record);
    const bool in_file = header + static_cast<std::size_t>(n) * length <= bytes.size();
    if (!in_file) {
      Require(error == 118, "a record cut off gives 118");
      break;
    }
    Require(error == 0, "a record in the file reads");
    Require(bytes.compare(header + (static_cast<std::size_t>(n) - 1) * length, length, record) == 0,
            "a record reads as the file holds it");
    complete_records = n;
    for (std::size_t f = 0; f < seen.size(); ++f) {
      int number = static_cast<int>(f) + 1;
      std::string name = seen[f].name;
      std::string value;
      tablelib::DbGetField(handle, error, number, name, value, record);
      Require(error == 0, "a field read by number succeeds");
      Require(value == record.substr(seen[f].offset, static_cast<std::size_t>(seen[f].width)),
              "a field's value is its slice of the record");
      number = 0;
      value.clear();
      tablelib::DbGetField(handle, error, number, name, value, record);
      if (error != 0) continue;
      Require(number >= 1 && number <= static_cast<int>(seen.size()),
              "a field found by name exists");
      const FieldSeen& found = seen[static_cast<std::size_t>(number) - 1];
      Require(value == record.substr(found.offset, static_cast<std::size_t>(found.width)),
              "a field found by name gives its slice");
    }
    for (std::size_t f = 0; f < seen.size(); ++f) {
      std::string text;
      tablelib::DbFieldText(handle, error, static_cast<int>(f) + 1, record, text);
      Require(error == 0 || error == 118, "a field's text reads, or its memo is refused with 118");
    }
  }
  if (complete_records == count) {
    tablelib::DbReadRecord(handle, error, count + 1, record);
    Require(error == 113, "a record past the count gives 113");
  }
  tablelib::DbClose(handle, error, tablelib::CloseWrite);
  Require(error == 0, "closing a table only read succeeds");
  return true;
}

void CheckExport(const std::string& table_path, std::string_view bytes,
                 const std::vector<FieldSeen>& seen, int kind, int record_length,
                 std::size_t header, bool flag, bool typed) {
  console::headless::Reset();
  fields::Context context;
  context.SourceFileName = fields::UpperCase(table_path);
  static const std::string ascii_path = fuzz::ScratchPath("fuzz.txt");
  context.TargetFileName = fields::UpperCase(ascii_path);
  Require(dumptab::ReadTableStructure(context, table_path) == 0, "the structure reads");
  Require(context.FieldCount == static_cast<int>(seen.size()) + 1, "FieldCount is fields + 1");
  if (context.FieldCount > context.MaxFields) context.FieldCount = context.MaxFields;
  for (int e = 2; e <= context.FieldCount; ++e) {
    const fields::FieldDescriptor& entry = context.FieldTable[e];
    const FieldSeen& field = seen[static_cast<std::size_t>(e) - 2];
    Require(entry.width == dumptab::ShapeOf(kind, field.type, field.width, field.decimals).width,
            "an entry has the width of its field's shape");
    Require(entry.name[10] == '\0', "an entry's name ends in NUL");
  }
  context.IncludeDeletedFlag = flag;
  // As the header counts the records, and every whole record with --recover.
  for (const bool recover : {false, true}) {
    // The export through each way of building lines this machine runs: the
    // same file from each.
    std::optional<std::string> exported;
    std::int64_t records_written = 0;
    bool failed = false;
    for (ascii::Scan scan : ascii::Scans()) {
      console::headless::Reset();
      std::remove(ascii_path.c_str());
      dumptab::DumptabHost host(context, false);
      host.options.typed = typed;
      host.options.recover = recover;
      host.options.scan = scan;
      host.table_path = table_path;
      host.ascii_path = ascii_path;
      host.RunConversion();
      Require(fuzz::ReadFile(table_path) == bytes, "the export leaves the table as it was");
      // A failed export writes no file; the lines it built are counted all the same.
      const bool written = ::access(ascii_path.c_str(), F_OK) == 0;
      Require(written != host.failed, "a file is written exactly when the export does not fail");
      const std::string text = fuzz::ReadFile(ascii_path);
      Require(!exported || (*exported == text && records_written == host.records_written &&
                            failed == host.failed),
              "every line path writes the same file");
      exported = text;
      records_written = host.records_written;
      failed = host.failed;
    }
    if (failed) continue;

    std::vector<std::vector<std::string>> lines;
    // A record that cannot be read (or a memo) leaves no part of its line.
    Require(ParseExport(*exported, lines), "every exported line is well formed");
    Require(static_cast<std::int64_t>(lines.size()) == records_written,
            "one line per record written");
    const std::size_t columns =
        static_cast<std::size_t>(std::max(context.FieldCount - 1 + flag, 1));
    for (std::int64_t n = 1; n <= records_written; ++n) {
      const std::vector<std::string>& line = lines[static_cast<std::size_t>(n) - 1];
      Require(line.size() == columns, "every line has a column per entry");
      const std::string_view record(bytes.data() + header + (n - 1) * record_length,
                                    static_cast<std::size_t>(record_length));
      if (flag) Require(line[0] == (record[0] == '*' ? "*" : ""), "the flag column");
      for (int e = 2; e <= context.FieldCount; ++e) {
        const FieldSeen& field = seen[static_cast<std::size_t>(e) - 2];
        if (typed || !dumptab::IsStoredText(kind, field.type)) continue;
        Require(line[static_cast<std::size_t>(e) - 2 + flag] ==
                    Trimmed(record.substr(field.offset, static_cast<std::size_t>(field.width))),
                "a column is its own field's value without trailing blanks and NULs, whatever "
                "the names");
      }
    }
    if (recover) {
      Require(records_written <= static_cast<std::int64_t>((bytes.size() - header) / record_length),
              "--recover writes no more records than the file holds whole");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string pool = std::to_string(8 + (data[0] & 0x3F) % 57);
  ::setenv("DBPOOL", pool.c_str(), 1);
  const bool flag = (data[0] & 0x40) != 0;
  const bool typed = (data[0] & 0x80) != 0;
  static const std::string path = fuzz::ScratchPath("fuzz.dbf");
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  fuzz::WriteFile(path, data + 1, size - 1);

  std::vector<FieldSeen> seen;
  int kind = 0;
  int record_length = 0;
  std::size_t header = 0;
  if (!ReadThroughLibrary(path, bytes, seen, kind, record_length, header)) return 0;
  Require(fuzz::ReadFile(path) == bytes, "reading leaves the table as it was");
  CheckExport(path, bytes, seen, kind, record_length, header, flag, typed);
  return 0;
}
