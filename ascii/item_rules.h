// The item rules of the comma-delimited ASCII file, plainly, byte by byte:
// the reader every faster way of reading items is held against (the tests
// and the import fuzz target). Not for use on large files.
//
// 1. Blanks (byte 32) before an item are skipped; tabs are data.
// 2. A quotation mark begins a quoted item, which runs to the closing mark:
//    separators, CR, LF and byte 26 inside it are data, two marks in a row
//    stand for one, and the physical end ends an unclosed one. After the
//    closing mark blanks are skipped, then one separator or line end is
//    taken; anything else begins the next item.
// 3. Any other item runs to the next separator, CR or LF (trailing blanks
//    kept), which is taken.
// 4. A line end is LF, CR, or CR LF taken as one.
// 5. Outside quotation marks a byte 26 or the physical end ends the item and
//    the data; an item asked for when only blanks remain is empty.
// 6. With lines (one record per line), a quoted item whose closing mark is
//    not on its line ends at the line end, which is taken, or at the
//    physical end: its bytes are the rest of the line after the mark, and
//    it is counted as unclosed.
// The separator is the comma unless another byte is given (never a blank,
// a quotation mark, CR, LF or byte 26).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ascii/quoting.h"

namespace ascii {

class ReferenceReader {
 public:
  explicit ReferenceReader(std::string_view bytes, char delimiter = ',', bool lines = false)
      : bytes(bytes), delimiter(delimiter), lines(lines) {}

  // The next item, whole.
  std::string Read();
  // Whether the item just read was ended by a line end or by the end of the
  // data (true before the first item: the data begins at a line start).
  bool LineEnded() const { return last == '\n' || last == '\r' || AtEnd(); }
  // No byte left, or a byte 26 next; stays true from then on.
  bool AtEnd() const { return Peek() < 0 || Peek() == EndOfFile; }
  // Takes the line ends that come next: empty lines, for a reader of one
  // record per line.
  void SkipLineEnds() {
    while (Peek() == '\r' || Peek() == '\n') Take();
  }
  // The bytes taken so far.
  std::size_t Taken() const { return at; }
  // The quoted items read so far whose closing mark never came (with
  // lines: not on their line).
  int Unclosed() const { return unclosed; }

 private:
  int Peek() const { return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : -1; }
  char Take() { return last = bytes[at++]; }
  void TakeSeparatorOrLineEnd();

  std::string_view bytes;
  char delimiter;
  bool lines;
  std::size_t at = 0;
  int unclosed = 0;
  char last = '\n';  // the byte taken last
};

}  // namespace ascii
