#include "loadtab/import_options_loop.h"

namespace loadtab {

namespace option_loop {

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
    result.outcome = TableError(status);
    return false;
  }
  tablelib::CopyShort(field.data(), storage.memo_record.data() + column.offset, field.size());
  return true;
}

bool TypedStopsAt(char separator) {
  return std::string_view("0123456789+-. \t").find(separator) == std::string_view::npos;
}

std::vector<Step> PlanSteps(const Column* first, const Column* last, bool in_place) {
  std::vector<Step> steps;
  for (const Column* at = first; at != last; ++at) {
    Step step{Way::Plain, false,     static_cast<std::uint8_t>(at->decimals),
              at->offset, at->width, at};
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
    step.in_block = step.way == Way::Number || step.way == Way::Date || step.way == Way::Logical
                        ? in_place
                        : step.way != Way::Memo;
    steps.push_back(step);
  }
  return steps;
}

void OptionRecordsPortable(const Loop& loop) {
  if (loop.storage.options.lines) return OptionRecordsWith<Scan::Portable, true>(loop);
  OptionRecordsWith<Scan::Portable, false>(loop);
}

}  // namespace option_loop

void AppendOptionRecords(const fields::Context& context, int handle,
                         const std::vector<Column>& columns, ascii::ItemReader& reader,
                         Progress progress, const SignalGuard& signals, Storage& storage,
                         ImportResult& result) {
  using namespace option_loop;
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
