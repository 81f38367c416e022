#include "loadtab/import_records.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/tablelib/short_bytes.h"
#include "screen/progress_line.h"
#include "typed/typed.h"

namespace loadtab {

namespace {

// What a store is given besides the column: the same for every item.
struct Item {
  ascii::ItemReader& reader;
  Storage& storage;
  ImportResult& result;
  std::int64_t record_number;
};

using Taken = ascii::ItemReader::TakenItem;

// Each store below is given the item where it lies when it was taken in
// the block (taken), and reads it otherwise.

[[gnu::always_inline]] inline void StoreSkip(const Item& item, const Taken* taken) {
  if (taken == nullptr) item.reader.Read(nullptr, 0);
}

[[gnu::always_inline]] inline void StorePlain(const Item& item, std::span<char> field,
                                              const Taken* taken) {
  if (taken == nullptr) {
    item.reader.Read(field.data(), field.size());
    return;
  }
  tablelib::CopyShort(field.data(), taken->from,
                      std::min(static_cast<std::size_t>(taken->to - taken->from), field.size()));
}

// The item for a typed conversion, its first ConvertedItemLimit bytes
// followed by a byte the conversions stop at: where the separator is none
// they take (in_place), the item where it lies, followed by what ended it;
// otherwise copied into item_bytes and followed by a 0.
[[gnu::always_inline]] inline std::string_view TypedItem(const Item& item, const Taken* taken) {
  char* const bytes = item.storage.item_bytes;
  if (taken != nullptr) {
    const auto size = static_cast<std::size_t>(taken->to - taken->from);
    if (size <= ConvertedItemLimit) return {taken->from, size};
    tablelib::CopyShort(bytes, taken->from, ConvertedItemLimit);
    bytes[ConvertedItemLimit] = '\0';
    return {bytes, ConvertedItemLimit};
  }
  if (item.storage.in_place) return item.reader.ReadView(bytes, ConvertedItemLimit);
  const std::size_t size = item.reader.Read(bytes, ConvertedItemLimit);
  bytes[size] = '\0';
  return {bytes, size};
}

// Numbers, dates and logicals are ASCII: a value with other characters is
// refused in any code page, so it needs no conversion.
[[gnu::always_inline]] inline void NoteTyped(const Item& item, const ColumnPlan& column,
                                             bool stored) {
  if (!stored)
    item.result.refusals.Note(static_cast<std::size_t>(column.position - 1), item.record_number);
}

[[gnu::always_inline]] inline void StoreNumber(const Item& item, const ColumnPlan& column,
                                               std::span<char> field, const Taken* taken) {
  NoteTyped(item, column, typed::NumberIntoBlank(column.decimals, TypedItem(item, taken), field));
}

[[gnu::always_inline]] inline void StoreDate(const Item& item, const ColumnPlan& column,
                                             std::span<char> field, const Taken* taken) {
  NoteTyped(item, column, typed::DateIntoBlank(TypedItem(item, taken), field));
}

[[gnu::always_inline]] inline void StoreLogical(const Item& item, const ColumnPlan& column,
                                                std::span<char> field, const Taken* taken) {
  NoteTyped(item, column, typed::LogicalIntoBlank(TypedItem(item, taken), field));
}

// Whether no byte of [text, text + size) is above 127: the bytes ORed a
// word at a time, the last word overlapping the one before.
[[gnu::always_inline]] inline bool AllAscii(const char* text, std::size_t size) {
  std::uint64_t high = 0;
  if (size >= 8) {
    std::uint64_t word;
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
      std::memcpy(&word, text + i, 8);
      high |= word;
    }
    std::memcpy(&word, text + size - 8, 8);
    high |= word;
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

[[gnu::always_inline]] inline void StoreConverted(const Item& item, std::span<char> field,
                                                  const Taken* taken) {
  Storage& storage = item.storage;
  if (taken != nullptr) {
    const auto size = static_cast<std::size_t>(taken->to - taken->from);
    const std::size_t kept = std::min(size, field.size());
    // An ASCII value cut at the width converts to itself, whatever follows.
    if (storage.keeps_ascii && AllAscii(taken->from, kept)) {
      tablelib::CopyShort(field.data(), taken->from, kept);
    } else {
      storage.converter->Convert(std::string_view(taken->from, std::min(size, ConvertedItemLimit)),
                                 field);
    }
    return;
  }
  // Read into the field, the rest of a longer item behind the field's bytes
  // in item_bytes.
  char* const bytes = storage.item_bytes;
  const ascii::ItemReader::Spilled read = item.reader.ReadSpilling(
      field.data(), field.size(), bytes + field.size(), ConvertedItemLimit - field.size());
  if (!storage.keeps_ascii || !read.ascii) {
    tablelib::CopyShort(bytes, field.data(), std::min(read.size, field.size()));
    std::memset(field.data(), ' ', field.size());
    // Into the field itself, so that a cut falls between characters.
    storage.converter->Convert(std::string_view(bytes, read.size), field);
  }
}

// A long memo item on its way to the memo file, piece by piece.
struct MemoPieces {
  int handle;
  const ColumnPlan& column;
  Storage& storage;
  int status = 0;
  bool begun = false;
};

// The text of piece in the table's code page, through storage.converted.
std::string_view ConvertedMemo(Storage& storage, std::string_view piece) {
  if (!storage.converter) return piece;
  storage.converted.resize(piece.size() * encoding::MaxUtf8BytesPerByte);
  return {storage.converted.data(), storage.converter->Convert(piece, storage.converted).size};
}

std::size_t HandMemoPiece(void* context, std::string_view piece) {
  MemoPieces& memo = *static_cast<MemoPieces*>(context);
  const std::size_t used = memo.storage.converter ? encoding::WholeUtf8Length(piece) : piece.size();
  // After a refusal the rest of the item is read and dropped.
  if (memo.status != 0) return used;
  if (!memo.begun) {
    tablelib::DbBeginMemo(memo.handle, memo.status, memo.column.position, "",
                          memo.storage.memo_record);
    memo.begun = true;
  }
  if (memo.status == 0)
    tablelib::DbAppendMemo(memo.handle, memo.status,
                           ConvertedMemo(memo.storage, piece.substr(0, used)));
  return used;
}

// Stores a memo item: whole, through the code page, into the memo file,
// with its reference copied into the field; false, with the outcome set,
// when the library refuses it.
bool StoreMemo(const Item& item, const ColumnPlan& column, int handle, std::span<char> field) {
  Storage& storage = item.storage;
  // A short item is put in one call; a long one goes to the memo file in
  // pieces as it is read, so that memory stays flat whatever its size.
  MemoPieces pieces{handle, column, storage};
  const bool long_item =
      item.reader.ReadInPieces(storage.memo, tablelib::MemoPiece, HandMemoPiece, &pieces);
  const std::string_view text = ConvertedMemo(storage, storage.memo);
  // The library puts the memo's reference into a record of its own; it is
  // copied from there into the record being built.
  int status = pieces.status;
  if (!long_item) {
    tablelib::DbPutMemo(handle, status, column.position, "", text, storage.memo_record);
  } else {
    if (status == 0) tablelib::DbAppendMemo(handle, status, text);
    if (status == 0) tablelib::DbEndMemo(handle, status, storage.memo_record);
  }
  if (status != 0) {
    item.result.outcome = TableError(status);
    return false;
  }
  tablelib::CopyShort(field.data(), storage.memo_record.data() + column.offset, field.size());
  return true;
}

// Stores the item of column into its blank field, the store of its way;
// false, with the outcome set, when the library refuses a memo.
[[gnu::always_inline]] inline bool StoreColumn(const Item& item, const ColumnPlan& column,
                                               int handle, std::span<char> record,
                                               const Taken* taken) {
  const std::span<char> field(record.data() + column.offset,
                              static_cast<std::size_t>(column.width));
  switch (column.way) {
    case Way::Skip:
      StoreSkip(item, taken);
      break;
    case Way::Plain:
      StorePlain(item, field, taken);
      break;
    case Way::Number:
      StoreNumber(item, column, field, taken);
      break;
    case Way::Date:
      StoreDate(item, column, field, taken);
      break;
    case Way::Logical:
      StoreLogical(item, column, field, taken);
      break;
    case Way::Converted:
      StoreConverted(item, field, taken);
      break;
    case Way::Memo:
      return StoreMemo(item, column, handle, field);
  }
  return true;
}

// After the items of a record (ended: the data ended with them): with
// lines, the rest of a longer line is dropped; otherwise the first record
// that does not end at a line end is noted.
[[gnu::always_inline]] inline void EndRecord(const RecordLoop& loop, bool lines, bool ended,
                                             std::int64_t record_number) {
  ImportResult& result = loop.result;
  if (!lines) {
    if (result.misaligned_record == 0 && !ended && !loop.reader.LineEnded())
      result.misaligned_record = record_number;
  } else if (!ended && !loop.reader.LineEnded()) {
    loop.reader.SkipRestOfLine();
    result.long_lines.Note(record_number);
  }
}

// Reads the items of one record, one store per column, into the blank
// record (the library blanks a record it begins): the items of each run
// of columns taken in the block in one go where they lie whole in it, any
// other read; with lines a line end ends the record, its missing fields
// blank. False, with the outcome set, when the library refuses a memo.
// Out of line, so that the plain import's loop stays small.
[[gnu::noinline]] bool StoreRecord(const RecordLoop& loop, std::span<char> record,
                                   std::int64_t record_number) {
  ascii::ItemReader& reader = loop.reader;
  const Item item{reader, loop.storage, loop.result, record_number};
  const int handle = loop.handle;
  const bool lines = loop.lines;
  const ColumnPlan* const columns = loop.columns.data();
  const std::size_t count = loop.columns.size();
  Taken* const taken = loop.storage.taken.data();
  bool ended = false;
  // Whether the record ends after the item of column at.
  const auto record_ends = [&](std::size_t at) {
    ended = reader.AtEndAfterTake();
    if (!ended && !(lines && reader.LineEnded())) return false;
    if (lines && at + 1 != count) loop.result.short_lines.Note(record_number);
    return true;
  };
  for (std::size_t at = 0; at < count;) {
    const auto run = static_cast<std::size_t>(columns[at].run);
    if (run > 0) {
      const std::size_t took = reader.TakeItemsInBlock({taken, run}, lines);
      for (std::size_t i = 0; i < took; ++i)
        StoreColumn(item, columns[at + i], handle, record, taken + i);
      at += took;
      if (took > 0 && record_ends(at - 1)) break;
      if (took == run) continue;
    }
    if (!StoreColumn(item, columns[at], handle, record, nullptr)) return false;
    if (record_ends(at)) break;
    ++at;
  }
  EndRecord(loop, lines, ended, record_number);
  return true;
}

}  // namespace

void AppendRecords(const RecordLoop& loop) {
  ascii::ItemReader& reader = loop.reader;
  ImportResult& result = loop.result;
  // What every record asks, held apart from what the stores write.
  const int handle = loop.handle;
  const Progress progress = loop.progress;
  const SignalGuard& signals = loop.signals;
  // Where every column is stored as read and records are in the stream of
  // items, the reader reads the whole record straight into its fields,
  // which the library has blanked: the plain import's pace.
  bool plain = !loop.lines;
  std::vector<ascii::FieldSlot> slots;
  static_assert(ascii::FieldSlack <= tablelib::RecordViewSlack);
  for (const ColumnPlan& column : loop.columns) {
    plain = plain && (column.way == Way::Plain || column.way == Way::Skip);
    slots.push_back(column.way == Way::Skip
                        ? ascii::FieldSlot{}
                        : ascii::FieldSlot{static_cast<std::size_t>(column.offset),
                                           static_cast<std::size_t>(column.width)});
  }
  screen::ProgressLine line(progress, ReaderMeter(reader));
  std::int64_t record_number = 0;
  int status = 0;
  if (!reader.AtEnd()) {
    for (;;) {
      line.Show(++record_number);
      std::span<char> record;
      tablelib::DbBuildRecord(handle, status, record);
      if (status != 0) {
        result.outcome = TableError(status);
        return;
      }
      if (plain) {
        EndRecord(loop, false, reader.ReadRecordIntoBlank(record.data(), slots), record_number);
      } else if (!StoreRecord(loop, record, record_number)) {
        return;
      }
      if (!AppendBuilt(handle, reader, progress, signals, result)) return;
    }
  }
  NoteReadEnd(reader, result);
}

}  // namespace loadtab
