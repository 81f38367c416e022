#include "loadtab/import_options_loop.h"

namespace loadtab {

namespace option_loop {

namespace {

// A long memo item on its way to the memo file, piece by piece.
struct MemoPieces {
  int handle;
  const Column& column;
  Storage& storage;
  int status = 0;
  bool begun = false;
  bool refused = false;  // a G or W item that is no hexadecimal text
};

// A G or W memo's bytes from its hexadecimal text, through storage.converted.
std::string_view DecodedMemo(Storage& storage, std::string_view hex, bool& refused) {
  if (!typed::HexToBytes(hex, storage.converted)) refused = true;
  return storage.converted;
}

// The text of piece in the table's code page, through storage.converted.
std::string_view ConvertedMemo(Storage& storage, std::string_view piece) {
  if (!storage.converter) return piece;
  storage.converted.resize(piece.size() * encoding::MaxUtf8BytesPerByte);
  return {storage.converted.data(), storage.converter->Convert(piece, storage.converted).size};
}

std::size_t HandMemoPiece(void* context, std::string_view piece) {
  MemoPieces& memo = *static_cast<MemoPieces*>(context);
  const bool hex = memo.column.hex_memo;
  const std::size_t used = hex                      ? piece.size() & ~std::size_t{1}
                           : memo.storage.converter ? encoding::WholeUtf8Length(piece)
                                                    : piece.size();
  // After a refusal the rest of the item is read and dropped.
  if (memo.status != 0 || memo.refused) return used;
  if (hex) {
    const std::string_view bytes = DecodedMemo(memo.storage, piece.substr(0, used), memo.refused);
    if (memo.refused) return used;
    if (!memo.begun) {
      tablelib::DbBeginMemo(memo.handle, memo.status, 0, memo.column.name,
                            memo.storage.memo_record);
      memo.begun = true;
    }
    if (memo.status == 0) tablelib::DbAppendMemo(memo.handle, memo.status, bytes);
    return used;
  }
  if (!memo.begun) {
    tablelib::DbBeginMemo(memo.handle, memo.status, 0, memo.column.name, memo.storage.memo_record);
    memo.begun = true;
  }
  if (memo.status == 0)
    tablelib::DbAppendMemo(memo.handle, memo.status,
                           ConvertedMemo(memo.storage, piece.substr(0, used)));
  return used;
}

}  // namespace

bool StoreMemo(const Column& column, int handle, ascii::ItemReader& reader, std::span<char> field,
               std::int64_t record_number, Storage& storage, ImportResult& result) {
  // A short item is put in one call; a long one goes to the memo file in
  // pieces as it is read, so that memory stays flat whatever its size.
  MemoPieces pieces{handle, column, storage};
  const bool long_item =
      reader.ReadInPieces(storage.memo, tablelib::MemoPiece, HandMemoPiece, &pieces);
  const std::string_view text = column.hex_memo ? DecodedMemo(storage, storage.memo, pieces.refused)
                                                : ConvertedMemo(storage, storage.memo);
  // A G or W item that is no hexadecimal text leaves the field blank.
  if (pieces.refused) {
    if (pieces.begun)
      tablelib::DbBeginMemo(handle, pieces.status, 0, column.name, storage.memo_record);
    tablelib::DbPutMemo(handle, pieces.status, 0, column.name, "", storage.memo_record);
    tablelib::CopyShort(field.data(), storage.memo_record.data() + column.offset, field.size());
    result.refusals.Note(static_cast<std::size_t>(column.position - 1), record_number);
    return true;
  }
  // The library puts the memo's reference into a record of its own; it is
  // copied from there into the record being built.
  int status = pieces.status;
  if (!long_item) {
    tablelib::DbPutMemo(handle, status, 0, column.name, text, storage.memo_record);
  } else {
    if (status == 0) tablelib::DbAppendMemo(handle, status, text);
    if (status == 0) tablelib::DbEndMemo(handle, status, storage.memo_record);
  }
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
    } else if (at->storing == Storing::Kind) {
      step.way = Way::Kind;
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
