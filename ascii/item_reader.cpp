#include "ascii/item_reader.h"

#include <cstring>

#include "ascii/item_reader_scan.h"

namespace ascii {

ItemReader::Scan ItemReader::ScanFor([[maybe_unused]] Scanning scanning) {
#if defined(__SSE2__)
  if (scanning == Scanning::Fast && __builtin_cpu_supports("avx2")) return Scan::Avx2;
  if (scanning != Scanning::Portable) return Scan::Sse2;
#endif
  return Scan::Portable;
}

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
  for (;;) {
    const char* p = reader.next;
    const char* end = reader.end;
    while (p < end && !scan::Stops(unquoted_stops, *p)) ++p;
    sink.Keep(reader.next, p);
    reader.next = p;
    if (p < end) break;
    if (!reader.Refill()) return;
  }
  TakeLineEndOrSeparator();
}

template <typename Sink>
void ItemReader::ReadQuoted(Sink& sink) {
  for (;;) {
    const char* p = reader.next;
    const char* end = reader.end;
    while (p < end && *p != Quote) ++p;
    sink.Keep(reader.next, p);
    reader.next = p;
    if (p == end) {
      if (!reader.Refill()) return;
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
