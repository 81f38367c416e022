#include "ascii/item_reader.h"

#include <cstring>

#include "ascii/item_reader_scan.h"

namespace ascii {

using namespace scan;

void ItemReader::SetDelimiter(char separator) {
  delimiter = separator;
  std::memset(delimiters, separator, sizeof delimiters);
  unquoted_stops = {};
  for (char stop : {separator, '\r', '\n', static_cast<char>(EndOfFile)})
    unquoted_stops[static_cast<unsigned char>(stop)] = true;
}

void ItemReader::ReadWhole(std::string& text) {
  text.clear();
  GrowingSink sink{text};
  if (ReadInBlock(sink)) return;
  text.clear();
  ReadAcrossBlocks(sink);
}

bool ItemReader::ReadInPieces(std::string& text, std::size_t piece, PieceHandler hand,
                              void* context) {
  text.clear();
  // No more than a block: whole.
  GrowingSink whole{text};
  if (ReadInBlock(whole)) return false;
  text.clear();
  PieceSink sink{text, piece, hand, context};
  ReadAcrossBlocks(sink);
  return sink.handed;
}

void ItemReader::PieceSink::Keep(const char* from, const char* to) {
  text.append(from, to);
  if (text.size() < piece) return;
  handed = true;
  text.erase(0, hand(context, text));
}

long long ItemReader::SkipRestOfLine() {
  long long dropped = 0;
  while (!LineEnded()) {
    Read(nullptr, 0);
    ++dropped;
  }
  return dropped;
}

template <typename Sink>
void ItemReader::ReadAcrossBlocks(Sink& sink) {
  int c;
  while ((c = reader.Peek()) == ' ') reader.Take();
  if (c < 0 || c == EndOfFile) return;
  if (c == Quote) {
    reader.Take();
    ReadQuoted(sink);
    return;
  }
  for (int refills = 0;; ++refills) {
    const char* p = reader.next;
    const char* end = reader.end;
    while (p < end && !scan::Stops(unquoted_stops, *p)) ++p;
    sink.Keep(reader.next, p);
    reader.next = p;
    if (p < end) break;
    if (StopInLongItem(refills) || !reader.Refill()) return;
  }
  TakeLineEndOrSeparator();
}

bool ItemReader::StopInLongItem(int refills) {
  // An item that has filled a whole block: asked once per block from then on.
  return refills > 0 && reader.StopAsked();
}

template <typename Sink>
void ItemReader::ReadQuoted(Sink& sink) {
  for (int refills = 0;;) {
    const char* p = reader.next;
    const char* end = reader.end;
    while (p < end && *p != Quote) ++p;
    sink.Keep(reader.next, p);
    reader.next = p;
    if (p == end) {
      if (StopInLongItem(refills++) || !reader.Refill()) return;
      continue;
    }
    reader.Take();
    if (reader.Peek() != Quote) break;
    // A doubled quotation mark stands for one.
    sink.Keep(reader.next, reader.next + 1);
    reader.Take();
  }
  int c;
  while ((c = reader.Peek()) == ' ') reader.Take();
  TakeLineEndOrSeparator();
}

template <typename Sink>
bool ItemReader::ReadInBlockPortable(Sink& sink) {
  return ScanInBlock<1>(sink);
}

template <typename Sink>
bool ItemReader::ReadInBlockSse2(Sink& sink) {
  return ScanInBlock<16>(sink);
}

#if defined(__SSE2__)
template <typename Sink>
[[gnu::target("avx2")]] bool ItemReader::ReadInBlockAvx2(Sink& sink) {
  return ScanInBlock<32>(sink);
}
#else
template <typename Sink>
bool ItemReader::ReadInBlockAvx2(Sink& sink) {
  return ScanInBlock<32>(sink);
}
#endif

template <int Width>
[[gnu::always_inline]] inline bool ItemReader::ScanIntoBlank(char* field, std::size_t width) {
  const char* p = reader.next;
  const char* from = p;
  const char* to;
  const char* after;
  if (*p == Quote) {
    from = p + 1;
    to = FindQuotedStop<Width>(from);
    // Not the closing mark but a byte 26 in the block: the general way.
    if (*to != Quote) return ReadAndTell(field, width);
    if (to[1] == Quote) return ScanDoubledIntoBlank<Width>(field, width, from, to);
    after = PastItemEnd(to + 1);
  } else if (*p != ' ') {
    to = FindUnquotedStop<Width>(p, delimiters, unquoted_stops);
    after = PastItemEnd(to);
  } else {
    return ReadAndTell(field, width);
  }
  if (after == nullptr) return ReadAndTell(field, width);
  StoreBlanked<Width>(field, from, std::min(static_cast<std::size_t>(to - from), width));
  reader.next = after;
  return *after == EndOfFile && AtEnd();
}

// The quoted item from `from` on, a doubled mark at to: the runs between
// the marks copied one after another; the general way, which writes the
// same bytes first, where the item does not end in the block.
template <int Width>
[[gnu::always_inline]] inline bool ItemReader::ScanDoubledIntoBlank(char* field, std::size_t width,
                                                                    const char* from,
                                                                    const char* to) {
  std::size_t kept = 0;
  do {
    // The run and one mark of the two.
    const std::size_t n = std::min(static_cast<std::size_t>(to + 1 - from), width - kept);
    tablelib::CopyShort(field + kept, from, n);
    kept += n;
    from = to + 2;
    to = FindQuotedStop<Width>(from);
    if (*to != Quote) return ReadAndTell(field, width);
  } while (to[1] == Quote);
  const char* after = PastItemEnd(to + 1);
  if (after == nullptr) return ReadAndTell(field, width);
  tablelib::CopyShort(field + kept, from,
                      std::min(static_cast<std::size_t>(to - from), width - kept));
  reader.next = after;
  return *after == EndOfFile && AtEnd();
}

template <int Width>
[[gnu::always_inline]] inline bool ItemReader::ScanRecordIntoBlank(char* record,
                                                                   const FieldSlot* first,
                                                                   const FieldSlot* last) {
  for (const FieldSlot* slot = first; slot != last; ++slot) {
    const bool ended = slot->width == 0 ? ReadAndTell(nullptr, 0)
                                        : ScanIntoBlank<Width>(record + slot->offset, slot->width);
    if (ended) return true;
  }
  return false;
}

[[gnu::noinline]] bool ItemReader::ReadAndTell(char* field, std::size_t width) {
  Read(field, width);
  return AtEnd();
}

#if defined(__SSE2__)
[[gnu::target("avx2")]]
#endif
bool ItemReader::ReadRecordAvx2(char* record, const FieldSlot* first, const FieldSlot* last) {
  return ScanRecordIntoBlank<32>(record, first, last);
}

bool ItemReader::ReadRecordSse2(char* record, const FieldSlot* first, const FieldSlot* last) {
  return ScanRecordIntoBlank<16>(record, first, last);
}

bool ItemReader::ReadRecordPortable(char* record, const FieldSlot* first, const FieldSlot* last) {
  return ScanRecordIntoBlank<1>(record, first, last);
}

template bool ItemReader::ReadInBlockPortable(FixedSink&);
template bool ItemReader::ReadInBlockSse2(FixedSink&);
template bool ItemReader::ReadInBlockAvx2(FixedSink&);
template void ItemReader::ReadAcrossBlocks(FixedSink&);
template bool ItemReader::ReadInBlockPortable(SpillingSink&);
template bool ItemReader::ReadInBlockSse2(SpillingSink&);
template bool ItemReader::ReadInBlockAvx2(SpillingSink&);
template void ItemReader::ReadAcrossBlocks(SpillingSink&);

void ItemReader::TakeLineEndOrSeparator() {
  int c = reader.Peek();
  if (c == static_cast<unsigned char>(delimiter) || c == '\n') {
    reader.Take();
  } else if (c == '\r') {
    reader.Take();
    if (reader.Peek() == '\n') reader.Take();
  }
}

}  // namespace ascii
