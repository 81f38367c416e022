// The items of a comma-delimited ASCII file, one at a time.
//
// Blanks before an item are skipped. A quoted item runs to the closing
// quotation mark (ascii/quoting.h: commas, line ends and byte 26 inside it
// are data, two marks in a row stand for one). After it, blanks are skipped
// and one comma or line end is taken; anything else begins the next item.
// An unquoted item runs to the next comma, CR or LF (trailing blanks kept),
// which is taken; CR LF counts as one line end. Outside quotation marks a
// byte 26 or the physical end ends the item and the file.
#pragma once

#include <cstddef>
#include <string>

#include "ascii/block_reader.h"
#include "ascii/quoting.h"

namespace ascii {

class ItemReader {
 public:
  explicit ItemReader(std::size_t block_size = BlockReader::DefaultBlockSize,
                      Scanning scanning = Scanning::Fast)
      : reader(block_size), portable(scanning == Scanning::Portable) {}

  // Opens path; returns 0 or the errno number.
  [[nodiscard]] int Open(const std::string& path) { return reader.Open(path); }

  // Reads the next item and keeps its first `capacity` bytes in out (which
  // may be null when capacity is 0); the rest of the item is read and
  // dropped. Returns the number of bytes kept.
  std::size_t Read(char* out, std::size_t capacity) {
    std::size_t kept = 0;
    if (portable ? ReadInBlock<false>(out, capacity, kept) : ReadInBlock<true>(out, capacity, kept))
      return kept;
    return ReadAcrossBlocks(out, capacity);
  }

  // True when no byte is left or the next byte is 26; stays true from then on.
  bool AtEnd() {
    int c = reader.Peek();
    return c < 0 || c == EndOfFile;
  }

  // The errno number of a failed read, 0 when the file was read cleanly.
  int Error() const { return reader.Error(); }

  // Ends a wait for a pipe when check returns true (BlockReader::SetWaitCheck).
  void SetWaitCheck(bool (*check)()) { reader.SetWaitCheck(check); }
  bool WaitEnded() const { return reader.WaitEnded(); }

  static constexpr int EndOfFile = ascii::EndOfFile;

 private:
  // The item when it and what ends it lie in the current block; false, with
  // nothing taken, when the block ends first. Fast scans 16 bytes at a time.
  template <bool Fast>
  bool ReadInBlock(char* out, std::size_t capacity, std::size_t& kept);
  // The same rules byte by byte, reading further blocks as needed.
  std::size_t ReadAcrossBlocks(char* out, std::size_t capacity);
  std::size_t ReadQuoted(char* out, std::size_t capacity);
  void TakeLineEndOrComma();

  BlockReader reader;
  bool portable;
};

}  // namespace ascii
