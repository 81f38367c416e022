// The import's record loop and what it works with: the plan of each
// column, the buffers its stores share, and the signals held back.
#pragma once

#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ascii/item_reader.h"
#include "encoding/converter.h"
#include "fields/field_table.h"
#include "fields/result.h"
#include "loadtab/import.h"
#include "platform/tablelib/tablelib.h"
#include "screen/keyboard.h"
#include "typed/kinds.h"

namespace loadtab {

// The outcome of a library call that has just failed with error, with the
// system's cause when a system call failed.
inline fields::Result TableError(int error) {
  return fields::LibraryError(error, tablelib::DbSystemError(error));
}

// Holds back SIGINT, SIGTERM and SIGHUP while a table is open, so that an
// interrupt ends the import between two records with the table closed; the
// signal takes its course once the table is closed.
class SignalGuard {
 public:
  SignalGuard() {
    sigemptyset(&held);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &before);
  }
  ~SignalGuard() { sigprocmask(SIG_SETMASK, &before, nullptr); }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

  bool Pending() const {
    sigset_t pending;
    sigpending(&pending);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
      if (sigismember(&pending, signal) == 1 && sigismember(&before, signal) == 0) return true;
    return false;
  }

  // Called once per record: whether a held signal waits. Looking is a
  // system call, so it comes only every so many records, a number that
  // grows to MaxRecordsUnlooked while records are quick and shrinks when
  // they are slow (long items, memos), so that a signal waits about
  // SignalLookUs at most whatever the records hold.
  bool Due() const {
    if (--countdown_ > 0) return false;
    return LookNow();
  }

  static constexpr long long SignalLookUs = 10'000;
  static constexpr std::int64_t MaxRecordsUnlooked = 1024;

  // The records until the next look, after records_between of them took
  // gap_us: twice as many while they are quick, as many as fit in
  // SignalLookUs when they are slow.
  static std::int64_t NextRecordsBetween(std::int64_t records_between, long long gap_us) {
    if (gap_us < SignalLookUs / 2) return std::min(records_between * 2, MaxRecordsUnlooked);
    if (gap_us > SignalLookUs)
      return std::max<std::int64_t>(1, records_between * SignalLookUs / gap_us);
    return records_between;
  }

 private:
  [[gnu::noinline]] bool LookNow() const {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long now_us = now.tv_sec * 1'000'000LL + now.tv_nsec / 1000;
    records_between_ = NextRecordsBetween(records_between_, now_us - last_look_us_);
    last_look_us_ = now_us;
    countdown_ = records_between_;
    return Pending();
  }

  sigset_t held;
  sigset_t before;
  // The schedule of the looks changes with each look, the signals held never.
  mutable std::int64_t countdown_ = 1;
  mutable std::int64_t records_between_ = 1;
  mutable long long last_look_us_ = 0;
};

// The progress line's bytes: those of the ASCII file read so far.
inline screen::Meter ReaderMeter(const ascii::ItemReader& reader) {
  return {[](const void* source, std::int64_t) {
            return static_cast<const ascii::ItemReader*>(source)->BytesTaken();
          },
          &reader, reader.Size()};
}

inline bool EscPressed(Progress progress) {
  return progress == Progress::Screen && screen::PollEsc();
}

// Appends the record built once its items are read; false, with the
// outcome set, when the loop ends here: a read error, a record the library
// refuses, a cancel, or the last record written (a record after a wait
// ended by StopWaiting is kept, as after Esc).
[[gnu::always_inline]] inline bool AppendBuilt(int handle, ascii::ItemReader& reader,
                                               Progress progress, const SignalGuard& signals,
                                               ImportResult& result) {
  const bool wait_ended = reader.WaitEnded();
  // The record built is dropped: the library lets it go at the close.
  if (reader.Error() != 0) {
    result.outcome = fields::SystemError(reader.Error());
    return false;
  }
  int status = 0;
  tablelib::DbAppendBuilt(handle, status);
  if (status != 0) {
    result.outcome = TableError(status);
    return false;
  }
  ++result.records_written;
  const bool at_end = reader.AtEnd();
  // Looking for the end reads on: a read that fails there fails the import.
  if (at_end && reader.Error() != 0) {
    result.outcome = fields::SystemError(reader.Error());
    return false;
  }
  if (wait_ended || EscPressed(progress) || signals.Due()) {
    result.outcome = fields::Cancelled();
    return false;
  }
  return !at_end;
}

