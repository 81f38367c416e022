#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/tablelib/dbf_format.h"
#include "platform/tablelib/file_io.h"
#include "platform/tablelib/names.h"
#include "platform/tablelib/short_bytes.h"
#include "platform/tablelib/table.h"
#include "platform/tablelib/tablelib.h"

namespace tablelib {

namespace {

std::uint64_t RecordOffset(const Table& table, std::int64_t number) {
  return static_cast<std::uint64_t>(table.structure.header_length) +
         static_cast<std::uint64_t>(number - 1) *
             static_cast<std::uint64_t>(table.structure.record_length);
}

std::uint8_t* WindowRecord(Table& table, std::int64_t number) {
  return table.page.get() +
         (number - table.window_first) * static_cast<std::int64_t>(table.structure.record_length);
}

// Fills the page buffer with the records from number on, as many as fit and
// the file holds in full; PageAddressError when it holds not even that one.
int LoadWindow(Table& table, std::int64_t number) {
  int error = FlushWindow(table);
  if (error != Ok) return error;
  const std::int64_t wanted = std::min(table.window_capacity, table.record_count - number + 1);
  const std::size_t length = static_cast<std::size_t>(table.structure.record_length);
  table.window_first = number;
  table.window_records = 0;
  std::size_t got = 0;
  error = ReadAt(table.fd, table.page.get(), static_cast<std::size_t>(wanted) * length,
                 RecordOffset(table, number), got);
  if (error != Ok) return error;
  table.window_records = static_cast<std::int64_t>(got / length);
  return table.window_records == 0 ? PageAddressError : Ok;
}

// Checks shared by the field operations; the field's number or -error.
// spelt_as_stored tells that field_name is the field's name byte for byte.
[[gnu::always_inline]] inline int FieldFor(Table* table, int field_number,
                                           std::string_view field_name, std::size_t buffer_size,
                                           bool& spelt_as_stored) {
  spelt_as_stored = false;
  if (table == nullptr) return -InvalidHandle;
  if (table->state != TableState::Open) return -WrongState;
  if (buffer_size != static_cast<std::size_t>(table->structure.record_length))
    return -BufferLengthMismatch;
  int number = field_number;
  if (number == 0) {
    // The usual case first: the field after the one found last, spelt as stored.
    const std::vector<Field>& fields = table->structure.fields;
    const std::size_t next = table->next_field;
    if (next < fields.size() && table->structure.unique_names &&
        SameShort(field_name, fields[next].name)) {
      table->next_field = next + 1 == fields.size() ? 0 : next + 1;
      spelt_as_stored = true;
      return static_cast<int>(next) + 1;
    }
    const int error = FindField(*table, field_name, number);
    if (error != Ok) return -error;
  }
  if (number < 1 || number > static_cast<int>(table->structure.fields.size()))
    return -TooManyFields;
  return number;
}

}  // namespace

int FindField(Table& table, std::string_view name, int& number) {
  const std::vector<Field>& fields = table.structure.fields;
  const std::size_t count = fields.size();
  // Callers ask for the fields in the same order record after record, so the
  // search starts after the field found last, and the name is most often
  // spelt just as stored. Repeated names (tables written elsewhere) are
  // searched from the first field, so that the first of them is found.
  const std::size_t start =
      table.structure.unique_names && table.next_field < count ? table.next_field : 0;
  std::size_t found = count;
  if (start < count && SameShort(name, fields[start].name)) found = start;
  NameKey key;
  if (found == count && MakeNameKey(name.data(), name.size(), key)) {
    for (std::size_t tries = 0, i = start; tries < count && found == count; ++tries) {
      if (fields[i].key == key) found = i;
      i = i + 1 == count ? 0 : i + 1;
    }
  }
  if (found == count)
    return IsValidFieldName(TrimmedFieldName(name)) ? FieldNotFound : InvalidFieldName;
  number = static_cast<int>(found) + 1;
  // After the last field the next record's first one is asked for.
  table.next_field = found + 1 == count ? 0 : found + 1;
  return Ok;
}

namespace {

// One write of a page buffer's records, as worked out when it is written or
// handed over.
struct PageWrite {
  std::uint64_t offset = 0;  // of the first record
  std::size_t bytes = 0;     // the records and, behind the last one, the end-of-file mark
  std::size_t held = 0;      // the records' bytes before the first not yet counted
  std::int64_t last = 0;     // the number of the last record
  bool counted = false;      // no new records: the count stays
  int memo_fd = -1;          // the memo file whose header is brought up first, or none
  std::uint32_t memo_next = 0;
  // An append's records are not counted before its end (EndAppend): the
  // count stays, and so does the byte where they begin, the old records' mark.
  bool count_held = false;
  bool first_held = false;
  MemoFormat memo_format = MemoFormat::Dbase3;
};

// The write of the page buffer's records; puts the end-of-file mark behind
// them when they are the table's last.
PageWrite PlanWrite(Table& table) {
  PageWrite write;
  write.last = table.window_first + table.window_records - 1;
  const std::size_t length = static_cast<std::size_t>(table.structure.record_length);
  write.bytes = static_cast<std::size_t>(table.window_records) * length;
  // The page keeps one byte beyond its records for the end-of-file mark.
  if (write.last == table.record_count) table.page[write.bytes++] = dbf::EndOfFile;
  write.offset = RecordOffset(table, table.window_first);
  write.counted = write.last <= table.count_on_disk;
  write.held = static_cast<std::size_t>(std::clamp<std::int64_t>(
                   table.count_on_disk + 1 - table.window_first, 0, table.window_records - 1)) *
               length;
  // The memos these records refer to are in the memo file already; its
  // header must cover them before the records are, or the next writer of
  // the memo file (after a crash) would write over them.
  if (table.append.active) {
    write.count_held = true;
    write.first_held = table.window_first == table.append.record_count + 1;
    if (write.first_held) table.append.first_byte = table.page[0];
  }
  MemoFile& memo = table.memo;
  if (memo.fd >= 0 && memo.writable && memo.next_block != memo.header_block) {
    write.memo_fd = memo.fd;
    write.memo_next = memo.next_block;
    write.memo_format = memo.format;
    memo.header_block = memo.next_block;
  }
  return write;
}

int WritePage(int fd, const std::uint8_t* page, const PageWrite& write) {
  if (write.memo_fd >= 0) {
    const int error = WriteMemoHeader(write.memo_fd, write.memo_format, write.memo_next);
    if (error != Ok) return error;
  }
  if (write.counted) return WriteAt(fd, page, write.bytes, write.offset);
  // New records go in behind the byte where the first of them begins, the
  // end-of-file mark of the records counted so far; that byte and then the
  // count follow. A program stopped meanwhile leaves the new records behind
  // the mark, where readers that go by the mark stop as readers that go by
  // the count do.
  const std::size_t held = write.held;
  int error = held > 0 ? WriteAt(fd, page, held, write.offset) : Ok;
  if (error == Ok)
    error = WriteAt(fd, page + held + 1, write.bytes - held - 1, write.offset + held + 1);
  if (error == Ok && !write.first_held) error = WriteAt(fd, page + held, 1, write.offset + held);
  if (error != Ok || write.count_held) return error;
  // Only once the records are in the file does the count include them.
  std::uint8_t count[4];
  dbf::Put32(count, static_cast<std::uint32_t>(write.last));
  return WriteAt(fd, count, sizeof count, dbf::RecordCountOffset);
}

using Page = std::unique_ptr<std::uint8_t[], FreeBytes>;

}  // namespace

// Full page buffers are appended to a background writer, which writes
// them in turn, each as FlushWindow would; the table fills a spare one
// meanwhile. The written page of a slot becomes the table's when the slot
// is filled again. After a failed write the writer drops the rest, so that
// the file is left as a failed FlushWindow would leave it.
struct WriteBehind {
  explicit WriteBehind(std::size_t slots)
      : writer(slots, &WriteBehind::Write, this), pages(slots), writes(slots) {}
  staging::BackgroundWriter writer;
  std::vector<Page> pages;
  std::vector<PageWrite> writes;
  std::int64_t count_written = 0;  // the header's count as the writes left it
  int fd = -1;

