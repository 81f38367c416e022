// One open table and the slots that hold them, shared by the operations on
// structures (tablelib.cpp) and on records (records.cpp). Called from one
// thread; a table being appended to may hand its full page buffers to a
// writer thread of its own (records.cpp), which the close ends.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/staging/staging.h"
#include "platform/tablelib/header.h"
#include "platform/tablelib/memo.h"
#include "platform/tablelib/settings.h"

namespace tablelib {

enum class TableState { Free, Defining, Open };

struct FreeBytes {
  void operator()(std::uint8_t* bytes) const { std::free(bytes); }
};

// The writer thread of a table and the pages it writes; deleting it waits
// for the writes handed over and ends the thread.
struct WriteBehind;
struct EndWriteBehind {
  void operator()(WriteBehind* behind) const;
};

// Where an append began (OpenForAppend): what DbCutBack writes back. The
// table's records go behind its counted ones and its memos behind the
// memo file's end, so the bytes saved are its header, the bytes behind its
// counted records (up to AppendTailKept) and the memo file's header. Until
// the append ends, its pages are written without their count and without
// their first byte (records.cpp), so that the old records' end mark and
// count stand for every reader.
struct AppendStart {
  bool active = false;
  std::int64_t record_count = 0;
  std::uint64_t records_end = 0;  // the header and the counted records
  std::string head;               // the table's file header
  std::string tail;               // the bytes behind the counted records
  std::uint8_t first_byte = 0;    // the first new record's, written at the end
  bool memo = false;              // a memo file was open for the memos
  std::uint64_t memo_size = 0;
  std::string memo_head;
  std::uint32_t memo_next = 0;
  std::uint32_t memo_header_block = 0;
};
constexpr std::size_t AppendTailKept = std::size_t{64} << 10;

// Aligned to 64 bytes, so that its size is a multiple of 64 and a handle's
// slot is found in two instructions, as it was before the kinds' members.
struct alignas(64) Table {
  TableState state = TableState::Free;
  int fd = -1;
  bool writable = false;
  bool changed = false;          // the header's date and count are rewritten at close
  bool version_written = false;  // a version the library writes (IsWrittenVersion)
  Structure structure;
  std::string path;  // the table file
  // The file opened for path: path itself, or the file DbCreateFilesAt
  // named for it; memo_file likewise for its memo file (empty: beside path).
  std::string file;
  std::string memo_file;
  // A table created without DbCreateFilesAt: its new files, renamed over
  // path and its memo file once DbEndStructure succeeds.
  std::unique_ptr<staging::Stage> stage;
  // The page buffer holds records window_first .. window_first + window_records - 1;
  // when window_dirty, those are newer than the file.
  std::unique_ptr<std::uint8_t[], FreeBytes> page;
  std::size_t page_bytes = 0;
  std::int64_t window_capacity = 0;
  std::int64_t window_first = 1;
  std::int64_t window_records = 0;
  bool window_dirty = false;
  bool building = false;  // DbBuildRecord's record waits behind the window's
  // A new record's bytes where they are not all blanks (Visual FoxPro's
  // binary fields); empty: blanks.
  std::string blank_record;
  std::int64_t record_count = 0;   // including records still in the page buffer
  std::int64_t count_on_disk = 0;  // the header's, once the writes handed over are done
  std::unique_ptr<WriteBehind, EndWriteBehind> behind;  // none until a page is handed over
  std::size_t next_field = 0;                           // where a lookup by name starts (0-based)
  MemoFile memo;
  int memo_state = 0;             // MemoNone, MemoFound or MemoMissing (tablelib.h)
  std::string memo_bytes;         // the last binary memo read, kept for its room
  int streamed_memo_offset = -1;  // DbBeginMemo's field in a record, until DbEndMemo
  MemoCursor memo_text;           // DbStartMemoText's memo
  bool memo_text_hex = false;     // a binary memo's, given in hexadecimal
  AppendStart append;
};

// The files of a table that its creator stages (DbCreateFilesAt).
struct CreatedFiles {
  std::string name;  // the table's path, as TableFileName gives it
  std::string table_file;
  std::string memo_file;
};

struct Library {
  Settings settings;
  std::vector<Table> slots;  // handle h is slots[h - 1]
  int slot_count = 0;        // slots.size(), kept apart for the lookup of every call
};
constinit inline Library TheLibrary{};

// The files DbCreateFilesAt named (kept out of the constinit library: a
// string is not constant-initialised in every standard library).
inline CreatedFiles& Created() {
  static CreatedFiles created;
  return created;
}

// A page buffer of bytes for the records and the end-of-file mark, and
// RecordViewSlack zero bytes beyond them that a viewed record's reader may
// touch. Returns Ok or OutOfMemory.
inline int AllocatePageBytes(Table& table, std::size_t bytes) {
  table.page_bytes = bytes;
  table.page.reset(static_cast<std::uint8_t*>(std::calloc(bytes + RecordViewSlack, 1)));
  return table.page ? Ok : OutOfMemory;
}

// The words of the last refusal (DbLastReason).
inline std::string& LastReason() {
  static std::string text;
  return text;
}

// The table of a handle, or nullptr when the handle names no open table.
inline Table* FindTable(int handle) {
  if (handle < 1 || handle > TheLibrary.slot_count) return nullptr;
  Table& table = TheLibrary.slots[static_cast<std::size_t>(handle) - 1];
  return table.state == TableState::Free ? nullptr : &table;
}

// The number (1-based) of the field whose name matches name, compared
// without case after trimming blanks and NULs at both ends. Returns 0,
// FieldNotFound, or InvalidFieldName for a name that is not found and breaks
// the naming rules.
int FindField(Table& table, std::string_view name, int& number);

// Writes the page buffer's records if they are newer than the file, then
// brings the header count up to them, once the writes handed over to the
// writer thread are done. Returns 0 or the error of a write, the writer's
// first error from then on.
int FlushWindow(Table& table);

// Notes where an append to the open table begins (AppendStart). Returns 0,
// AccessDenied for a file that is not writable, WrongState for a kind the
// library writes no records for, FileNotFound for memo fields without
// their memo file, PageAddressError when the file holds fewer records than
// its header counts, or the error of a read.
int StartAppend(Table& table);

// Brings the memo file's header up to the memos an append wrote, so that
// its close has nothing left to write. Returns 0 or the error.
int AppendedMemoHeader(Table& table);

// The end of an append whose records are written: the memo header, the
// first new record's first byte over the old records' end mark, and then
// the new count as the one to write (count_on_disk); what stood behind the
// old records and is still behind the new ones and their mark is cut away.
// Returns 0 or the error.
int EndAppend(Table& table);

// Puts the table and its memo file back as StartAppend found them, the
// header's count first; the records and memos since are dropped. Returns 0
// or the first error.
int CutBack(Table& table);

// Ends the table's writer thread, if it has one, once its writes are done;
// returns 0 or the error of its first failed write.
int EndWrites(Table& table);

}  // namespace tablelib
