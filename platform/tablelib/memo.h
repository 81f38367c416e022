// Memo files beside a table: finding them, reading a memo by its block
// number (dBASE III and IV .dbt, FoxPro .fpt), and appending dBASE III
// memos. Every read stays inside the file: a block outside it or a length
// past its end is refused with words for DbLastReason.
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
  bool writable = false;
  bool changed = false;  // next_block goes into the header at close
};

// The memo file's name for a table file: its last component's extension
// (or the end, when it has none) replaced by extension, lower-cased when
// that component holds a lower-case letter ("sales.dbf" -> "sales.dbt").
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

// A dBASE III memo file opened by its own name, file (a new table's memo
// file, staged): writable for appending memos. Returns 0 or the error.
int OpenMemoFileAt(const std::string& file, bool writable, MemoFile& memo);

// Makes file (a staged temporary, staging::OpenTemporary) a new, empty
// dBASE III memo file. Returns 0 or the error.
int CreateMemoFile(const std::string& file, MemoFile& memo);

// Appends text as a dBASE III memo (ended by two 0x1A, whole blocks) and
// gives its first block. Returns 0 or the error of the write.
int AppendMemo(MemoFile& memo, std::string_view text, std::uint32_t& block);

// Writes the next free block into the header if memos were added and
// closes the file. Returns 0 or the first error.
int CloseMemoFile(MemoFile& memo);

}  // namespace tablelib
