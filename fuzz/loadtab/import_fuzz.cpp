// The ASCII item reader and the import's record loops against the item rules
// (ascii::ReferenceReader): the items read in every scan with small blocks,
// then the table the import writes, byte for byte, as read and (the loop of
// the options) through a code page, on the bytes made ASCII and as they came.
//
// Input: byte 0 picks the reader's block size and the separator, byte 1 the
// number of columns and, from 128 on, one record per line (--lines), then one byte per column (0: a
// column read and thrown away, else the width of a character field); the rest is the ASCII file.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ascii/item_reader.h"
#include "ascii/item_rules.h"
#include "encoding/converter.h"
#include "fields/field_table.h"
#include "fuzz/fuzz_files.h"
#include "loadtab/import.h"
#include "loadtab/import_records.h"
#include "loadtab/startup.h"
#include "platform/console/headless.h"

namespace {

using fuzz::Require;

constexpr char EndOfFile = 26;

struct Layout {
  char delimiter = ',';
  std::vector<int> columns;  // width per column, 0 for one thrown away
  int record_length = 1;
  int fields = 0;
  bool lines = false;  // one record per line
};

// The records the import must append: the rules' items, one record per
// row of ColumnCount items, or with lines per line that is not empty (its
// missing items blank, its extra ones dropped); and the quoted items the
// rules found unclosed. With a converter, each item is stored through it
// as the import stores a value: one whose bytes kept in the field are ASCII
// as it is, any other converted into the field from its first
// ConvertedItemLimit bytes.
struct ByTheRules {
  std::vector<std::string> records;
  int unclosed = 0;
};

ByTheRules RecordsByTheRules(std::string_view data, const Layout& layout,
                             encoding::Converter* converter = nullptr) {
  std::vector<std::string> records;
  // The import skips a UTF-8 byte-order mark where the file begins.
  if (data.starts_with("\xEF\xBB\xBF")) data.remove_prefix(3);
  ascii::ReferenceReader reader(data, layout.delimiter, layout.lines);
  if (layout.lines) reader.SkipLineEnds();
  while (!reader.AtEnd()) {
    std::string record(static_cast<std::size_t>(layout.record_length), ' ');
    std::size_t offset = 1;
    for (int width : layout.columns) {
      std::string item = reader.Read();
      if (width != 0) {
        const auto field = static_cast<std::size_t>(width);
        const std::string_view kept = std::string_view(item).substr(0, field);
        if (converter != nullptr && !encoding::IsAscii(kept)) {
          const std::string_view value =
              std::string_view(item).substr(0, loadtab::ConvertedItemLimit);
          converter->Convert(value, {record.data() + offset, field});
        } else {
          record.replace(offset, kept.size(), kept);
        }
        offset += field;
      }
      if (reader.AtEnd() || (layout.lines && reader.LineEnded())) break;
    }
    records.push_back(record);
    if (!layout.lines) continue;
    while (!reader.LineEnded()) reader.Read();
    reader.SkipLineEnds();
  }
  return {records, reader.Unclosed()};
}

// The reader with a small block, in the given scan, gives the rules' items,
// each cut to the capacity asked for, read whole, into a blank field, in
// two parts, viewed where it lies, taken where it lies, or whole in pieces.
void CheckItems(const std::string& path, std::string_view data, std::size_t block_size,
                ascii::Scan scan, const Layout& layout) {
  ascii::ItemReader reader(block_size, scan);
  reader.SetDelimiter(layout.delimiter);
  reader.SetLines(layout.lines);
  Require(reader.Open(path) == 0, "the ASCII file opens");
  ascii::ReferenceReader model(data, layout.delimiter, layout.lines);
  char value[300 + 1];
  char field[300 + ascii::FieldSlack];
  std::size_t column = 0;
  std::size_t items = 0;
  while (!reader.AtEnd()) {
    Require(!model.AtEnd(), "the reader ends with the rules");
    const std::size_t capacity = static_cast<std::size_t>(layout.columns[column]);
    column = (column + 1) % layout.columns.size();
    std::string item = model.Read();
    const bool line_ended = model.LineEnded();
    const std::size_t way = items++ % 6;
    if (way == 5) {
      // Whole, in pieces of a few bytes, as memo items are read.
      std::string taken;
      std::string rest;
      const auto take = [](void* context, std::string_view piece) {
        static_cast<std::string*>(context)->append(piece);
        return piece.size();
      };
      reader.ReadInPieces(rest, 1 + block_size % 7, take, &taken);
      Require(taken + rest == item, "an item read in pieces agrees with the rules");
      Require(reader.LineEnded() == line_ended, "the reader tells the line ends the rules do");
      continue;
    }
    item.resize(std::min(item.size(), capacity));
    if (way == 0) {
      const std::size_t kept = reader.Read(capacity == 0 ? nullptr : value, capacity);
      Require(std::string_view(value, kept) == item, "an item agrees with the rules");
    } else if (way == 1) {
      // Into a blank field, as the plain import reads: the item, then blanks.
      std::fill(std::begin(field), std::end(field), ' ');
      const ascii::FieldSlot slot{0, capacity};
      const bool ended = reader.ReadRecordIntoBlank(field, {&slot, 1});
      item.resize(sizeof field, ' ');
      Require(std::string_view(field, sizeof field) == item, "a blank field holds the item");
      Require(ended == reader.AtEnd(), "reading into a blank field tells the end");
    } else if (way == 3) {
      // Viewed where it lies, or copied, as converted items are looked at.
      const std::string_view view = reader.ReadView(value, capacity);
      Require(view == item, "an item viewed agrees with the rules");
    } else if (way == 4) {
      // Taken where it lies, as the typed import takes items; read where
      // it is not.
      ascii::ItemReader::TakenItem taken;
      if (reader.TakeItemsInBlock({&taken, 1}, layout.lines) == 1) {
        const std::string_view bytes(taken.from, static_cast<std::size_t>(taken.to - taken.from));
        Require(bytes.substr(0, capacity) == item, "an item taken agrees with the rules");
      } else {
        const std::size_t kept = reader.Read(capacity == 0 ? nullptr : value, capacity);
        Require(std::string_view(value, kept) == item, "an item agrees with the rules");
      }
    } else {
      // Read in two parts, the field's and the rest, as converted items are.
      const std::size_t first = capacity / 2;
      const ascii::ItemReader::Spilled read =
          reader.ReadSpilling(value, first, value + first, capacity - first);
      Require(std::string_view(value, read.size) == item, "a spilled item agrees with the rules");
      const std::string_view kept = std::string_view(item).substr(0, first);
      Require(read.ascii == std::all_of(kept.begin(), kept.end(),
                                        [](char c) { return static_cast<unsigned char>(c) < 128; }),
              "a spilled item tells whether its first part is ASCII");
    }
    Require(reader.LineEnded() == line_ended, "the reader tells the line ends the rules do");
  }
  Require(model.AtEnd(), "the rules end with the reader");
  Require(reader.UnclosedQuotes() == model.Unclosed(),
          "the reader counts the unclosed quotation marks the rules do");
  Require(reader.Error() == 0, "the ASCII file reads cleanly");
}

void CheckTable(const std::string& table_path, const std::vector<std::string>& records,
                const Layout& layout) {
  const std::string bytes = fuzz::ReadFile(table_path);
  const std::size_t header = 32 + 32 * static_cast<std::size_t>(layout.fields) + 1;
  const std::size_t length = static_cast<std::size_t>(layout.record_length);
  Require(bytes.size() == header + records.size() * length + 1, "the table's size");
  Require(bytes.back() == EndOfFile, "the table ends with the end-of-file byte");
  const auto get32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3])) << 24;
  };
  Require(get32(4) == records.size(), "the header counts every record");
  for (std::size_t i = 0; i < records.size(); ++i)
    Require(bytes.compare(header + i * length, length, records[i]) == 0,
            "a record agrees with the rules");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t block_size = 1 + data[0] % 64;
  constexpr char delimiters[] = {',', ';', '\t', '|'};
  const std::size_t column_count = 1 + data[1] % fields::DefaultMaxFields;
  if (size < 2 + column_count) return 0;
  Layout layout;
  layout.delimiter = delimiters[data[0] / 64];
  layout.lines = data[1] >= 128;
  fields::Context context;
  context.ClearTables();
  for (std::size_t c = 0; c < column_count; ++c) {
    const std::uint8_t layout_byte = data[2 + c];
    const int width = layout_byte == 0 ? 0 : 1 + (layout_byte - 1) % 254;
    layout.columns.push_back(width);
    fields::FieldDescriptor& entry = context.FieldTable[c + 1];
    fields::SetName(entry, "F" + std::to_string(c + 1));
    entry.type = 'C';
    entry.width = static_cast<std::uint8_t>(width);
    if (width != 0) {
      ++layout.fields;
      layout.record_length += width;
    }
  }
  context.FieldCount = static_cast<int>(column_count);
  loadtab::PrepareTables(context);
  const std::string_view ascii(reinterpret_cast<const char*>(data) + 2 + column_count,
                               size - 2 - column_count);

  static const std::string ascii_path = fuzz::ScratchPath("fuzz.txt");
  static const std::string table_path = fuzz::ScratchPath("fuzz.dbf");
  fuzz::WriteFile(ascii_path, reinterpret_cast<const std::uint8_t*>(ascii.data()), ascii.size());
  for (ascii::Scan scan : ascii::Scans()) CheckItems(ascii_path, ascii, block_size, scan, layout);

  loadtab::ImportOptions options;
  options.delimiter = layout.delimiter;
  options.lines = layout.lines;
  console::headless::Reset();
  loadtab::ImportResult result =
      loadtab::ImportAscii(context, ascii_path, table_path, loadtab::Progress::None, options);
  Require(result.outcome.kind != fields::ResultKind::SystemError,
          "the import reads the ASCII file cleanly");
  if (layout.fields == 0) {
    Require(result.outcome.kind == fields::ResultKind::LibraryError && result.outcome.code == 107,
            "a table without fields is refused with 107");
    return 0;
  }
  if (layout.record_length > 65535) {
    Require(result.outcome.kind == fields::ResultKind::LibraryError && result.outcome.code == 112,
            "a record longer than 65535 is refused with 112");
    return 0;
  }
  Require(result.outcome.kind == fields::ResultKind::Done, "the import succeeds");
  const ByTheRules rules = RecordsByTheRules(ascii, layout);
  Require(result.records_written == static_cast<std::int64_t>(rules.records.size()),
          "the import counts the records of the rules");
  CheckTable(table_path, rules.records, layout);
  Require(!layout.lines || result.unclosed_in_lines == rules.unclosed,
          "the import counts the quotation marks not closed on their line");

  // The loop of the options, through a code page that keeps ASCII as it
  // is, on the same file with every byte made ASCII: the records of the rules.
  std::string cleared(ascii);
  for (char& c : cleared) c = static_cast<char>(c & 0x7f);
  fuzz::WriteFile(ascii_path, reinterpret_cast<const std::uint8_t*>(cleared.data()),
                  cleared.size());
  options.encoding = "cp1252";
  console::headless::Reset();
  result = loadtab::ImportAscii(context, ascii_path, table_path, loadtab::Progress::None, options);
  Require(result.outcome.kind == fields::ResultKind::Done,
          "the import through a code page succeeds");
  const ByTheRules cleared_rules = RecordsByTheRules(cleared, layout);
  Require(result.records_written == static_cast<std::int64_t>(cleared_rules.records.size()),
          "the import through a code page counts the records of the rules");
  CheckTable(table_path, cleared_rules.records, layout);

  // Through the code page on the bytes as they came: each value converted
  // as one would be alone.
  fuzz::WriteFile(ascii_path, reinterpret_cast<const std::uint8_t*>(ascii.data()), ascii.size());
  console::headless::Reset();
  result = loadtab::ImportAscii(context, ascii_path, table_path, loadtab::Progress::None, options);
  Require(result.outcome.kind == fields::ResultKind::Done,
          "the import through a code page succeeds on any bytes");
  std::string error;
  std::optional<encoding::Converter> converter =
      encoding::Converter::Open(options.encoding, encoding::Direction::ToTable, error);
  Require(converter.has_value(), "the code page opens");
  const ByTheRules converted_rules = RecordsByTheRules(ascii, layout, &*converter);
  Require(result.records_written == static_cast<std::int64_t>(converted_rules.records.size()),
          "the import through a code page counts the records of the rules on any bytes");
  CheckTable(table_path, converted_rules.records, layout);
  return 0;
}
