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

namespace loadtab {

namespace {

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

// How the loop stores one column, chosen once per import so that no item
// asks again for its type.
enum class Way : unsigned char { Skip, Plain, Number, Date, Logical, Converted, Memo };

// The column's place held in the step itself, so that an item needs no
// look into the column.
struct Step {
  Way way = Way::Skip;
  std::uint8_t decimals = 0;
  int offset = 0;
  int width = 0;
  const Column* column = nullptr;
};

std::vector<Step> PlanSteps(const Column* first, const Column* last) {
  std::vector<Step> steps;
  for (const Column* at = first; at != last; ++at) {
    Step step{Way::Plain, static_cast<std::uint8_t>(at->decimals), at->offset, at->width, at};
    if (at->position == 0) {
      step.way = Way::Skip;
    } else if (at->storing == Storing::Memo) {
      step.way = Way::Memo;
    } else if (at->storing == Storing::Converted) {
      step.way = Way::Converted;
    } else if (at->storing == Storing::Typed) {
      switch (typed::KindOf(at->type)) {
        case typed::FieldKind::Number:
          step.way = Way::Number;
          break;
        case typed::FieldKind::Date:
          step.way = Way::Date;
          break;
        case typed::FieldKind::Logical:
          step.way = Way::Logical;
          break;
        case typed::FieldKind::Text:
          break;
      }
    }
    steps.push_back(step);
  }
  return steps;
}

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

// Whether the conversions may stop at the separator as at a 0: it is none
// of the bytes that a number, a date or a logical is read through.
bool TypedStopsAt(char separator) {
  return std::string_view("0123456789+-. \t").find(separator) == std::string_view::npos;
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

// The loop for one scan, which it takes inline: built once per scan below.
template <Scan S>
[[gnu::always_inline]] inline void OptionRecordsWith(const Loop& loop) {
  const fields::Context& context = loop.context;
  const int handle = loop.handle;
  const std::vector<Column>& columns = loop.columns;
  ascii::ItemReader& reader = loop.reader;
  const Progress progress = loop.progress;
  Storage& storage = loop.storage;
  ImportResult& result = loop.result;
  screen::ProgressLine line(progress);
  std::int64_t record_number = 0;
  int status = 0;
  const bool lines = storage.options.lines;
  const std::vector<Step> steps =
      PlanSteps(columns.data() + 1, columns.data() + 1 + context.ColumnCount);
  const Step* const first = steps.data();
  const Step* const last = first + steps.size();
  const bool keeps_ascii = storage.keeps_ascii;
  const bool in_place = TypedStopsAt(storage.options.delimiter);
  encoding::Converter* const converter = storage.converter ? &*storage.converter : nullptr;
  // One byte more for the 0 that the typed conversions stop at.
  char item_bytes[ConvertedItemLimit + 1];
  while (!reader.AtEnd()) {
    line.Show(++record_number);
    std::span<char> record;
    tablelib::DbBuildRecord(handle, status, record);
    if (status != 0) {
      result.outcome = fields::LibraryError(status);
      return;
    }
    for (const Step* at = first; at != last; ++at) {
      // The field holds blanks: the library blanks a record it begins.
      std::span<char> field(record.data() + at->offset, static_cast<std::size_t>(at->width));
      switch (at->way) {
        case Way::Skip:
          reader.ReadWith<S>(nullptr, 0);
          break;
        case Way::Plain:
          reader.ReadWith<S>(field.data(), field.size());
          break;
        // Numbers, dates and logicals are ASCII: a value with other
        // characters is refused in any code page, so it needs no conversion.
        case Way::Number:
          if (!typed::NumberIntoBlank(at->decimals, ReadTyped<S>(reader, in_place, item_bytes),
                                      field))
            result.refusals.Note(at->column->position - 1, record_number);
          break;
        case Way::Date:
          if (!typed::DateIntoBlank(ReadTyped<S>(reader, in_place, item_bytes), field))
            result.refusals.Note(at->column->position - 1, record_number);
          break;
        case Way::Logical:
          if (!typed::LogicalIntoBlank(ReadTyped<S>(reader, in_place, item_bytes), field))
            result.refusals.Note(at->column->position - 1, record_number);
          break;
        case Way::Converted: {
          // Read into the field, the rest of a longer item behind the
          // field's bytes in item_bytes. An ASCII value cut at the width
          // converts to itself, whatever follows.
          const ascii::ItemReader::Spilled read =
              reader.ReadSpillingWith<S>(field.data(), field.size(), item_bytes + field.size(),
                                         ConvertedItemLimit - field.size());
          if (!keeps_ascii || !read.ascii) {
            tablelib::CopyShort(item_bytes, field.data(), std::min(read.size, field.size()));
            std::memset(field.data(), ' ', field.size());
            // Into the field itself, so that a cut falls between characters.
            converter->Convert(std::string_view(item_bytes, read.size), field);
          }
          break;
        }
        case Way::Memo:
          if (!StoreMemo(*at->column, handle, reader, field, storage, result)) return;
          break;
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
    if (!AppendBuilt(handle, reader, progress, loop.signals, record_number, result)) return;
  }
  NoteReadEnd(reader, result);
}

#if defined(__SSE2__)
[[gnu::target("avx2")]]
#endif
void OptionRecordsAvx2(const Loop& loop) {
  OptionRecordsWith<Scan::Avx2>(loop);
}
void OptionRecordsSse2(const Loop& loop) { OptionRecordsWith<Scan::Sse2>(loop); }
void OptionRecordsPortable(const Loop& loop) { OptionRecordsWith<Scan::Portable>(loop); }

}  // namespace

void AppendOptionRecords(const fields::Context& context, int handle,
                         const std::vector<Column>& columns, ascii::ItemReader& reader,
                         Progress progress, const SignalGuard& signals, Storage& storage,
                         ImportResult& result) {
  const Loop loop{context, handle, columns, reader, progress, signals, storage, result};
  switch (reader.ScanKind()) {
    case Scan::Avx2:
      return OptionRecordsAvx2(loop);
    case Scan::Sse2:
      return OptionRecordsSse2(loop);
    case Scan::Portable:
      break;
  }
  OptionRecordsPortable(loop);
}

}  // namespace loadtab