// An item longer than this is read cut where it is converted: no number,
// date or logical is that long, and C values are cut to their field anyway.
constexpr std::size_t ConvertedItemLimit = 4096;

// How a column's item becomes its field's bytes, chosen once per import.
enum class Way : unsigned char {
  Skip,       // read and thrown away
  Plain,      // padded or cut, as read
  Number,     // --typed N field
  Date,       // --typed D field
  Logical,    // --typed L field
  Converted,  // through the code page
  Memo,       // whole, into the memo file
  Kind,       // by typed::StoreKindValue: a type dBASE III lacks, or any field of a table with
              // _NullFlags
  HexMemo,    // a G or W memo, whose item is its bytes in hexadecimal
};

// Where one column of the ASCII file goes and how, worked out once.
struct ColumnPlan {
  Way way = Way::Skip;
  std::uint8_t decimals = 0;
  // The type whose values are checked as stored (N, D or L without
  // --typed), or 0.
  char checked = 0;
  int position = 0;  // the field's number in the table, 0 for a column thrown away
  int offset = 0;    // its first byte in a record
  int width = 0;
  // The columns from this one on whose items may be stored where they lie
  // in the block (TakeItemsInBlock): all but memo items, and typed ones only
  // where the conversions may look at them in place.
  int run = 0;
  typed::KindField kind;  // Way::Kind: the type and the _NullFlags bits
};

// What the stores share through an import.
struct Storage {
  std::optional<encoding::Converter> converter;
  bool keeps_ascii = false;  // the converter's KeepsAscii
  // Whether the typed conversions may look at an item where it lies: the
  // separator is none of the bytes a number, date or logical is read
  // through, so they stop at it as at a 0.
  bool in_place = true;
  // How --typed reads numbers and dates; its decimal comma also counts in
  // the numbers rounded.
  typed::Dialect dialect;
  std::string memo;         // a memo item as read
  std::string converted;    // a memo in the table's code page
  std::string memo_record;  // a record for the memo references alone
  // An item cut at ConvertedItemLimit, followed by a 0 the conversions stop at.
  char item_bytes[ConvertedItemLimit + 1];
  std::vector<ascii::ItemReader::TakenItem> taken;  // one for each column
  std::vector<ascii::Cuts> cuts;                    // the plain reads' cuts, one for each column
  // The slot of each column for the reader, and whether the option imports
  // read their records in parts.
  std::vector<ascii::FieldSlot> slots;
  bool in_parts = false;
  std::vector<std::size_t> typed_columns;  // read in parts: the typed columns, then the count
};

// What the record loop works with.
struct RecordLoop {
  int handle;
  // The columns in the order of the ASCII file; their fields lie in the
  // record in the same order.
  std::span<const ColumnPlan> columns;
  bool lines;  // --lines: one record per line
  ascii::ItemReader& reader;
  Progress progress;
  const SignalGuard& signals;
  Storage& storage;
  ImportResult& result;
};

// The import's one record loop: per record, the library's blank record,
// one store per column, the append, until the data ends, Esc, a signal or
// an error. Returns with the outcome and the counts set in result.
void AppendRecords(const RecordLoop& loop);

// How the reading ended: a wait ended by StopWaiting is a cancel.
void NoteReadEnd(const ascii::ItemReader& reader, ImportResult& result);

}  // namespace loadtab