  static int Write(void* behind, std::size_t slot) {
    WriteBehind& self = *static_cast<WriteBehind*>(behind);
    const int error = WritePage(self.fd, self.pages[slot].get(), self.writes[slot]);
    if (error == Ok && !self.writes[slot].counted && !self.writes[slot].count_held)
      self.count_written = self.writes[slot].last;
    return error;
  }
};

void EndWriteBehind::operator()(WriteBehind* behind) const {
  // The pages handed over are written before the thread ends.
  behind->writer.Finish();
  delete behind;
}

namespace {

// Writes behind only for a page buffer of moderate size: the spare pages
// are copies of it. They hold about BytesWrittenBehind, enough that the
// writer thread may be kept off a core for a few milliseconds on a busy
// machine without the table waiting for it.
constexpr std::size_t LargestPageWrittenBehind = std::size_t{4} << 20;
constexpr std::size_t BytesWrittenBehind = std::size_t{1} << 20;
constexpr std::size_t MostPagesWrittenBehind = 32;
// A table is written behind once it holds this many bytes of records: a
// small one is written sooner than a thread is started.
constexpr std::int64_t BytesBeforeWriteBehind = std::int64_t{4} << 20;

// Starts the writer thread, with its spare pages; false when there is no
// memory for them, and the page buffers are written as before.
bool StartWriteBehind(Table& table) {
  const std::size_t slots =
      std::clamp<std::size_t>(BytesWrittenBehind / table.page_bytes, 2, MostPagesWrittenBehind);
  auto behind = std::unique_ptr<WriteBehind, EndWriteBehind>(new WriteBehind(slots));
  for (Page& page : behind->pages) {
    page.reset(static_cast<std::uint8_t*>(std::calloc(table.page_bytes + RecordViewSlack, 1)));
    if (!page) return false;
  }
  behind->fd = table.fd;
  behind->count_written = table.count_on_disk;
  // With nothing to write the thread sleeps until a batch of pages waits,
  // or the table waits for them all.
  if (behind->writer.Start(std::max<std::size_t>(1, slots / 4)) != 0) return false;
  table.behind = std::move(behind);
  return true;
}

// The page buffer's records go to the writer thread, the table's page
// buffer becomes an empty spare one. Returns 0 or the writer's first error.
int HandOverWindow(Table& table) {
  if (!table.window_dirty) return Ok;
  if (!table.behind &&
      (table.count_on_disk * table.structure.record_length < BytesBeforeWriteBehind ||
       table.page_bytes > LargestPageWrittenBehind || !StartWriteBehind(table)))
    return FlushWindow(table);
  WriteBehind& behind = *table.behind;
  const int failed = behind.writer.Error();
  if (failed != Ok) return failed;
  const PageWrite write = PlanWrite(table);
  const std::size_t slot = behind.writer.Free();
  std::swap(table.page, behind.pages[slot]);
  behind.writes[slot] = write;
  behind.writer.Append();
  if (!write.counted && !write.count_held) table.count_on_disk = write.last;
  table.window_dirty = false;
  return Ok;
}

// Waits for the writes handed over; returns 0 or the writer's first error,
// with the count on disk as the writes left it.
int WaitForWrites(Table& table) {
  if (!table.behind) return Ok;
  WriteBehind& behind = *table.behind;
  behind.writer.Drain();
  const int failed = behind.writer.Error();
  if (failed != Ok) table.count_on_disk = behind.count_written;
  return failed;
}

}  // namespace

int FlushWindow(Table& table) {
  const int failed = WaitForWrites(table);
  if (failed != Ok) return failed;
  if (!table.window_dirty) return Ok;
  const PageWrite write = PlanWrite(table);
  const int error = WritePage(table.fd, table.page.get(), write);
  if (error != Ok) return error;
  if (!write.counted && !write.count_held) table.count_on_disk = write.last;
  table.window_dirty = false;
  return Ok;
}

int EndWrites(Table& table) {
  const int error = WaitForWrites(table);
  table.behind.reset();
  return error;
}

namespace {

// The table of handle when it is open for records; else nullptr, with
// error InvalidHandle or WrongState.
Table* RecordsTable(int handle, int& error) {
  Table* table = FindTable(handle);
  if (table == nullptr) {
    error = InvalidHandle;
    return nullptr;
  }
  if (table->state != TableState::Open) {
    error = WrongState;
    return nullptr;
  }
  return table;
}

// The record in the page buffer, loaded there if need be, and its length;
// nullptr with error set when there is none. Ends a record being built.
const char* PageRecord(int handle, int& error, std::int64_t record_number, std::size_t& length) {
  Table* table = RecordsTable(handle, error);
  if (table == nullptr) return nullptr;
  table->building = false;
  if (record_number < 1 || record_number > table->record_count) {
    error = InvalidRecordNumber;
    return nullptr;
  }
  if (record_number < table->window_first ||
      record_number >= table->window_first + table->window_records) {
    error = LoadWindow(*table, record_number);
    if (error != Ok) return nullptr;
  }
  error = Ok;
  length = static_cast<std::size_t>(table->structure.record_length);
  return reinterpret_cast<const char*>(WindowRecord(*table, record_number));
}

}  // namespace

void DbReadRecord(int handle, int& error, std::int64_t record_number, std::string& buffer) {
  std::size_t length = 0;
  const char* record = PageRecord(handle, error, record_number, length);
  if (record != nullptr) CopyValue(buffer, record, length);
}

void DbViewRecord(int handle, int& error, std::int64_t record_number, std::string_view& record) {
  std::size_t length = 0;
  const char* bytes = PageRecord(handle, error, record_number, length);
  if (bytes != nullptr) record = std::string_view(bytes, length);
}

void DbViewRecords(int handle, int& error, std::int64_t first, std::string_view& records,
                   std::int64_t& count) {
  std::size_t length = 0;
  const char* bytes = PageRecord(handle, error, first, length);
  if (bytes == nullptr) return;
  const Table& table = *FindTable(handle);
  count = table.window_first + table.window_records - first;
  records = std::string_view(bytes, static_cast<std::size_t>(count) * length);
}

namespace {

int FileRecords(const Table& table, std::int64_t& count) {
  struct stat info;
  if (::fstat(table.fd, &info) != 0) return ErrorFromErrno(errno);
  const std::int64_t header = table.structure.header_length;
  const std::int64_t length = table.structure.record_length;
  std::int64_t bytes = std::max<std::int64_t>(0, static_cast<std::int64_t>(info.st_size) - header);
  if (length == 1 && bytes > 0) {
    std::uint8_t last = 0;
    std::size_t got = 0;
    const int error = ReadAt(table.fd, &last, 1, static_cast<std::uint64_t>(info.st_size - 1), got);
    if (error != Ok) return error;
    if (got == 1 && last == dbf::EndOfFile) --bytes;
  }
  count = bytes / length;
  return Ok;
}

}  // namespace

void DbFileRecords(int handle, int& error, std::int64_t& count) {
  const Table* table = RecordsTable(handle, error);
  if (table == nullptr) return;
  error = FileRecords(*table, count);
  if (error != Ok || count <= table->record_count) return;
  // Records written behind the end mark of the counted ones, which the
  // mark still ends (a writer stopped before it replaced the mark), are
  // none of the table's.
  std::uint8_t flag = 0;
  std::size_t got = 0;
  error = ReadAt(table->fd, &flag, 1, RecordOffset(*table, table->record_count + 1), got);
  if (error == Ok && got == 1 && flag == dbf::EndOfFile) count = table->record_count;
}

void DbServeFileRecords(int handle, int& error, std::int64_t& count) {
  Table* table = FindTable(handle);
  if (table == nullptr) {
    error = InvalidHandle;
    return;
  }
  if (table->state != TableState::Open || table->changed) {
    error = WrongState;
    return;
  }
  error = FileRecords(*table, count);
  if (error != Ok) return;
  table->building = false;
  table->record_count = count;
  // The page buffer may hold records of the old count only.
  table->window_records =
      std::min(table->window_records, std::max<std::int64_t>(0, count - table->window_first + 1));
}

namespace {

// The checks of an append: the table, or nullptr with error set.
Table* AppendTarget(int handle, int& error) {
  Table* table = FindTable(handle);
  if (table == nullptr) {
    error = InvalidHandle;
    return nullptr;
  }
  if (table->state != TableState::Open || !table->version_written) {
    error = WrongState;
    return nullptr;
  }
  if (!table->writable) {
    error = AccessDenied;
    return nullptr;
  }
  if (table->record_count >= dbf::MaxRecordCount) {
    error = InvalidRecordNumber;
    return nullptr;
  }
  return table;
}

}  // namespace

void DbWriteRecord(int handle, int& error, std::int64_t record_number, std::string_view buffer) {
  Table* table = FindTable(handle);
  if (table == nullptr) {
    error = InvalidHandle;
    return;
  }
  table->building = false;
  if (table->state != TableState::Open || !table->version_written) {
    error = WrongState;
    return;
  }
  if (buffer.size() != static_cast<std::size_t>(table->structure.record_length)) {
    error = BufferLengthMismatch;
    return;
  }
  if (!table->writable) {
    error = AccessDenied;
    return;
  }
  std::int64_t number = record_number;
  if (number == 0 && table->record_count < dbf::MaxRecordCount) {
    number = table->record_count + 1;
  } else if (number < 1 || number > table->record_count) {
    error = InvalidRecordNumber;
    return;
  }
  const std::int64_t window_end = table->window_first + table->window_records;
  if (number < table->window_first || number > window_end ||
      (number == window_end && table->window_records == table->window_capacity)) {
    error = FlushWindow(*table);
    if (error != Ok) return;
    table->window_first = number;
    table->window_records = 1;
  } else if (number == window_end) {
    ++table->window_records;
  }
  std::memcpy(WindowRecord(*table, number), buffer.data(), buffer.size());
  table->window_dirty = true;
  table->changed = true;
  if (number > table->record_count) table->record_count = number;
  error = Ok;
}

void DbBuildRecord(int handle, int& error, std::span<char>& record) {
  Table* table = AppendTarget(handle, error);
  if (table == nullptr) return;
  table->building = false;
  // The new record goes where DbWriteRecord would put it: behind the
  // buffered records, or first in an emptied page buffer.
  const std::int64_t number = table->record_count + 1;
  if (number != table->window_first + table->window_records ||
      table->window_records == table->window_capacity) {
    error = HandOverWindow(*table);
    if (error != Ok) return;
    table->window_first = number;
    table->window_records = 0;
  } else if (table->behind) {
    error = table->behind->writer.Error();
    if (error != Ok) return;
  }
  const std::size_t length = static_cast<std::size_t>(table->structure.record_length);
  char* bytes = reinterpret_cast<char*>(WindowRecord(*table, number));
  if (table->blank_record.empty()) {
    std::memset(bytes, ' ', length);
  } else {
    std::memcpy(bytes, table->blank_record.data(), length);
  }
  record = std::span<char>(bytes, length);
  table->building = true;
  error = Ok;
}

void DbAppendBuilt(int handle, int& error) {
  Table* table = FindTable(handle);
  if (table == nullptr) {
    error = InvalidHandle;
    return;
  }
  if (!table->building) {
    error = WrongState;
    return;
  }
  table->building = false;
  ++table->window_records;
  table->record_count = table->window_first + table->window_records - 1;
  table->window_dirty = true;
  table->changed = true;
  error = Ok;
}

void DbPlanFields(int handle, int& error, std::span<const std::string_view> names,
                  std::vector<FieldPlace>& plan) {
  plan.clear();
  Table* table = RecordsTable(handle, error);
  if (table == nullptr) return;
  for (std::string_view name : names) {
    int number = 0;
    error = FindField(*table, name, number);
    if (error != Ok) return;
    const Field& field = table->structure.fields[static_cast<std::size_t>(number) - 1];
    plan.push_back({number, field.offset, field.width});
  }
  error = Ok;
}

namespace {

// The usual call by name: field number 0, the name of the field after the
// one found last spelt as stored (and short), a buffer of the record's
// length. Gives that field and its number and moves on; nullptr for any
// other call, which the general path answers.
[[gnu::always_inline]] inline const Field* UsualField(Table* table, int field_number,
                                                      std::string_view field_name,
                                                      std::size_t buffer_size, int& number) {
  if (table == nullptr || field_number != 0 || table->state != TableState::Open ||
      buffer_size != static_cast<std::size_t>(table->structure.record_length) ||
      !table->structure.unique_names || field_name.size() > NameKeyLength)
    return nullptr;
  const std::vector<Field>& fields = table->structure.fields;
  const std::size_t next = table->next_field;
  const Field* field = fields.data() + next;
  const Field* end = std::to_address(fields.cend());
  if (field >= end || !SameShort(field_name, field->name)) return nullptr;
  table->next_field = field + 1 == end ? 0 : next + 1;
  number = static_cast<int>(next) + 1;
  return field;
}

[[gnu::noinline]] void GetAnyField(Table* table, int& error, int& field_number,
                                   std::string& field_name, std::string& value,
                                   std::string_view buffer) {
  bool spelt_as_stored = false;
  const int number = FieldFor(table, field_number, field_name, buffer.size(), spelt_as_stored);
  if (number < 0) {
    error = -number;
    return;
  }
  const Field& field = table->structure.fields[static_cast<std::size_t>(number) - 1];
  CopyValue(value, buffer.data() + field.offset, static_cast<std::size_t>(field.width));
  field_number = number;
  if (!spelt_as_stored) CopyValue(field_name, field.name.data(), field.name.size());
  error = Ok;
}

// The field a put names, or nullptr with error set.
[[gnu::always_inline]] inline const Field* PutTarget(Table* table, int& error, int field_number,
                                                     std::string_view field_name,
                                                     std::size_t buffer_size) {
  bool spelt_as_stored = false;
  const int number = FieldFor(table, field_number, field_name, buffer_size, spelt_as_stored);
  if (number < 0) {
    error = -number;
    return nullptr;
  }
  return &table->structure.fields[static_cast<std::size_t>(number) - 1];
}

[[gnu::noinline]] void PutAnyField(Table* table, int& error, int field_number,
                                   std::string_view field_name, std::string_view value,
                                   std::string& buffer) {
  const Field* target = PutTarget(table, error, field_number, field_name, buffer.size());
  if (target == nullptr) return;
  if (value.size() != static_cast<std::size_t>(target->width)) {
    error = InvalidFieldWidth;
    return;
  }
  CopyShort(buffer.data() + target->offset, value.data(), value.size());
  error = Ok;
}

}  // namespace

// The usual call is answered inline; any other takes the general path.
void DbGetField(int handle, int& error, int& field_number, std::string& field_name,
                std::string& value, std::string_view buffer) {
  Table* table = FindTable(handle);
  int number = 0;
  const Field* field = UsualField(table, field_number, field_name, buffer.size(), number);
  if (field == nullptr) return GetAnyField(table, error, field_number, field_name, value, buffer);
  field_number = number;
  error = Ok;
  CopyValue(value, buffer.data() + field->offset, static_cast<std::size_t>(field->width));
}

void DbPutField(int handle, int& error, int field_number, std::string_view field_name,
                std::string_view value, std::string& buffer) {
  Table* table = FindTable(handle);
  int number = 0;
  const Field* field = UsualField(table, field_number, field_name, buffer.size(), number);
  if (field == nullptr) return PutAnyField(table, error, field_number, field_name, value, buffer);
  if (value.size() != static_cast<std::size_t>(field->width)) {
    error = InvalidFieldWidth;
    return;
  }
  error = Ok;
  CopyShort(buffer.data() + field->offset, value.data(), value.size());
}

namespace {

// The M field a memo is put into, or nullptr with error set.
const Field* MemoTarget(Table*& table, int handle, int& error, int field_number,
                        std::string_view field_name, std::size_t buffer_size) {
  table = FindTable(handle);
  const Field* target = PutTarget(table, error, field_number, field_name, buffer_size);
  if (target == nullptr) return nullptr;
  const Structure& structure = table->structure;
  if (!IsMemoType(structure, *target) || !IsWrittenVersion(structure.version) ||
      (target->type != 'M' && structure.kind != TableKindFoxPro &&
       structure.kind != TableKindVisualFoxPro)) {
    error = InvalidFieldType;
    return nullptr;
  }
  return target;
}

// The reference of a memo at block (0: none) into the record: ten digits,
// or Visual FoxPro's 4 bytes.
void PutReference(const Table& table, std::uint32_t block, int offset, std::string& buffer) {
  if (table.structure.kind == TableKindVisualFoxPro) {
    dbf::Put32(reinterpret_cast<std::uint8_t*>(buffer.data() + offset), block);
    return;
  }
  char reference[dbf::memo::ReferenceWidth + 1] = "          ";
  if (block != 0) std::snprintf(reference, sizeof reference, "%10u", block);
  CopyShort(buffer.data() + offset, reference, dbf::memo::ReferenceWidth);
}

}  // namespace

void DbPutMemo(int handle, int& error, int field_number, std::string_view field_name,
               std::string_view text, std::string& buffer) {
  Table* table = nullptr;
  const Field* field = MemoTarget(table, handle, error, field_number, field_name, buffer.size());
  if (field == nullptr) return;
  std::uint32_t block = 0;
  if (!text.empty()) {
    if (table->memo_state != MemoFound) {
      error = FileNotFound;
      return;
    }
    error = AppendMemo(table->memo, text, block);
    if (error != Ok) return;
  }
  PutReference(*table, block, field->offset, buffer);
  error = Ok;
}

void DbBeginMemo(int handle, int& error, int field_number, std::string_view field_name,
                 const std::string& buffer) {
  Table* table = nullptr;
  const Field* field = MemoTarget(table, handle, error, field_number, field_name, buffer.size());
  if (field == nullptr) return;
  table->streamed_memo_offset = -1;
  if (table->memo_state != MemoFound) {
    error = FileNotFound;
    return;
  }
  error = BeginMemo(table->memo);
  if (error == Ok) table->streamed_memo_offset = field->offset;
}

void DbAppendMemo(int handle, int& error, std::string_view piece) {
  Table* table = FindTable(handle);
  if (table == nullptr) {
    error = InvalidHandle;
  } else if (table->streamed_memo_offset < 0) {
    error = WrongState;
  } else {
    error = AppendMemoPiece(table->memo, piece);
  }
}

void DbEndMemo(int handle, int& error, std::string& buffer) {
  Table* table = FindTable(handle);
  if (table == nullptr) {
    error = InvalidHandle;
    return;
  }
  if (table->streamed_memo_offset < 0) {
    error = WrongState;
    return;
  }
  if (buffer.size() != static_cast<std::size_t>(table->structure.record_length)) {
    error = BufferLengthMismatch;
    return;
  }
  std::uint32_t block = 0;
  error = EndMemo(table->memo, block);
  if (error != Ok) return;
  PutReference(*table, block, table->streamed_memo_offset, buffer);
  table->streamed_memo_offset = -1;
}

}  // namespace tablelib
