#include "loadtab/import_records.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/tablelib/short_bytes.h"
#include "screen/progress_line.h"
#include "typed/kinds.h"
#include "typed/number_kernel.h"
#include "typed/stored_check.h"
#include "typed/typed.h"

namespace loadtab {

namespace {

// What a store is given besides the column: the same for every item.
struct Item {
  ascii::ItemReader& reader;
  Storage& storage;
  ImportResult& result;
  std::int64_t record_number;
  // Storage's, copied beside the record: the conversions are handed its
  // address, which costs the usual values no load.
  typed::Dialect dialect;
};

using Taken = ascii::ItemReader::TakenItem;

// Each store below is given the item where it lies when it was taken in
// the block (taken), and reads it otherwise.

[[gnu::always_inline]] inline void StoreSkip(const Item& item, const Taken* taken) {
  if (taken == nullptr) item.reader.Read(nullptr, 0);
}

// An item cut to its field's width.
[[gnu::cold]] void NoteCut(const Item& item, const ColumnPlan& column) {
  item.result.changes[static_cast<std::size_t>(column.position - 1)].cut.Note(item.record_number);
}

[[gnu::always_inline]] inline void StorePlain(const Item& item, const ColumnPlan& column,
                                              std::span<char> field, const Taken* taken) {
  if (taken == nullptr) {
    // One byte more than the field tells whether the item is longer.
    char past;
    if (item.reader.ReadSpilling(field.data(), field.size(), &past, 1).size > field.size())
      NoteCut(item, column);
    return;
  }
  auto size = static_cast<std::size_t>(taken->to - taken->from);
  if (size > field.size()) [[unlikely]] {
    NoteCut(item, column);
    size = field.size();
  }
  tablelib::CopyShort(field.data(), taken->from, size);
}

// The item for a typed conversion, its first ConvertedItemLimit bytes
// followed by a byte the conversions stop at: where the separator is none
// they take (in_place), the item where it lies, followed by what ended it;
// otherwise copied into item_bytes and followed by a 0.
[[gnu::always_inline]] inline std::string_view TypedItem(const Item& item, const Taken* taken) {
  if (taken != nullptr) {
    const auto size = static_cast<std::size_t>(taken->to - taken->from);
    if (size <= ConvertedItemLimit) [[likely]]
      return {taken->from, size};
    char* const bytes = item.storage.item_bytes;
    tablelib::CopyShort(bytes, taken->from, ConvertedItemLimit);
    bytes[ConvertedItemLimit] = '\0';
    return {bytes, ConvertedItemLimit};
  }
  char* const bytes = item.storage.item_bytes;
  if (item.storage.in_place) return item.reader.ReadView(bytes, ConvertedItemLimit);
  const std::size_t size = item.reader.Read(bytes, ConvertedItemLimit);
  bytes[size] = '\0';
  return {bytes, size};
}

// RoundsAway for an item with an exponent: the digits of the mantissa,
// each at its place.
[[gnu::noinline]] bool ExponentRoundsAway(std::string_view item, int decimals, bool decimal_comma) {
  const std::size_t exponent = item.find_first_of("eEdD");
  const int power = std::atoi(std::string(item.substr(exponent + 1)).c_str());
  const std::string_view mantissa = item.substr(0, exponent);
  int integer_digits = 0;
  for (char c : mantissa.substr(0, mantissa.find_first_of(decimal_comma ? ".," : ".")))
    integer_digits += c >= '0' && c <= '9';
  // Of the next digit, counted after the point: 1 the tenths.
  int place = 1 - integer_digits - power;
  for (char c : mantissa) {
    if (c < '0' || c > '9') continue;
    if (c != '0' && place > decimals) return true;
    ++place;
  }
  return false;
}

// The bytes RoundsAway looks for, by what they are to it.
enum NumberByte : unsigned char { Point = 1, Exponent = 2, Zero = 4, NonZero = 8 };
template <bool DecimalComma>
constexpr std::array<unsigned char, 256> NumberBytes = [] {
  std::array<unsigned char, 256> kinds{};
  kinds['.'] = Point;
  if (DecimalComma) kinds[','] = Point;
  for (char c : std::string_view("eEdD")) kinds[static_cast<unsigned char>(c)] = Exponent;
  kinds['0'] = Zero;
  for (char c = '1'; c <= '9'; ++c) kinds[static_cast<unsigned char>(c)] = NonZero;
  return kinds;
}();

// Whether the number item, as the typed conversion reads it, has a digit
// other than 0 past decimals places after the point, which rounding to
// the field's decimals takes away: looked at from the point on, the whole
// item only where it has an exponent; a byte's kind looked up once.
bool RoundsAway(std::string_view item, int decimals, bool decimal_comma) {
  const std::array<unsigned char, 256>& kinds =
      decimal_comma ? NumberBytes<true> : NumberBytes<false>;
  const auto kind = [&](std::size_t at) { return kinds[static_cast<unsigned char>(item[at])]; };
  std::size_t at = 0;
  while (at < item.size() && (kind(at) & (Point | Exponent)) == 0) ++at;
  if (at < item.size() && kind(at) == Exponent)
    return ExponentRoundsAway(item, decimals, decimal_comma);
  for (at += 1 + static_cast<std::size_t>(decimals); at < item.size(); ++at) {
    const unsigned char k = kind(at);
    if (k == NonZero) return true;
    if (k == Exponent) return ExponentRoundsAway(item, decimals, decimal_comma);
    if (k != Zero) break;
  }
  return false;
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
  const std::string_view value = TypedItem(item, taken);
  typed::Dropped dropped = typed::Dropped::Unknown;
  // An item taken in the block has the block's padding behind it, which the
  // kernel's load may reach into.
  static_assert(typed::NumberKernelReach <= ascii::BlockReader::Padding + 1);
  // Whole numbers, the usual N field, by the kernel with its decimals folded.
  const bool stored =
      taken == nullptr
          ? typed::NumberIntoBlank(column.decimals, value, field, item.dialect, &dropped)
      : column.decimals == 0
          ? typed::NumberIntoBlankWide(0, value, field, item.dialect, &dropped)
          : typed::NumberIntoBlankWide(column.decimals, value, field, item.dialect, &dropped);
  NoteTyped(item, column, stored);
  if (stored && dropped != typed::Dropped::None &&
      (dropped == typed::Dropped::Some ||
       RoundsAway(value, column.decimals, item.dialect.decimal_comma)))
    item.result.changes[static_cast<std::size_t>(column.position - 1)].rounded.Note(
        item.record_number);
}

[[gnu::always_inline]] inline void StoreDate(const Item& item, const ColumnPlan& column,
                                             std::span<char> field, const Taken* taken) {
  NoteTyped(item, column, typed::DateIntoBlank(TypedItem(item, taken), field, item.dialect));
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

[[gnu::always_inline]] inline void StoreConverted(const Item& item, const ColumnPlan& column,
                                                  std::span<char> field, const Taken* taken) {
  Storage& storage = item.storage;
  if (taken != nullptr) {
    const auto size = static_cast<std::size_t>(taken->to - taken->from);
    const std::size_t kept = std::min(size, field.size());
    // An ASCII value cut at the width converts to itself, whatever follows.
    if (storage.keeps_ascii && AllAscii(taken->from, kept)) {
      tablelib::CopyShort(field.data(), taken->from, kept);
      if (size > kept) NoteCut(item, column);
    } else if (storage.converter
                   ->Convert(std::string_view(taken->from, std::min(size, ConvertedItemLimit)),
                             field)
                   .cut) {
      NoteCut(item, column);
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
    if (storage.converter->Convert(std::string_view(bytes, read.size), field).cut)
      NoteCut(item, column);
  } else if (read.size > field.size()) {
    NoteCut(item, column);
  }
}

// Stores a value of a kind's own way (Way::Kind), the _NullFlags bits with
// it; its text (C, V) goes through the code page first, cut between
// characters at the field's width. Counted as the other stores count: a
// refusal, a text cut to the width, a number rounded to the decimals.
[[gnu::noinline]] void StoreKind(const Item& item, const ColumnPlan& column, std::span<char> field,
                                 const Taken* taken) {
  const typed::KindField& kind = column.kind;
  std::string_view value = TypedItem(item, taken);
  // C, and N, F, D and L stored as read, are cut at the width; a V value
  // longer than its field is refused.
  const bool as_read =
      kind.type == 'C' ||
      (kind.as_text && std::string_view("NFDL").find(kind.type) != std::string_view::npos);
  bool cut = as_read && value.size() > field.size();
  Storage& storage = item.storage;
  // Fields are at most 255 bytes wide (MaxValueWidth).
  char converted[256];
  if (storage.converter && (kind.type == 'C' || kind.type == 'V') &&
      !(storage.keeps_ascii && AllAscii(value.data(), value.size()))) {
    const encoding::Converted done = storage.converter->Convert(
        value, std::span<char>(converted, std::min(field.size(), sizeof converted)));
    value = std::string_view(converted, done.size);
    cut = done.cut;
  }
  const bool stored = typed::StoreKindValue(kind, value, field, item.dialect);
  NoteTyped(item, column, stored);
  if (stored && cut) NoteCut(item, column);
  // Y keeps 4 decimals whatever its field's.
  const bool rounds = kind.type == 'Y' || (!kind.as_text && (kind.type == 'N' || kind.type == 'F'));
  if (stored && rounds &&
      RoundsAway(value, kind.type == 'Y' ? 4 : column.decimals, item.dialect.decimal_comma))
    item.result.changes[static_cast<std::size_t>(column.position - 1)].rounded.Note(
        item.record_number);
}

// A long memo item on its way to the memo file, piece by piece.
struct MemoPieces {
  int handle;
  const ColumnPlan& column;
  Storage& storage;
  int status = 0;
  bool begun = false;
  bool refused = false;  // a G or W item that is no hexadecimal text
};

// The text of piece in the table's code page, through storage.converted.
std::string_view ConvertedMemo(Storage& storage, std::string_view piece) {
  if (!storage.converter) return piece;
  storage.converted.resize(piece.size() * encoding::MaxUtf8BytesPerByte);
  return {storage.converted.data(), storage.converter->Convert(piece, storage.converted).size};
}

// The bytes a G or W item's hexadecimal text stands for, through
// storage.converted; refused when it is none.
std::string_view HexMemoBytes(MemoPieces& memo, std::string_view hex) {
  if (!typed::HexToBytes(hex, memo.storage.converted)) memo.refused = true;
  return memo.storage.converted;
}

// What of piece goes into the memo file now: whole characters, for G and W
// two digits a byte.
std::size_t MemoPieceUsed(const MemoPieces& memo, std::string_view piece) {
  if (memo.column.way == Way::HexMemo) return piece.size() & ~std::size_t{1};
  return memo.storage.converter ? encoding::WholeUtf8Length(piece) : piece.size();
}

// The bytes of piece in the memo file.
std::string_view MemoBytes(MemoPieces& memo, std::string_view piece) {
  if (memo.column.way == Way::HexMemo) return HexMemoBytes(memo, piece);
  return ConvertedMemo(memo.storage, piece);
}

std::size_t HandMemoPiece(void* context, std::string_view piece) {
  MemoPieces& memo = *static_cast<MemoPieces*>(context);
  const std::size_t used = MemoPieceUsed(memo, piece);
  // After a refusal the rest of the item is read and dropped.
  if (memo.status != 0 || memo.refused) return used;
  const std::string_view bytes = MemoBytes(memo, piece.substr(0, used));
  if (memo.refused) return used;
  if (!memo.begun) {
    tablelib::DbBeginMemo(memo.handle, memo.status, memo.column.position, "",
                          memo.storage.memo_record);
    memo.begun = true;
  }
  if (memo.status == 0) tablelib::DbAppendMemo(memo.handle, memo.status, bytes);
  return used;
}

// A G or W item that is no hexadecimal text: the field left without a
// memo (one begun is begun again, empty, so that none of it is kept), and
// the value counted as refused.
void RefuseMemo(const Item& item, const ColumnPlan& column, int handle, const MemoPieces& pieces,
                int& status) {
  Storage& storage = item.storage;
  if (pieces.begun) tablelib::DbBeginMemo(handle, status, column.position, "", storage.memo_record);
  tablelib::DbPutMemo(handle, status, column.position, "", "", storage.memo_record);
  item.result.refusals.Note(static_cast<std::size_t>(column.position - 1), item.record_number);
}

// Stores a memo item: whole, through the code page (G and W: from their
// hexadecimal text), into the memo file, with its reference copied into
// the field; false, with the outcome set, when the library refuses it.
bool StoreMemo(const Item& item, const ColumnPlan& column, int handle, std::span<char> field) {
  Storage& storage = item.storage;
  // A short item is put in one call; a long one goes to the memo file in
  // pieces as it is read, so that memory stays flat whatever its size.
  MemoPieces pieces{handle, column, storage};
  const bool long_item =
      item.reader.ReadInPieces(storage.memo, tablelib::MemoPiece, HandMemoPiece, &pieces);
  const std::string_view text = pieces.refused ? "" : MemoBytes(pieces, storage.memo);
  // The library puts the memo's reference into a record of its own; it is
  // copied from there into the record being built.
  int status = pieces.status;
  if (pieces.refused) {
    RefuseMemo(item, column, handle, pieces, status);
  } else if (!long_item) {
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
      StorePlain(item, column, field, taken);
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
      StoreConverted(item, column, field, taken);
      break;
    case Way::Kind:
      StoreKind(item, column, field, taken);
      break;
    case Way::Memo:
    case Way::HexMemo:
      return StoreMemo(item, column, handle, field);
  }
  return true;
}

// After the items of a record (ended: the data ended with them): with
// lines, the rest of a longer line is dropped and the empty lines after it
// are skipped; otherwise the first record that does not end at a line end
// is noted.
[[gnu::always_inline]] inline void EndRecord(const RecordLoop& loop, bool lines, bool ended,
                                             std::int64_t record_number) {
  ImportResult& result = loop.result;
  if (!lines) {
    if (result.misaligned_record == 0 && !ended && !loop.reader.LineEnded())
      result.misaligned_record = record_number;
    return;
  }
  if (!ended && !loop.reader.LineEnded()) {
    loop.reader.SkipRestOfLine();
    result.long_lines.Note(record_number);
  }
  loop.reader.SkipLineEnds();
}

// Reads the items of one record, one store per column, into the blank
// record (the library blanks a record it begins): the items of each run
// of columns taken in the block in one go where they lie whole in it, any
// other read; with lines a line end ends the record, its missing fields
// blank. False, with the outcome set, when the library refuses a memo.
// Out of line, so that the plain import's loop stays small.
[[gnu::always_inline]] inline bool StoreRecord(const RecordLoop& loop, std::span<char> record,
                                               std::int64_t record_number) {
  ascii::ItemReader& reader = loop.reader;
  const Item item{reader, loop.storage, loop.result, record_number, loop.storage.dialect};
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

// Stores a typed item the reader took where it lies.
[[gnu::always_inline]] inline void StoreTaken(const Item& item, const ColumnPlan& column,
                                              std::span<char> record, const Taken& taken) {
  const std::span<char> field(record.data() + column.offset,
                              static_cast<std::size_t>(column.width));
  if (column.way == Way::Number) {
    StoreNumber(item, column, field, &taken);
  } else if (column.way == Way::Date) {
    StoreDate(item, column, field, &taken);
  } else {
    StoreLogical(item, column, field, &taken);
  }
}

// Reads the items of one record in parts (ReadRecordPart): the reader
// reads the plain items, and the ASCII ones of columns through the code
// page, into their fields, and hands the typed items over where they lie
// and the others unread, each stored the way of its column. False, with the
// outcome set, when the library refuses a memo. Out of line, so that the
// plain import's loop stays small.
[[gnu::always_inline]] inline bool StoreRecordInParts(const RecordLoop& loop,
                                                      std::span<char> record,
                                                      std::int64_t record_number) {
  const std::span<const ascii::FieldSlot> slots = loop.storage.slots;
  ascii::ItemReader& reader = loop.reader;
  const Item item{reader, loop.storage, loop.result, record_number, loop.storage.dialect};
  const ColumnPlan* const columns = loop.columns.data();
  Taken* const taken = loop.storage.taken.data();
  const std::size_t count = slots.size();
  // The typed columns, whose items the reader takes, in order.
  const std::size_t* typed = loop.storage.typed_columns.data();
  bool ended = false;
  for (std::size_t at = 0; at < count;) {
    const std::size_t next =
        reader.ReadRecordPart(record.data(), slots, {taken, count}, at, record_number);
    for (; *typed < next; ++typed) StoreTaken(item, columns[*typed], record, taken[*typed]);
    at = next;
    if ((ended = reader.AtEndAfterTake()) || at == count) break;
    // An item the reader left to its store.
    if (!StoreColumn(item, columns[at], loop.handle, record, nullptr)) return false;
    ++at;
    if (*typed < at) ++typed;
    if ((ended = reader.AtEndAfterTake())) break;
  }
  EndRecord(loop, false, ended, record_number);
  return true;
}

// Reads a record whose columns are all plain or through a code page that
// keeps ASCII (ReadRecordAscii): whole, as the plain import reads it, the
// items the reader leaves (not ASCII, or read only the general way) stored
// through the code page one by one.
[[gnu::always_inline]] inline void StoreAsciiRecord(const RecordLoop& loop, std::span<char> record,
                                                    std::int64_t record_number) {
  const std::span<const ascii::FieldSlot> slots = loop.storage.slots;
  ascii::ItemReader& reader = loop.reader;
  for (std::size_t at = reader.ReadRecordAscii(record.data(), slots, 0, record_number);
       at < slots.size();) {
    const Item item{reader, loop.storage, loop.result, record_number, loop.storage.dialect};
    const ColumnPlan& column = loop.columns[at];
    StoreConverted(item, column,
                   {record.data() + column.offset, static_cast<std::size_t>(column.width)},
                   nullptr);
    if (reader.AtEnd()) break;
    at = reader.ReadRecordAscii(record.data(), slots, at + 1, record_number);
  }
  EndRecord(loop, false, false, record_number);
}

// An option import's record: read in parts where the records are in the
// stream of items and the typed conversions may look at items where they
// lie, item by item otherwise (one record per line, or a separator the
// conversions read through). Out of line, so that the plain import's loop
// stays small.
[[gnu::noinline]] bool StoreOptionRecord(const RecordLoop& loop, std::span<char> record,
                                         std::int64_t record_number) {
  return loop.storage.in_parts ? StoreRecordInParts(loop, record, record_number)
                               : StoreRecord(loop, record, record_number);
}

// One column whose values are checked as stored: where its field lies.
struct StoredCheck {
  char type;
  std::uint16_t width;
  int offset;
  fields::Occurrences* invalid;
};

// The checked columns: those that the record kernel takes together
// (typed::CommonLayout), field by field in a record it does not take, and
// the others by the rule alone.
struct StoredChecks {
  std::vector<StoredCheck> common;
  std::vector<StoredCheck> others;
  // Changed as records are checked: the groups' last shapes.
  mutable typed::CommonLayout layout;
  typed::RecordKernel kernel = typed::ChosenRecordKernel();
  bool any = false;

  // The columns in record order.
  void Add(const ColumnPlan& column, ImportResult& result) {
    any = true;
    common.push_back({column.checked, static_cast<std::uint16_t>(column.width), column.offset,
                      &result.changes[static_cast<std::size_t>(column.position - 1)].invalid});
  }

  // Once the columns are added.
  void LayOut() {
    std::vector<typed::StoredField> fields;
    for (const StoredCheck& check : common)
      fields.push_back({check.type, static_cast<std::size_t>(check.offset), check.width});
    std::vector<bool> held;
    layout = typed::LayOut(fields, held);
    std::vector<StoredCheck> checks;
    checks.swap(common);
    for (std::size_t f = 0; f < checks.size(); ++f)
      (held[f] ? common : others).push_back(checks[f]);
  }
};

[[gnu::cold]] [[gnu::noinline]] void CheckByTheRule(const StoredCheck& check, const char* field,
                                                    std::int64_t record_number) {
  if (!typed::IsValidStored(check.type, {field, check.width})) check.invalid->Note(record_number);
}

// The fields of the layout in a record that the record kernel does not
// take: each by the kernel of its kind, the rule where that does not take
// it; a one-byte logical is one of the letters, blank or "?".
[[gnu::cold]] [[gnu::noinline]] void CheckByField(const StoredChecks& checks, const char* record,
                                                  std::int64_t record_number) {
  for (const StoredCheck& check : checks.common) {
    const char* const field = record + check.offset;
    bool common;
    switch (check.type) {
      case 'N':
        common = check.width <= typed::CommonNumberWidth &&
                 typed::CommonStoredNumber(field, check.width);
        break;
      case 'D':
        common = typed::CommonStoredDate(field);
        break;
      default:
        if (!typed::CommonStoredLogical(*field)) check.invalid->Note(record_number);
        continue;
    }
    if (!common) CheckByTheRule(check, field, record_number);
  }
}

// The N, D and L values of a record stored as they stand (no --typed) that
// are no value of their type: counted.
[[gnu::always_inline]] inline void CheckRecord(const StoredChecks& checks, const char* record,
                                               std::int64_t record_number) {
  if (!checks.common.empty() && !checks.kernel(checks.layout, record)) [[unlikely]]
    CheckByField(checks, record, record_number);
  for (const StoredCheck& check : checks.others)
    CheckByTheRule(check, record + check.offset, record_number);
}

// How the loop reads a record: as the plain import, by StoreAsciiRecord,
// or by StoreOptionRecord.
enum class RecordWay { Plain, Ascii, Option };

// The loop itself, one for each way: the slots of the plain reads, the
// columns whose values are checked as stored.
template <RecordWay Way>
void RunRecordsAs(const RecordLoop& loop, std::span<const ascii::FieldSlot> slots,
                  const StoredChecks& checks) {
  ascii::ItemReader& reader = loop.reader;
  ImportResult& result = loop.result;
  // What every record asks, held apart from what the stores write.
  const int handle = loop.handle;
  const Progress progress = loop.progress;
  const SignalGuard& signals = loop.signals;
  screen::ProgressLine line(progress, ReaderMeter(reader));
  std::int64_t record_number = 0;
  int status = 0;
  // With one record per line, empty lines hold none.
  if (loop.lines) reader.SkipLineEnds();
  if (!reader.AtEnd()) {
    for (;;) {
      line.Show(++record_number);
      std::span<char> record;
      tablelib::DbBuildRecord(handle, status, record);
      if (status != 0) {
        result.outcome = TableError(status);
        return;
      }
      if constexpr (Way == RecordWay::Plain) {
        EndRecord(loop, false, reader.ReadRecordIntoBlank(record.data(), slots, record_number),
                  record_number);
        CheckRecord(checks, record.data(), record_number);
      } else if constexpr (Way == RecordWay::Ascii) {
        StoreAsciiRecord(loop, record, record_number);
        CheckRecord(checks, record.data(), record_number);
      } else {
        if (!StoreOptionRecord(loop, record, record_number)) return;
        // The typed imports check nothing as stored.
        if (checks.any) CheckRecord(checks, record.data(), record_number);
      }
      if (!AppendBuilt(handle, reader, progress, signals, result)) return;
    }
  }
  NoteReadEnd(reader, result);
}

void RunRecords(const RecordLoop& loop, RecordWay way, std::span<const ascii::FieldSlot> slots,
                const StoredChecks& checks) {
  switch (way) {
    case RecordWay::Plain:
      return RunRecordsAs<RecordWay::Plain>(loop, slots, checks);
    case RecordWay::Ascii:
      return RunRecordsAs<RecordWay::Ascii>(loop, slots, checks);
    case RecordWay::Option:
      break;
  }
  RunRecordsAs<RecordWay::Option>(loop, slots, checks);
}

// What the reader does with a column's item when the record is read in
// parts: a plain one read into its field, one through a code page that
// keeps ASCII read so where it is ASCII (it converts to itself), a typed
// one taken where it lies, any other left to its store.
ascii::SlotWay SlotWayOf(const ColumnPlan& column, const Storage& storage) {
  switch (column.way) {
    case Way::Skip:
    case Way::Plain:
      return ascii::SlotWay::Read;
    case Way::Converted:
      return storage.keeps_ascii ? ascii::SlotWay::Ascii : ascii::SlotWay::Unread;
    case Way::Number:
    case Way::Date:
    case Way::Logical:
      return ascii::SlotWay::Taken;
    case Way::Kind:
    case Way::Memo:
    case Way::HexMemo:
      break;
  }
  return ascii::SlotWay::Unread;
}

}  // namespace

void AppendRecords(const RecordLoop& loop) {
  // Where every column is stored as read and records are in the stream of
  // items, the reader reads the whole record straight into its fields,
  // which the library has blanked, and counts the cuts: the plain import's
  // pace.
  bool plain = !loop.lines;
  // Where every column is plain or goes through a code page that keeps
  // ASCII, a record of ASCII is read at the same pace.
  bool reads_whole = !loop.lines && loop.storage.keeps_ascii;
  std::vector<ascii::Cuts>& cuts = loop.storage.cuts;
  cuts.assign(loop.columns.size(), {});
  std::vector<ascii::FieldSlot>& slots = loop.storage.slots;
  slots.clear();
  StoredChecks checks;
  static_assert(ascii::FieldSlack <= tablelib::RecordViewSlack);
  // The record kernels read a window of WindowBytes from a field's start.
  static_assert(typed::WindowBytes <= tablelib::RecordViewSlack);
  for (const ColumnPlan& column : loop.columns) {
    plain = plain && (column.way == Way::Plain || column.way == Way::Skip);
    reads_whole = reads_whole && (column.way == Way::Plain || column.way == Way::Skip ||
                                  column.way == Way::Converted);
    slots.push_back(column.way == Way::Skip
                        ? ascii::FieldSlot{}
                        : ascii::FieldSlot{static_cast<std::size_t>(column.offset),
                                           static_cast<std::size_t>(column.width),
                                           &cuts[slots.size()], SlotWayOf(column, loop.storage)});
    if (column.checked != 0) checks.Add(column, loop.result);
  }
  checks.LayOut();
  // The other imports of records in the stream of items are read in parts,
  // the typed columns listed for the stores after each part (ending with
  // one past the last column).
  std::vector<std::size_t>& typed = loop.storage.typed_columns;
  typed.clear();
  for (std::size_t c = 0; c < slots.size(); ++c)
    if (slots[c].way == ascii::SlotWay::Taken) typed.push_back(c);
  typed.push_back(slots.size());
  loop.storage.in_parts = !loop.lines && loop.storage.in_place;
  RunRecords(loop,
             plain         ? RecordWay::Plain
             : reads_whole ? RecordWay::Ascii
                           : RecordWay::Option,
             slots, checks);
  // The plain reads' cuts join those of the stores.
  for (std::size_t c = 0; c < loop.columns.size(); ++c) {
    if (cuts[c].count == 0) continue;
    fields::Occurrences& cut =
        loop.result.changes[static_cast<std::size_t>(loop.columns[c].position - 1)].cut;
    if (cut.count == 0 || cuts[c].first_record < cut.first_record)
      cut.first_record = cuts[c].first_record;
    cut.count += cuts[c].count;
  }
}

}  // namespace loadtab
