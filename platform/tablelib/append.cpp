// Appending to an existing table in place, and putting it back. The records
// are written behind the counted ones as for a new table (records.cpp), but
// the byte where they begin (the old end mark) and the count wait for the
// end: a reader sees the old table until then, and the cut back writes the
// old count first.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/tablelib/dbf_format.h"
#include "platform/tablelib/file_io.h"
#include "platform/tablelib/table.h"

namespace tablelib {

namespace {

int FileSize(int fd, std::uint64_t& size) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return ErrorFromErrno(errno);
  size = static_cast<std::uint64_t>(info.st_size);
  return Ok;
}

int ReadSaved(int fd, std::uint64_t offset, std::uint64_t count, std::string& bytes) {
  bytes.resize(static_cast<std::size_t>(count));
  std::size_t got = 0;
  const int error = ReadAt(fd, bytes.data(), bytes.size(), offset, got);
  bytes.resize(got);
  return error;
}

int Truncate(int fd, std::uint64_t size) {
  while (::ftruncate(fd, static_cast<off_t>(size)) != 0)
    if (errno != EINTR) return ErrorFromErrno(errno);
  return Ok;
}

}  // namespace

bool AppendsTo(int kind) {
  return kind == TableKindDbase3 || kind == TableKindDbase4 || kind == TableKindFoxPro ||
         kind == TableKindVisualFoxPro;
}

int StartAppend(Table& table) {
  AppendStart& start = table.append;
  const Structure& structure = table.structure;
  if (!table.writable) return AccessDenied;
  // A version the library does not write may hold what it would not keep
  // up (autoincrement values, SQL tables): it is refused with the kind.
  if (!AppendsTo(structure.kind) || !IsWrittenVersion(structure.version)) return WrongState;
  bool memo_fields = false;
  for (const Field& field : structure.fields)
    memo_fields = memo_fields || IsMemoType(structure, field);
  if (memo_fields && (table.memo_state != MemoFound || !table.memo.writable))
    return table.memo_state == MemoFound ? AccessDenied : FileNotFound;
  std::uint64_t size = 0;
  int error = FileSize(table.fd, size);
  if (error != Ok) return error;
  start.record_count = table.record_count;
  start.records_end = static_cast<std::uint64_t>(structure.header_length) +
                      static_cast<std::uint64_t>(table.record_count) *
                          static_cast<std::uint64_t>(structure.record_length);
  if (size < start.records_end) return PageAddressError;
  error = ReadSaved(table.fd, 0, dbf::FileHeaderSize, start.head);
  if (error == Ok)
    error =
        ReadSaved(table.fd, start.records_end,
                  std::min<std::uint64_t>(size - start.records_end, AppendTailKept), start.tail);
  if (error != Ok) return error;
  start.memo = memo_fields;
  if (memo_fields) {
    start.memo_size = table.memo.size;
    start.memo_next = table.memo.next_block;
    start.memo_header_block = table.memo.header_block;
    error = ReadSaved(table.memo.fd, 0, dbf::memo::HeaderSize, start.memo_head);
    if (error != Ok) return error;
  }
  start.active = true;
  // The records go where the counted ones end, with no window of old ones.
  table.window_first = table.record_count + 1;
  table.window_records = 0;
  return Ok;
}

int AppendedMemoHeader(Table& table) {
  MemoFile& memo = table.memo;
  if (memo.header_block != memo.next_block) {
    const int error = WriteMemoHeader(memo.fd, memo.format, memo.next_block);
    if (error != Ok) return error;
    memo.header_block = memo.next_block;
  }
  memo.changed = false;
  return Ok;
}

int EndAppend(Table& table) {
  AppendStart& start = table.append;
  int error = AppendedMemoHeader(table);
  if (error == Ok && table.record_count > start.record_count)
    error = WriteAt(table.fd, &start.first_byte, 1, start.records_end);
  if (error != Ok) return error;
  table.count_on_disk = table.record_count;
  std::uint64_t size = 0;
  error = FileSize(table.fd, size);
  if (error != Ok) return error;
  const std::uint64_t end = static_cast<std::uint64_t>(table.structure.header_length) +
                            static_cast<std::uint64_t>(table.count_on_disk) *
                                static_cast<std::uint64_t>(table.structure.record_length) +
                            1;
  return size > end ? Truncate(table.fd, end) : Ok;
}

int CutBack(Table& table) {
  AppendStart& start = table.append;
  if (!start.active) return WrongState;
  // The writer's error is the failure being undone; none of its writes may
  // follow the ones that put the table back.
  EndWrites(table);
  table.building = false;
  table.window_dirty = false;
  table.window_records = 0;
  table.window_first = start.record_count + 1;
  table.record_count = start.record_count;
  table.count_on_disk = start.record_count;
  table.changed = false;
  int error = WriteAt(table.fd, start.head.data(), start.head.size(), 0);
  if (error == Ok)
    error = WriteAt(table.fd, start.tail.data(), start.tail.size(), start.records_end);
  if (error == Ok) error = Truncate(table.fd, start.records_end + start.tail.size());
  if (error != Ok || !start.memo) return error;
  MemoFile& memo = table.memo;
  memo.next_block = start.memo_next;
  memo.header_block = start.memo_header_block;
  memo.size = start.memo_size;
  memo.streamed = 0;
  memo.changed = false;
  table.streamed_memo_offset = -1;
  error = WriteAt(memo.fd, start.memo_head.data(), start.memo_head.size(), 0);
  if (error == Ok) error = Truncate(memo.fd, start.memo_size);
  return error;
}

}  // namespace tablelib
