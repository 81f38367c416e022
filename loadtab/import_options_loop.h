// The record loop of an import with options, a template on the scan and
// on --lines. Each scan's loop is built in a file of its own, so that the
// three, which take the scans and the conversions inline, build side by
// side: in one file, the sanitizer builds spent two minutes on them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "ascii/item_reader_scan.h"
#include "loadtab/import_records.h"
#include "platform/tablelib/short_bytes.h"
#include "platform/tablelib/tablelib.h"
#include "screen/progress_line.h"
#include "typed/typed.h"

namespace loadtab::option_loop {

// How the loop stores one column, chosen once per import so that no item
// asks again for its type.
enum class Way : unsigned char { Skip, Plain, Number, Date, Logical, Converted, Memo, Kind };

// The column's place held in the step itself, so that an item needs no
// look into the column.
struct Step {
  Way way = Way::Skip;
  // Whether an item that lies whole in the block is stored from there
  // (StoreInBlock): all but memo items, and typed ones where the
  // conversions may stop at the separator.
  bool in_block = false;
  std::uint8_t decimals = 0;
  int offset = 0;
  int width = 0;
  const Column* column = nullptr;
};

// Whether the conversions may stop at the separator as at a 0: it is none
// of the bytes that a number, a date or a logical is read through.
bool TypedStopsAt(char separator);

// The steps of the columns [first, last), worked out once per import.
std::vector<Step> PlanSteps(const Column* first, const Column* last, bool in_place);

// Stores a memo item: whole, through the code page, into the memo file,
// with its reference copied into the field; false, with the outcome set,
// when the library refuses it.
bool StoreMemo(const Column& column, int handle, ascii::ItemReader& reader, std::span<char> field,
               std::int64_t record_number, Storage& storage, ImportResult& result);

using Scan = ascii::ItemReader::Scan;

// The next item for a typed conversion, its first ConvertedItemLimit bytes,
// followed by a byte that the conversions stop at: where the separator is
// none they take, the item is looked at where it lies, followed by what
// ended it; otherwise it is copied into bytes (ConvertedItemLimit + 1 of
// them) and followed by a 0.
template <Scan S>
[[gnu::always_inline]] inline std::string_view ReadTyped(ascii::ItemReader& reader, bool in_place,
                                                         char* bytes) {
  if (in_place) return reader.ReadViewWith<S>(bytes, ConvertedItemLimit);
  const std::size_t size = reader.ReadWith<S>(bytes, ConvertedItemLimit);
  bytes[size] = '\0';
  return {bytes, size};
}

// What storing an item needs besides its step, the same for every item.
struct Store {
  encoding::Converter* converter;
  bool keeps_ascii;
  bool in_place;
  char* item_bytes;  // ConvertedItemLimit + 1 bytes
};

// Notes a refusal of a typed value.
inline void NoteTyped(bool stored, const Step& step, std::int64_t record_number,
                      ImportResult& result) {
  if (!stored)
    result.refusals.Note(static_cast<std::size_t>(step.column->position - 1), record_number);
}

// Stores a value of a kind's own type (Way::Kind); its text (C, V) goes
// through the code page first, cut between characters at the field's width.
inline bool StoreKind(const Column& column, std::string_view item, std::span<char> field,
                      const Store& store) {
  const char type = column.kind.type;
  if (store.converter == nullptr || (type != 'C' && type != 'V') ||
      (store.keeps_ascii && encoding::IsAscii(item)))
    return typed::StoreKindValue(column.kind, item, field);
  // Fields are at most 255 bytes wide (MaxValueWidth).
  char converted[256];
  const encoding::Converted text = store.converter->Convert(
      item, std::span<char>(converted, std::min(field.size(), sizeof converted)));
  return typed::StoreKindValue(column.kind, std::string_view(converted, text.size), field);
}

// Stores the item [from, to), which lies in the block followed by the byte
// that ended it, into its blank field: at once where each kind allows.
template <Scan S>
[[gnu::always_inline]] inline void StoreInBlock(const Step& step, const char* from, const char* to,
                                                std::span<char> field, std::int64_t record_number,
                                                const Store& store, ImportResult& result) {
  const auto size = static_cast<std::size_t>(to - from);
  const std::size_t kept = std::min(size, field.size());
  // Cut where the reads cut it, and then followed by a 0.
  const auto item = [&] {
    if (size <= ConvertedItemLimit) return std::string_view(from, size);
    tablelib::CopyShort(store.item_bytes, from, ConvertedItemLimit);
    store.item_bytes[ConvertedItemLimit] = '\0';
    return std::string_view(store.item_bytes, ConvertedItemLimit);
  };
  switch (step.way) {
    case Way::Skip:
    case Way::Memo:
      break;
    case Way::Plain:
      ascii::scan::StoreBlanked<ascii::ItemReader::WidthOf(S)>(field.data(), from, kept);
      break;
    case Way::Number:
      NoteTyped(typed::NumberIntoBlank(step.decimals, item(), field), step, record_number, result);
      break;
    case Way::Date:
      NoteTyped(typed::DateIntoBlank(item(), field), step, record_number, result);
      break;
    case Way::Logical:
      NoteTyped(typed::LogicalIntoBlank(item(), field), step, record_number, result);
      break;
    case Way::Kind:
      NoteTyped(StoreKind(*step.column, item(), field, store), step, record_number, result);
      break;
    case Way::Converted:
      // An ASCII value cut at the width converts to itself, whatever follows.
      if (!store.keeps_ascii ||
          !ascii::scan::StoreBlankedAscii<ascii::ItemReader::WidthOf(S)>(field.data(), from, kept))
        store.converter->Convert(std::string_view(from, std::min(size, ConvertedItemLimit)), field);
      break;
  }
}

// Reads the next item and stores it into its blank field, the general way;
// false, with the outcome set, when the library refuses a memo.
template <Scan S>
[[gnu::always_inline]] inline bool StoreRead(const Step& step, int handle,
                                             ascii::ItemReader& reader, std::span<char> field,
                                             std::int64_t record_number, const Store& store,
                                             Storage& storage, ImportResult& result) {
  char* const item_bytes = store.item_bytes;
  switch (step.way) {
    case Way::Skip:
      reader.ReadWith<S>(store.item_bytes, 0);
      break;
    case Way::Plain:
      reader.ReadWith<S>(field.data(), field.size());
      break;
    // Numbers, dates and logicals are ASCII: a value with other
    // characters is refused in any code page, so it needs no conversion.
    case Way::Number:
      NoteTyped(typed::NumberIntoBlank(step.decimals,
                                       ReadTyped<S>(reader, store.in_place, item_bytes), field),
                step, record_number, result);
      break;
    case Way::Date:
      NoteTyped(typed::DateIntoBlank(ReadTyped<S>(reader, store.in_place, item_bytes), field), step,
                record_number, result);
      break;
    case Way::Logical:
      NoteTyped(typed::LogicalIntoBlank(ReadTyped<S>(reader, store.in_place, item_bytes), field),
                step, record_number, result);
      break;
    case Way::Kind:
      NoteTyped(
          StoreKind(*step.column, ReadTyped<S>(reader, store.in_place, item_bytes), field, store),
          step, record_number, result);
      break;
    case Way::Converted: {
      // Read into the field, the rest of a longer item behind the field's
      // bytes in item_bytes. An ASCII value cut at the width converts to
      // itself, whatever follows.
      const ascii::ItemReader::Spilled read = reader.ReadSpillingWith<S>(
          field.data(), field.size(), item_bytes + field.size(), ConvertedItemLimit - field.size());
      if (!store.keeps_ascii || !read.ascii) {
        tablelib::CopyShort(item_bytes, field.data(), std::min(read.size, field.size()));
        std::memset(field.data(), ' ', field.size());
        // Into the field itself, so that a cut falls between characters.
        store.converter->Convert(std::string_view(item_bytes, read.size), field);
      }
      break;
    }
    case Way::Memo:
      return StoreMemo(*step.column, handle, reader, field, record_number, storage, result);
  }
  return true;
}

// What the record loop works with, passed on as one.
struct Loop {
  const fields::Context& context;
  int handle;
  const std::vector<Column>& columns;
  ascii::ItemReader& reader;
  Progress progress;
  const SignalGuard& signals;
  Storage& storage;
  ImportResult& result;
};

// The loop for one scan, which it takes inline, with records in the stream
// of items or one per line: built once for each below.
template <Scan S, bool Lines>
[[gnu::always_inline]] inline void OptionRecordsWith(const Loop& loop) {
  const fields::Context& context = loop.context;
  const int handle = loop.handle;
  const std::vector<Column>& columns = loop.columns;
  ascii::ItemReader& reader = loop.reader;
  const Progress progress = loop.progress;
  Storage& storage = loop.storage;
  ImportResult& result = loop.result;
  screen::ProgressLine line(progress, ReaderMeter(reader));
  std::int64_t record_number = 0;
  int status = 0;
  const bool in_place = TypedStopsAt(storage.options.delimiter);
  const std::vector<Step> steps =
      PlanSteps(columns.data() + 1, columns.data() + 1 + context.ColumnCount, in_place);
  const Step* const first = steps.data();
  const Step* const last = first + steps.size();
  // One byte more for the 0 that the typed conversions stop at.
  char item_bytes[ConvertedItemLimit + 1];
  const Store store{storage.converter ? &*storage.converter : nullptr, storage.keeps_ascii,
                    in_place, item_bytes};
  while (!reader.AtEnd()) {
    line.Show(++record_number);
    std::span<char> record;
    tablelib::DbBuildRecord(handle, status, record);
    if (status != 0) {
      result.outcome = TableError(status);
      return;
    }
    for (const Step* at = first; at != last; ++at) {
      // The field holds blanks: the library blanks a record it begins.
      std::span<char> field(record.data() + at->offset, static_cast<std::size_t>(at->width));
      const char* from;
      const char* to;
      bool ended;
      if (at->in_block && reader.TakeInBlock<S>(from, to)) {
        StoreInBlock<S>(*at, from, to, field, record_number, store, result);
        ended = reader.AtEndAfterTake();
      } else if (StoreRead<S>(*at, handle, reader, field, record_number, store, storage, result)) {
        ended = reader.AtEnd();
      } else {
        return;
      }
      if (ended || (Lines && reader.LineEnded())) {
        if (Lines && at + 1 != last) result.short_lines.Note(record_number);
        break;
      }
    }
    if constexpr (Lines) {
      if (!reader.LineEnded() && !reader.AtEnd()) {
        reader.SkipRestOfLine();
        result.long_lines.Note(record_number);
      }
    } else if (result.misaligned_record == 0 && !reader.LineEnded() && !reader.AtEnd()) {
      result.misaligned_record = record_number;
    }
    if (!AppendBuilt(handle, reader, progress, loop.signals, result)) return;
  }
  NoteReadEnd(reader, result);
}

// The loop of each scan: import_options_avx2.cpp, import_options_sse2.cpp
// and import_options.cpp.
#if defined(__SSE2__)
[[gnu::target("avx2")]]
#endif
void OptionRecordsAvx2(const Loop& loop);
void OptionRecordsSse2(const Loop& loop);
void OptionRecordsPortable(const Loop& loop);

}  // namespace loadtab::option_loop
