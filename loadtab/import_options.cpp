#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "loadtab/import_records.h"
#include "platform/tablelib/short_bytes.h"
#include "platform/tablelib/tablelib.h"
#include "screen/progress_line.h"
#include "typed/typed.h"

namespace loadtab {

namespace {

// No byte above 127 in [text, text + size): whole words, the last one
// overlapping the one before, so that no byte is looked at alone but in
// items of fewer than four bytes.
inline bool AllAscii(const char* text, std::size_t size) {
  std::uint64_t high = 0;
  if (size >= 8) {
    std::uint64_t eight;
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
      std::memcpy(&eight, text + i, 8);
      high |= eight;
    }
    std::memcpy(&eight, text + size - 8, 8);
    high |= eight;
  } else if (size >= 4) {
    std::uint32_t head;
    std::uint32_t tail;
    std::memcpy(&head, text, 4);
    std::memcpy(&tail, text + size - 4, 4);
    high = head | tail;
  } else {
    for (std::size_t i = 0; i < size; ++i) high |= static_cast<unsigned char>(text[i]);
  }
  return (high & 0x8080808080808080ULL) == 0;
}

// Stores a memo item: whole, through the code page, into the memo file,
// with its reference copied into the field; false, with the outcome set,
// when the library refuses it.
bool StoreMemo(const Column& column, int handle, ascii::ItemReader& reader, std::span<char> field,
               Storage& storage, ImportResult& result) {
  reader.ReadWhole(storage.memo);
  std::string_view text = storage.memo;
  if (storage.converter) {
    storage.converted.resize(storage.memo.size() * encoding::MaxUtf8BytesPerByte);
    encoding::Converted done = storage.converter->Convert(storage.memo, storage.converted);
    text = std::string_view(storage.converted.data(), done.size);
  }
  // The library puts the memo's reference into a record of its own; it is
  // copied from there into the record being built.
  int status = 0;
  tablelib::DbPutMemo(handle, status, 0, column.name, text, storage.memo_record);
  if (status != 0) {
    result.outcome = fields::LibraryError(status);
    return false;
  }
  tablelib::CopyShort(field.data(), storage.memo_record.data() + column.offset, field.size());
  return true;
}

}  // namespace

void AppendOptionRecords(const fields::Context& context, int handle,
                         const std::vector<Column>& columns, ascii::ItemReader& reader,
                         Progress progress, const SignalGuard& signals, Storage& storage,
                         ImportResult& result) {
  screen::ProgressLine line(progress);
  std::int64_t record_number = 0;
  int status = 0;
  const bool lines = storage.options.lines;
  // Held apart from the context, which the reading might otherwise be taken
  // to change.
  const Column* const first = columns.data() + 1;
  const Column* const last = first + context.ColumnCount;
  const bool keeps_ascii = storage.keeps_ascii;
  encoding::Converter* const converter = storage.converter ? &*storage.converter : nullptr;
  char item_bytes[ConvertedItemLimit];
  while (!reader.AtEnd()) {
    line.Show(++record_number);
    std::span<char> record;
    tablelib::DbBuildRecord(handle, status, record);
    if (status != 0) {
      result.outcome = fields::LibraryError(status);
      return;
    }
    for (const Column* at = first; at != last; ++at) {
      const Column& column = *at;
      std::span<char> field(record.data() + column.offset, static_cast<std::size_t>(column.width));
      if (column.position == 0) {
        reader.Read(nullptr, 0);
      } else if (column.storing == Storing::Plain) {
        reader.Read(field.data(), field.size());
      } else if (column.storing == Storing::Typed) {
        // Numbers, dates and logicals are ASCII: a value with other
        // characters is refused in any code page, so it needs no conversion.
        const std::string_view item(item_bytes, reader.Read(item_bytes, sizeof item_bytes));
        if (!typed::ToField(column.type, static_cast<std::uint8_t>(column.decimals), item, field))
          result.refusals.Note(column.position - 1, record_number);
      } else if (column.storing == Storing::Converted) {
        const std::string_view item(item_bytes, reader.Read(item_bytes, sizeof item_bytes));
        if (keeps_ascii && AllAscii(item.data(), item.size())) {
          tablelib::CopyShort(field.data(), item.data(), std::min(item.size(), field.size()));
        } else {
          // Into the field itself, so that a cut falls between characters.
          converter->Convert(item, field);
        }
      } else if (!StoreMemo(column, handle, reader, field, storage, result)) {
        return;
      }
      if (reader.AtEnd() || (lines && reader.LineEnded())) {
        if (lines && at + 1 != last) result.short_lines.Note(record_number);
        break;
      }
    }
    if (lines) {
      if (!reader.LineEnded() && !reader.AtEnd()) {
        reader.SkipRestOfLine();
        result.long_lines.Note(record_number);
      }
    } else if (result.misaligned_record == 0 && !reader.LineEnded() && !reader.AtEnd()) {
      result.misaligned_record = record_number;
    }
    if (!AppendBuilt(handle, reader, progress, signals, record_number, result)) return;
  }
  NoteReadEnd(reader, result);
}

}  // namespace loadtab
