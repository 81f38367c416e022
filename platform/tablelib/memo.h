// Memo files beside a table: finding them, reading a memo by its block
// number (dBASE III and IV .dbt, FoxPro .fpt), and appending memos of each
// of the three layouts, whole or in pieces. Every read stays inside the file: a block
// outside it or in its header, or a length past its end, is refused with
// words for DbLastReason. The header's next free block never lags behind
// the memos of the records on disk (the table's writes bring it up).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tablelib {

enum class MemoFormat { Dbase3, Dbase4, FoxPro };

struct MemoFile {
  int fd = -1;
  MemoFormat format = MemoFormat::Dbase3;
  std::string path;        // the file found, or the name looked for
  std::uint64_t size = 0;  // bytes in the file
  std::uint32_t block_size = 512;
  std::uint32_t next_block = 1;  // where the next memo written goes
  std::uint32_t header_block = 1;  // the next free block the header was last given
  bool writable = false;
  bool changed = false;        // next_block goes into the header at close
  std::uint64_t streamed = 0;  // bytes of the memo being written, at next_block
};

// Where the reading of one memo stands, piece after piece.
struct MemoCursor {
  std::uint64_t offset = 0;  // the next byte to read
  std::uint64_t left = 0;    // bytes left, for a memo that states its length
  bool marked = false;       // a dBASE III memo, which runs to its end mark
  bool done = true;
};

// The memo file's name for a table file: its extension replaced by
// extension, by the one rule of WithExtension ("sales.dbf" -> "sales.dbt").
std::string MemoFileName(const std::string& table_path, std::string_view extension);

// Looks for the memo file of table_path beside it: the extension in either
// case, then any spelling of base name and extension in the directory.
// fox_pro picks .fpt first, else .dbt first. Returns 0 (memo open), or the
// error of the open (2 when there is no such file), memo.path then the
// name looked for first.
int OpenMemoFile(const std::string& table_path, bool fox_pro, bool dbase3, bool writable,
                 MemoFile& memo);

// The memo at block (block > 0) into text. Returns 0, or PageAddressError
// with reason set when the block or its length lies outside the file.
int ReadMemo(MemoFile& memo, std::uint64_t block, std::string& text, std::string& reason);

// Finds the memo at block (block > 0) for reading in pieces, checked as
// ReadMemo checks it. Returns 0, or PageAddressError with reason set.
int StartMemo(MemoFile& memo, std::uint64_t block, MemoCursor& cursor, std::string& reason);

// The next piece of the memo, at most piece bytes, into text (emptied
// first); cursor.done once the memo is read. Returns 0 or the error of the read.
int NextMemoPiece(MemoFile& memo, MemoCursor& cursor, std::size_t piece, std::string& text);

// A memo file of format opened by its own name, file (a new table's memo
// file, staged): writable for appending memos. Returns 0 or the error.
int OpenMemoFileAt(const std::string& file, MemoFormat format, bool writable, MemoFile& memo);

// Makes file (a staged temporary, staging::OpenTemporary) a new, empty memo
// file of format: dBASE III and IV with 512-byte blocks, FoxPro with 64-byte
// blocks. Returns 0 or the error.
int CreateMemoFile(const std::string& file, MemoFormat format, MemoFile& memo);

// The memo format of a table of kind written by this library.
MemoFormat MemoFormatOf(int kind);

// Appends text as a memo in whole blocks and gives its first block: in
// dBASE III ended by two 0x1A, in dBASE IV behind the block mark FF FF 08 00
// and its length (the 8 bytes counted), in FoxPro behind its type (text) and
// length, big-endian. Returns 0 or the error of the write.
int AppendMemo(MemoFile& memo, std::string_view text, std::uint32_t& block);

// The same in pieces, for a memo held nowhere whole: BeginMemo, then each
// piece written at once behind the ones before, then EndMemo, which gives
// the first block (0 when no byte was written: no memo). A memo begun
// again before its end is dropped. Each returns 0 or the error.
int BeginMemo(MemoFile& memo);
int AppendMemoPiece(MemoFile& memo, std::string_view piece);
int EndMemo(MemoFile& memo, std::uint32_t& block);

// Writes next_block as the header's next free block, at once (for the
// table's writes, which bring the memo header up to the memos written
// before any record that refers to them reaches the file): little-endian
// in a .dbt, big-endian in a .fpt.
int WriteMemoHeader(int fd, MemoFormat format, std::uint32_t next_block);

// Writes the next free block into the header if memos were added and
// closes the file. Returns 0 or the first error.
int CloseMemoFile(MemoFile& memo);

}  // namespace tablelib
