#include "ascii/item_reader.h"

#include <cstring>

#include "ascii/item_reader_scan.h"

namespace ascii {

using namespace scan;

void ItemReader::SetDelimiter(char separator) {
  delimiter = separator;
  std::memset(delimiters, separator, sizeof delimiters);
  // Cleared first, or a separator set earlier would go on ending items.
  unquoted_stops = {};
  for (char stop : {separator, '\r', '\n', static_cast<char>(EndOfFile)})
    unquoted_stops[static_cast<unsigned char>(stop)] = true;
}

void ItemReader::ReadWhole(std::string& text) {
  text.clear();
  GrowingSink sink{text};
  ReadByRules(sink);
}

bool ItemReader::ReadInPieces(std::string& text, std::size_t piece, PieceHandler hand,
                              void* context) {
  text.clear();
  PieceSink sink{text, piece, hand, context};
  ReadByRules(sink);
  return sink.handed;
}

void ItemReader::PieceSink::Keep(const char* from, const char* to) {
  text.append(from, to);
  if (in_pieces && text.size() >= piece) Hand();
}

void ItemReader::PieceSink::Hand() {
  if (text.size() < piece) return;
  handed = true;
  text.erase(0, hand(context, text));
}

std::string_view ItemReader::ReadView(char* bytes, std::size_t capacity) {
  ViewSink sink{{bytes, capacity}};
  ReadByRules(sink);
  const auto size = static_cast<std::size_t>(sink.to - sink.from);
  if (sink.pieces == 1 && size <= capacity) return {sink.from, size};
  bytes[sink.copy.kept] = '\0';
  return {bytes, sink.copy.kept};
}

// A first scan starts before the item, in a buffer that is not the last,
// which the compiler folds into the scan.
template <int Width, bool First, typename Sink>
const char* ItemReader::ScanWith(Going<Sink>& going, bool final) {
  return ScanItem<Width>(First ? Part::Before : going.part, reader.next, !First && final, going);
}

template <bool First, typename Sink>
#if defined(__SSE2__)
[[gnu::target("avx2")]]
#endif
const char*
ItemReader::ScanAvx2(Going<Sink>& going, bool final) {
  return ScanItem<32>(First ? Part::Before : going.part, reader.next, !First && final, going);
}

template <bool First, typename Sink>
[[gnu::always_inline]] inline const char* ItemReader::ScanOn(Going<Sink>& going, bool final) {
  switch (scan) {
    case Scan::Avx2:
      return ScanAvx2<First>(going, final);
    case Scan::Sse2:
      return ScanWith<16, First>(going, final);
    case Scan::Portable:
      break;
  }
  return ScanWith<1, First>(going, final);
}

template <typename Sink>
void ItemReader::ReadByRules(Sink& sink) {
  Going<Sink> going{sink};
  const char* after = ScanOn<true>(going, false);
  if (going.part != Part::Done) [[unlikely]] {
    ReadRest(sink);
    return;
  }
  reader.next = after;
  if (going.unclosed) [[unlikely]]
    NoteEnd(going);
  sink.Whole();
}

template <typename Sink>
[[gnu::noinline]] void ItemReader::ReadRest(Sink& sink) {
  for (bool carried = false;;) {
    sink.Restart();
    // A buffer used up is refilled; one that ends inside the item is
    // carried over, once: an item that the next block does not end either
    // is a long one.
    BlockReader::Carried carry = BlockReader::Carried::TooLong;
    if (reader.next == reader.end) {
      carry = reader.Refill() ? BlockReader::Carried::Yes : BlockReader::Carried::Ended;
    } else if (!carried) {
      carry = reader.Carry();
      carried = carry == BlockReader::Carried::Yes;
    }
    if (carry == BlockReader::Carried::TooLong) {
      sink.Long();
      ReadLong(sink, carried ? 1 : 0);
      return;
    }
    Going<Sink> going{sink};
    const char* after = ScanOn<false>(going, carry == BlockReader::Carried::Ended);
    if (going.part == Part::Done) {
      reader.next = after;
      NoteEnd(going);
      sink.Whole();
      return;
    }
  }
}

template <typename Sink>
void ItemReader::ReadLong(Sink& sink, int refills) {
  Going<Sink> going{sink};
  for (;; ++refills) {
    reader.next = ScanOn<false>(going, false);
    if (going.part == Part::Done) break;
    // The opening mark's offset, before its block is given back.
    if (going.mark != nullptr) {
      going.opened = reader.OffsetOf(going.mark);
      going.mark = nullptr;
    }
    if (StopInLongItem(refills) || !reader.Refill()) {
      // The item ends with the data.
      reader.next = ScanOn<false>(going, true);
      break;
    }
  }
  NoteEnd(going);
}

template <typename Sink>
void ItemReader::NoteEnd(const Going<Sink>& going) {
  // The data ended inside the item: not after a wait stopped or a read
  // failed, but for want of the closing mark (with lines, on its line).
  if (going.unclosed && !reader.WaitEnded() && reader.Error() == 0 && unclosed_quotes++ == 0)
    unclosed_quote = going.mark != nullptr ? reader.OffsetOf(going.mark) : going.opened;
}

template void ItemReader::ReadByRules(FixedSink&);
template void ItemReader::ReadByRules(SpillingSink&);

bool ItemReader::StopInLongItem(int refills) {
  // An item that has filled a whole block: asked once per block from then on.
  return refills > 0 && reader.StopAsked();
}

// Returns 0 when the item read last already ended its line. With "a,b,c" and a LF, after a has
// been read, b and c are dropped and the result is 2.
long long ItemReader::SkipRestOfLine() {
  long long dropped = 0;
  while (!LineEnded()) {
    Read(nullptr, 0);
    ++dropped;
  }
  return dropped;
}

void ItemReader::SkipLineEnds() {
  for (int c = reader.Peek(); c == '\r' || c == '\n'; c = reader.Peek()) reader.Take();
}

bool ItemReader::SkipByteOrderMark() {
  if (reader.Peek() != 0xEF || reader.end - reader.next < 3 ||
      std::memcmp(reader.next, "\xEF\xBB\xBF", 3) != 0)
    return false;
  for (int i = 0; i < 3; ++i) reader.Take();
  return true;
}

// The portable scan asks for lines; the vector ones never run with it.
template <int Width>
[[gnu::always_inline]] inline const char* ItemReader::QuotedStopIntoBlank(const char* p) const {
  if constexpr (Width == 1) return FindQuotedRunStop<1>(p);
  return FindQuotedStop<Width>(p);
}

// The item that ScanIntoBlank does not read in the block: left unread
// (-1) with Parts, and without Parts for an Ascii slot with Ascii;
// otherwise read the general way, giving whether the data ended after it.
template <bool Parts, bool Ascii>
[[gnu::always_inline]] inline int ItemReader::ReadGeneral(char* field, const FieldSlot& slot,
                                                          std::int64_t record_number) {
  if (Parts || (Ascii && slot.way == SlotWay::Ascii)) return -1;
  return ReadAndTell(field, slot, record_number);
}

// With Parts (ReadRecordPart), the general way is never taken: an item it
// would read is left unread (-1, nothing taken), as is an Ascii slot's item
// with a byte above 127 among those kept; an item followed by byte 26 (the
// block's end or the data's) gives 1, for the caller to look further, any
// other 0. Without, whether the data ended after it; with Ascii
// (ReadRecordAscii) an Ascii slot's item is left unread (-1) as with Parts,
// its bytes perhaps stored, which the caller's read stores again.
template <int Width, bool Parts, bool Ascii>
[[gnu::always_inline]] inline int ItemReader::ScanIntoBlank(char* field, const FieldSlot& slot,
                                                            std::int64_t record_number) {
  const std::size_t width = slot.width;
  const char* p = reader.next;
  const char* from = p;
  const char* to;
  const char* after;
  if (*p == Quote) {
    from = p + 1;
    to = QuotedStopIntoBlank<Width>(from);
    // Not the closing mark but a byte 26 in the block (or a line end, with
    // lines): the general way.
    if (*to != Quote) return ReadGeneral<Parts, Ascii>(field, slot, record_number);
    if (to[1] == Quote)
      return ScanDoubledIntoBlank<Width, Parts, Ascii>(field, slot, record_number, from, to);
    after = PastItemEnd(to + 1);
  } else if (*p != ' ') {
    to = FindUnquotedStop<Width>(p, delimiters, unquoted_stops);
    after = PastItemEnd(to);
  } else {
    return ReadGeneral<Parts, Ascii>(field, slot, record_number);
  }
  if (after == nullptr) return ReadGeneral<Parts, Ascii>(field, slot, record_number);
  auto size = static_cast<std::size_t>(to - from);
  if constexpr (Parts) {
    const bool cut = size > width;
    if (cut) [[unlikely]]
      size = width;
    if constexpr (Ascii) {
      if (!StoreBlankedAscii<Width>(field, from, size)) return -1;
    } else {
      StoreBlanked<Width>(field, from, size);
    }
    if (cut) [[unlikely]]
      NoteCut(slot, record_number);
    reader.next = after;
    return *after == EndOfFile ? 1 : 0;
  }
  if constexpr (Ascii) {
    // ReadRecordAscii's: the test that cuts the item keeps the common
    // path to one test of the bytes stored.
    if (size > width) [[unlikely]] {
      if (!StoreBlankedTelling<Width>(field, from, width) && slot.way == SlotWay::Ascii) return -1;
      NoteCut(slot, record_number);
    } else if (!StoreBlankedTelling<Width>(field, from, size) && slot.way == SlotWay::Ascii)
        [[unlikely]] {
      return -1;
    }
    reader.next = after;
    return *after == EndOfFile && AtEnd();
  }
  // The test that cuts the item counts the cut.
  if (size > width) [[unlikely]] {
    NoteCut(slot, record_number);
    size = width;
  }
  StoreBlanked<Width>(field, from, size);
  reader.next = after;
  return *after == EndOfFile && AtEnd();
}

// The quoted item from `from` on, a doubled mark at to: the runs between
// the marks copied one after another; the general way, which writes the
// same bytes first, where the item does not end in the block.
template <int Width, bool Parts, bool Ascii>
[[gnu::always_inline]] inline int ItemReader::ScanDoubledIntoBlank(char* field,
                                                                   const FieldSlot& slot,
                                                                   std::int64_t record_number,
                                                                   const char* from,
                                                                   const char* to) {
  const std::size_t width = slot.width;
  std::size_t kept = 0;
  std::size_t size = 0;
  do {
    // The run and one mark of the two.
    size += static_cast<std::size_t>(to + 1 - from);
    const std::size_t n = std::min(static_cast<std::size_t>(to + 1 - from), width - kept);
    tablelib::CopyShort(field + kept, from, n);
    kept += n;
    from = to + 2;
    to = QuotedStopIntoBlank<Width>(from);
    if (*to != Quote) return ReadGeneral<Parts, Ascii>(field, slot, record_number);
  } while (to[1] == Quote);
  const char* after = PastItemEnd(to + 1);
  if (after == nullptr) return ReadGeneral<Parts, Ascii>(field, slot, record_number);
  size += static_cast<std::size_t>(to - from);
  const std::size_t last = std::min(static_cast<std::size_t>(to - from), width - kept);
  tablelib::CopyShort(field + kept, from, last);
  // The bytes written are those kept: an Ascii slot's are looked at there.
  if (Ascii && (Parts || slot.way == SlotWay::Ascii) &&
      (OredBytes(field, kept + last) & 0x8080808080808080ULL) != 0)
    return -1;
  if (size > width) NoteCut(slot, record_number);
  reader.next = after;
  if constexpr (Parts) return *after == EndOfFile ? 1 : 0;
  return *after == EndOfFile && AtEnd();
}

template <int Width>
[[gnu::always_inline]] inline bool ItemReader::ScanRecordIntoBlank(char* record,
                                                                   const FieldSlot* first,
                                                                   const FieldSlot* last,
                                                                   std::int64_t record_number) {
  for (const FieldSlot* slot = first; slot != last; ++slot) {
    const bool ended = slot->width == 0 ? ReadAndTell(nullptr, *slot, record_number)
                                        : ScanIntoBlank<Width, false, false>(record + slot->offset,
                                                                             *slot, record_number);
    if (ended) return true;
  }
  return false;
}

[[gnu::noinline]] bool ItemReader::ReadAndTell(char* field, const FieldSlot& slot,
                                               std::int64_t record_number) {
  if (slot.cuts == nullptr) {
    Read(field, slot.width);
  } else {
    // One byte more than the field tells whether the item is longer.
    char past;
    if (ReadSpilling(field, slot.width, &past, 1).size > slot.width) NoteCut(slot, record_number);
  }
  return AtEnd();
}

[[gnu::cold]] void ItemReader::NoteCut(const FieldSlot& slot, std::int64_t record_number) {
  if (slot.cuts == nullptr) return;
  if (slot.cuts->count++ == 0) slot.cuts->first_record = record_number;
}

#if defined(__SSE2__)
[[gnu::target("avx2")]]
#endif
bool ItemReader::ReadRecordAvx2(char* record, const FieldSlot* first, const FieldSlot* last,
                                std::int64_t record_number) {
  return ScanRecordIntoBlank<32>(record, first, last, record_number);
}

bool ItemReader::ReadRecordSse2(char* record, const FieldSlot* first, const FieldSlot* last,
                                std::int64_t record_number) {
  return ScanRecordIntoBlank<16>(record, first, last, record_number);
}

bool ItemReader::ReadRecordPortable(char* record, const FieldSlot* first, const FieldSlot* last,
                                    std::int64_t record_number) {
  return ScanRecordIntoBlank<1>(record, first, last, record_number);
}

template <int Width>
[[gnu::always_inline]] inline std::size_t ItemReader::ScanRecordAscii(
    char* record, std::span<const FieldSlot> slots, std::size_t from, std::int64_t record_number) {
  const FieldSlot* const first = slots.data();
  const FieldSlot* const last = first + slots.size();
  for (const FieldSlot* slot = first + from; slot != last; ++slot) {
    const int read = slot->width == 0 ? ReadAndTell(nullptr, *slot, record_number)
                                      : ScanIntoBlank<Width, false, true>(record + slot->offset,
                                                                          *slot, record_number);
    if (read > 0) break;
    if (read < 0) [[unlikely]]
      return static_cast<std::size_t>(slot - first);
  }
  return slots.size();
}

#if defined(__SSE2__)
[[gnu::target("avx2")]]
#endif
std::size_t
ItemReader::ReadRecordAsciiAvx2(char* record, std::span<const FieldSlot> slots, std::size_t from,
                                std::int64_t record_number) {
  return ScanRecordAscii<32>(record, slots, from, record_number);
}

std::size_t ItemReader::ReadRecordAsciiSse2(char* record, std::span<const FieldSlot> slots,
                                            std::size_t from, std::int64_t record_number) {
  return ScanRecordAscii<16>(record, slots, from, record_number);
}

std::size_t ItemReader::ReadRecordAsciiPortable(char* record, std::span<const FieldSlot> slots,
                                                std::size_t from, std::int64_t record_number) {
  return ScanRecordAscii<1>(record, slots, from, record_number);
}

// A dropped item of ReadRecordPart, as ScanIntoBlank returns.
template <int Width>
[[gnu::always_inline]] inline int ItemReader::SkipInBlock() {
  const char* from;
  const char* to;
  return TakeAs<Width, false>(from, to) ? *reader.next == EndOfFile : -1;
}

template <int Width>
[[gnu::always_inline]] inline std::size_t ItemReader::ScanRecordPart(
    char* record, std::span<const FieldSlot> slots, std::span<TakenItem> taken, std::size_t from,
    std::int64_t record_number) {
  // With lines only the general way reads a quoted item.
  if (lines) return from;
  const FieldSlot* const first = slots.data();
  const FieldSlot* const last = first + slots.size();
  for (const FieldSlot* slot = first + from; slot != last; ++slot) {
    int read;
    if (slot->width == 0) [[unlikely]] {
      read = SkipInBlock<Width>();
    } else if (slot->way == SlotWay::Ascii) {
      read = ScanIntoBlank<Width, true, true>(record + slot->offset, *slot, record_number);
    } else if (slot->way == SlotWay::Read) {
      read = ScanIntoBlank<Width, true, false>(record + slot->offset, *slot, record_number);
    } else if (slot->way == SlotWay::Unread) {
      read = -1;
    } else {
      // Taken.
      TakenItem& item = taken[static_cast<std::size_t>(slot - first)];
      read = TakeAs<Width, false>(item.from, item.to) ? *reader.next == EndOfFile : -1;
    }
    if (read != 0) return static_cast<std::size_t>(slot - first) + (read > 0 ? 1 : 0);
  }
  return slots.size();
}

#if defined(__SSE2__)
[[gnu::target("avx2")]]
#endif
std::size_t
ItemReader::ReadRecordPartAvx2(char* record, std::span<const FieldSlot> slots,
                               std::span<TakenItem> taken, std::size_t from,
                               std::int64_t record_number) {
  return ScanRecordPart<32>(record, slots, taken, from, record_number);
}

std::size_t ItemReader::ReadRecordPartSse2(char* record, std::span<const FieldSlot> slots,
                                           std::span<TakenItem> taken, std::size_t from,
                                           std::int64_t record_number) {
  return ScanRecordPart<16>(record, slots, taken, from, record_number);
}

std::size_t ItemReader::ReadRecordPartPortable(char* record, std::span<const FieldSlot> slots,
                                               std::span<TakenItem> taken, std::size_t from,
                                               std::int64_t record_number) {
  return ScanRecordPart<1>(record, slots, taken, from, record_number);
}

template <int Width, bool Lines>
[[gnu::always_inline]] inline std::size_t ItemReader::TakeItemsAs(std::span<TakenItem> items,
                                                                  bool at_line_end) {
  std::size_t taken = 0;
  for (TakenItem& item : items) {
    if (!TakeAs<Width, Lines>(item.from, item.to)) break;
    ++taken;
    // A taken item ends at its separator or at LF (alone or after CR).
    if (at_line_end && reader.next[-1] == '\n') break;
  }
  return taken;
}

template <bool Lines>
#if defined(__SSE2__)
[[gnu::target("avx2")]]
#endif
std::size_t
ItemReader::TakeItemsAvx2(std::span<TakenItem> items, bool at_line_end) {
  return TakeItemsAs<32, Lines>(items, at_line_end);
}

std::size_t ItemReader::TakeItemsInBlock(std::span<TakenItem> items, bool at_line_end) {
  switch (scan) {
    case Scan::Avx2:
      return lines ? TakeItemsAvx2<true>(items, at_line_end)
                   : TakeItemsAvx2<false>(items, at_line_end);
    case Scan::Sse2:
      return lines ? TakeItemsAs<16, true>(items, at_line_end)
                   : TakeItemsAs<16, false>(items, at_line_end);
    case Scan::Portable:
      break;
  }
  return lines ? TakeItemsAs<1, true>(items, at_line_end)
               : TakeItemsAs<1, false>(items, at_line_end);
}

}  // namespace ascii
