// What the record loops of the import share: the plan of each column, the
// buffers of the converting ways of storing, and the signals held back.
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

// How a column's item becomes its field's bytes.
enum class Storing {
  Plain,      // padded or cut, as read
  Memo,       // whole, into the memo file
  Typed,      // by type (--typed, N, D and L fields)
  Converted,  // through the code page
  Kind,       // by typed::StoreKindValue: a type of another kind than dBASE III, or NULL
};

// Where one column of the ASCII file goes.
struct Column {
  int position = 0;  // FieldTable position, 0 for a column thrown away
  int width = 0;     // the field's width in the table
  int offset = 0;    // its first byte in a record
  std::string name;  // the field's name in the table
  char type = 'C';
  int decimals = 0;
  Storing storing = Storing::Plain;
  typed::KindField kind;  // Storing::Kind: the type and the _NullFlags bits
  bool hex_memo = false;  // a G or W memo, whose item is its bytes in hexadecimal
};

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

// What the converting ways of storing share through an import.
struct Storage {
  explicit Storage(const ImportOptions& options) : options(options) {}
  const ImportOptions& options;
  std::optional<encoding::Converter> converter;
  bool keeps_ascii = false;  // the converter's KeepsAscii
  std::string memo;          // a memo item as read
  std::string converted;     // a memo in the table's code page
  std::string memo_record;   // a record for the memo references alone
};

// How the reading ended: a wait ended by StopWaiting is a cancel.
void NoteReadEnd(const ascii::ItemReader& reader, ImportResult& result);

// The record loop of an import with options (--lines, --typed, --encoding
// or memo fields): as the plain loop, with each column stored its own way.
void AppendOptionRecords(const fields::Context& context, int handle,
                         const std::vector<Column>& columns, ascii::ItemReader& reader,
                         Progress progress, const SignalGuard& signals, Storage& storage,
                         ImportResult& result);

}  // namespace loadtab
