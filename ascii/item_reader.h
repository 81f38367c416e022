// The items of a comma-delimited ASCII file, one at a time.
//
// Blanks before an item are skipped. A quoted item runs to the closing
// quotation mark and may hold commas and line ends; two quotation marks in a
// row inside it stand for one. After it, blanks are skipped and one comma or
// line end is taken; anything else begins the next item. An unquoted item
// runs to the next comma, CR or LF (trailing blanks kept), which is taken;
// CR LF counts as one line end. A byte 26 or the physical end ends the item
// and the file.
#pragma once

#include <cstddef>
#include <string>

#include "ascii/block_reader.h"

namespace ascii {

class ItemReader {
 public:
  explicit ItemReader(std::size_t block_size = BlockReader::DefaultBlockSize)
      : reader(block_size) {}

  // Opens path; returns 0 or the errno number.
  [[nodiscard]] int Open(const std::string& path) { return reader.Open(path); }

  // Reads the next item and keeps its first `capacity` bytes in out (which
  // may be null when capacity is 0); the rest of the item is read and
  // dropped. Returns the number of bytes kept.
  std::size_t Read(char* out, std::size_t capacity) {
    std::size_t kept = 0;
    if (ReadInBlock(out, capacity, kept)) return kept;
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

  static constexpr int EndOfFile = 26;

 private:
  // The item when it and what ends it lie in the current block; false, with
  // nothing taken, when the block ends first.
  bool ReadInBlock(char* out, std::size_t capacity, std::size_t& kept);
  // The same rules byte by byte, reading further blocks as needed.
  std::size_t ReadAcrossBlocks(char* out, std::size_t capacity);
  std::size_t ReadQuoted(char* out, std::size_t capacity);
  void TakeLineEndOrComma();

  BlockReader reader;
};

}  // namespace ascii
