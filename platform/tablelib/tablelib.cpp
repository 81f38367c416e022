#include "platform/tablelib/tablelib.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <vector>

#include "platform/tablelib/dbf_format.h"
#include "platform/tablelib/field_rules.h"
#include "platform/tablelib/file_io.h"
#include "platform/tablelib/names.h"
#include "platform/tablelib/settings.h"
#include "platform/tablelib/table.h"

namespace tablelib {

static_assert(MaxCreatedFields == dbf::MaxFields);

namespace {

// A free slot's index. The environment is read again whenever no table is
// open, so that a changed DBFILES or DBPOOL takes effect.
int TakeSlot(int& index) {
  Library& library = TheLibrary;
  bool any_open = false;
  for (const Table& table : library.slots) any_open = any_open || table.state != TableState::Free;
  if (!any_open) {
    library.settings = ReadSettings();
    library.slots.clear();
    library.slots.resize(static_cast<std::size_t>(library.settings.table_slots));
    library.slot_count = library.settings.table_slots;
  }
  for (std::size_t i = 0; i < library.slots.size(); ++i) {
    if (library.slots[i].state == TableState::Free) {
      index = static_cast<int>(i);
      return Ok;
    }
  }
  return TooManyFiles;
}

int AllocatePage(Table& table, std::uint64_t pool_kb) {
  if (pool_kb > MaxPoolKb) return OutOfMemory;
  return AllocatePageBytes(table, static_cast<std::size_t>(pool_kb * 1024));
}

// Room for whole records and the end-of-file byte written after the last one.
void SizeWindow(Table& table) {
  table.window_capacity =
      static_cast<std::int64_t>((table.page_bytes - 1) / table.structure.record_length);
}

// A new record of a Visual FoxPro table: blanks, zeros in the binary
// fields and _NullFlags, V and Q fields of length 0. Empty (all blanks) for
// the other kinds.
std::string BlankRecord(const Structure& structure) {
  if (structure.kind != TableKindVisualFoxPro || !IsWrittenVersion(structure.version)) return "";
  std::string record(static_cast<std::size_t>(structure.record_length), ' ');
  for (const Field& field : structure.fields) {
    const bool binary = std::string_view("IBYTMGWVQ").find(field.type) != std::string_view::npos;
    if (binary)
      record.replace(static_cast<std::size_t>(field.offset), static_cast<std::size_t>(field.width),
                     static_cast<std::size_t>(field.width), '\0');
  }
  if (structure.null_flags_width > 0) {
    record.replace(static_cast<std::size_t>(structure.null_flags_offset),
                   static_cast<std::size_t>(structure.null_flags_width),
                   static_cast<std::size_t>(structure.null_flags_width), '\0');
    for (const Field& field : structure.fields)
      if (field.length_bit >= 0)
        record[static_cast<std::size_t>(structure.null_flags_offset + field.length_bit / 8)] |=
            static_cast<char>(1 << (field.length_bit % 8));
  }
  return record;
}

void StampToday(Structure& structure) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  structure.year = local.tm_year;
  structure.month = local.tm_mon + 1;
  structure.day = local.tm_mday;
}

// The memo file of a table with memo fields, looked for once, at the open.
// It lies beside the file a link names, as the table was written. A memo
// file that is there but does not open (too many files open, no access)
// fails the open: it is no missing memo file.
int FindMemoFile(Table& table) {
  const Structure& structure = table.structure;
  bool memo_fields = false;
  for (const Field& field : structure.fields)
    memo_fields = memo_fields || IsMemoType(structure, field);
  if (!memo_fields) return Ok;
  const bool fox = structure.kind == TableKindFoxPro || structure.kind == TableKindVisualFoxPro;
  const bool dbase3 = structure.kind == TableKindDbase3;
  const bool writable = IsWrittenVersion(structure.version) && table.writable;
  const int error =
      !table.memo_file.empty()
          ? OpenMemoFileAt(table.memo_file, MemoFormatOf(structure.kind), writable, table.memo)
          : OpenMemoFile(staging::ResolvedPath(table.path), fox, dbase3, writable, table.memo);
  table.memo_state = error == Ok ? MemoFound : MemoMissing;
  return error == FileNotFound ? Ok : error;
}

// The files that stand for path: those DbCreateFilesAt named, or path.
void ChooseFiles(Table& table, const std::string& path) {
  const CreatedFiles& created = Created();
  const bool staged = !created.name.empty() && created.name == path;
  table.path = path;
  table.file = staged ? created.table_file : path;
  table.memo_file = staged ? created.memo_file : "";
}

int OpenTable(Table& table, const std::string& path) {
  ChooseFiles(table, path);
  int error = OpenExistingFile(table.file, table.fd, table.writable);
  if (error != Ok) return error;
  struct stat info;
  if (::fstat(table.fd, &info) != 0) return ErrorFromErrno(errno);
  if (S_ISDIR(info.st_mode)) return AccessDenied;
  if (!S_ISREG(info.st_mode)) return NotDbaseFile;
  const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
  // A dBASE III header fits in the first read; longer ones take a second.
  std::vector<std::uint8_t> head(std::min<std::uint64_t>(size, dbf::MaxHeaderLength));
  std::size_t got = 0;
  error = ReadAt(table.fd, head.data(), head.size(), 0, got);
  if (error != Ok) return error;
  head.resize(got);
  if (got > dbf::HeaderLengthOffset + 1 && got < size) {
    const std::size_t stated = dbf::Get16(&head[dbf::HeaderLengthOffset]);
    if (stated > got) {
      head.resize(std::min<std::uint64_t>(size, stated));
      std::size_t more = 0;
      error = ReadAt(table.fd, head.data() + got, head.size() - got, got, more);
      if (error != Ok) return error;
      head.resize(got + more);
    }
  }
  if (ParseHeader(head, size, table.structure, LastReason()) != Ok) return NotDbaseFile;
  // Records of the versions only read may be longer than a small pool.
  const std::size_t record_bytes = static_cast<std::size_t>(table.structure.record_length) + 1;
  if (table.page_bytes < record_bytes && AllocatePageBytes(table, record_bytes) != Ok)
    return OutOfMemory;
  table.state = TableState::Open;
  table.blank_record = BlankRecord(table.structure);
  table.version_written = IsWrittenVersion(table.structure.version);
  table.record_count = table.structure.record_count;
  table.count_on_disk = table.structure.record_count;
  SizeWindow(table);
  return FindMemoFile(table);
}

// The library's number for a file that could not be staged: only a plain
// file is replaced, and a name that cannot be created lacks its directory.
int StageError(int err) {
  if (err == EPERM) return AccessDenied;
  return err == ENOENT ? PathNotFound : ErrorFromErrno(err);
}

// A new table is written into files that are not yet the table's: those
// its creator staged (DbCreateFilesAt), or new ones beside the target that
// DbEndStructure renames over it, so that a table abandoned while its
// fields are defined leaves the old file as it was.
int StartTable(Table& table, const std::string& target, int kind) {
  ChooseFiles(table, target);
  if (table.file == target) {
    table.stage = std::make_unique<staging::Stage>("new");
    const int error = table.stage->Add(target);
    if (error != 0) return StageError(error);
    table.path = table.stage->file(0).path;
    table.file = table.stage->file(0).temp_path;
  }
  table.fd = staging::OpenTemporary(table.file, O_RDWR);
  if (table.fd < 0) return errno == ENOENT ? MissingFileError(table.file) : ErrorFromErrno(errno);
  table.writable = true;
  table.state = TableState::Defining;
  table.structure.kind = kind;
  table.structure.version = dbf::VersionDbase3;
  return Ok;
}

// Releases what a failed open or a close leaves: the descriptors and, for a
// table never completed, the new files of its own stage.
int ReleaseFile(Table& table) {
  int error = CloseMemoFile(table.memo);
  if (table.fd >= 0 && Calls().close(table.fd) != 0 && error == Ok) error = ErrorFromErrno(errno);
  table.fd = -1;
  table.stage.reset();
  return error;
}

}  // namespace

void DbOpen(int& handle, int& error, std::string_view name, int& kind, int mode) {
  handle = 0;
  LastReason().clear();
  ForgetSystemErrors();
  if (mode != OpenExisting && mode != CreateReplacingExisting && mode != OpenForAppend) {
    error = InvalidOpenMode;
    return;
  }
  const bool created_kind = kind == TableKindDbase3 || kind == TableKindDbase4 ||
                            kind == TableKindFoxPro || kind == TableKindVisualFoxPro;
  const bool kind_known = mode == CreateReplacingExisting
                              ? created_kind
                              : kind == TableKindDbase3 || kind == TableKindDbase2;
  if (!kind_known) {
    error = InvalidFieldType;
    return;
  }
  const std::string path = TableFileName(name);
  if (path.empty()) {
    error = InvalidFileName;
    return;
  }
  int index = 0;
  error = TakeSlot(index);
  if (error != Ok) return;
  Table table;
  error = AllocatePage(table, TheLibrary.settings.pool_kb);
  if (error == Ok)
    error =
        mode == CreateReplacingExisting ? StartTable(table, path, kind) : OpenTable(table, path);
  if (error == Ok && mode == OpenForAppend) error = StartAppend(table);
  if (error != Ok) {
    ReleaseFile(table);
    return;
  }
  kind = table.structure.kind;
  TheLibrary.slots[static_cast<std::size_t>(index)] = std::move(table);
  handle = index + 1;
}

void DbAddField(int handle, int& error, int field_number, std::string_view name,
                std::string_view type, int width, int decimals) {
  Table* table = FindTable(handle);
  if (table == nullptr) {
    error = InvalidHandle;
    return;
  }
  std::vector<Field>& fields = table->structure.fields;
  const int count = static_cast<int>(fields.size());
  FieldCheck check = CheckNewField(table->structure.kind, name, type, width, decimals);

  if (table->state != TableState::Defining) {
    error = WrongState;
  } else if ((field_number != 0 && field_number != count + 1) || count == dbf::MaxFields) {
    error = TooManyFields;
  } else if (check.error == InvalidFieldName) {
    error = InvalidFieldName;
  } else if (int found = 0; FindField(*table, check.name, found) == Ok) {
    error = DuplicateFieldName;
  } else if (check.error != Ok) {
    error = check.error;
  } else {
    Field field;
    field.name = std::move(check.name);
    field.type = check.type;
    field.width = check.width;
    field.decimals = check.decimals;
    MakeNameKey(field.name.data(), field.name.size(), field.key);
    fields.push_back(std::move(field));
    LayOutFields(table->structure);
    error = Ok;
  }
}

void DbEndStructure(int handle, int& error) {
  Table* table = FindTable(handle);
  if (table == nullptr) {
    error = InvalidHandle;
    return;
  }
  Structure& structure = table->structure;
  if (table->state != TableState::Defining) {
    error = WrongState;
    return;
  }
  if (structure.fields.empty()) {
    error = NoFields;
    return;
  }
  if (structure.record_length > dbf::MaxRecordLength) {
    error = RecordTooLong;
    return;
  }
  FinishCreatedStructure(structure);
  if (structure.record_length > dbf::MaxRecordLength) {
    LayOutFields(structure);
    error = RecordTooLong;
    return;
  }
  const bool memo = structure.memo_marked;
  const char* const extension = MemoExtension(structure.kind);
  structure.record_count = 0;
  StampToday(structure);
  std::vector<std::uint8_t> bytes = EncodeHeader(structure);
  bytes.push_back(dbf::EndOfFile);
  error = WriteAt(table->fd, bytes.data(), bytes.size(), 0);
  if (error == Ok && memo && table->memo_file.empty()) {
    const int stage_error =
        table->stage ? table->stage->Add(MemoFileName(table->path, extension)) : EINVAL;
    if (stage_error != 0) error = StageError(stage_error);
    if (error == Ok) table->memo_file = table->stage->files().back().temp_path;
  }
  if (error == Ok && memo)
    error = CreateMemoFile(table->memo_file, MemoFormatOf(structure.kind), table->memo);
  if (error != Ok) return;
  if (table->stage) {
    std::string failed;
    const int commit_error = table->stage->Commit(false, failed);
    if (commit_error != 0) {
      error = ErrorFromErrno(commit_error);
      return;
    }
    table->stage.reset();
    table->file = table->path;
    if (memo) table->memo.path = MemoFileName(table->path, extension);
  }
  if (memo) table->memo_state = MemoFound;
  // The header written holds the count (0) and today's date already.
  // A record longer than the pool still needs one in the page buffer.
  const std::size_t record_bytes = static_cast<std::size_t>(structure.record_length) + 1;
  if (table->page_bytes < record_bytes && AllocatePageBytes(*table, record_bytes) != Ok) {
    error = OutOfMemory;
    return;
  }
  table->state = TableState::Open;
  table->blank_record = BlankRecord(structure);
  table->version_written = true;
  table->changed = false;
  table->record_count = 0;
  table->count_on_disk = 0;
  SizeWindow(*table);
}

void DbSetNullable(int handle, int& error) {
  Table* table = FindTable(handle);
  if (table == nullptr) {
    error = InvalidHandle;
    return;
  }
  if (table->state != TableState::Defining || table->structure.fields.empty()) {
    error = WrongState;
    return;
  }
  if (table->structure.kind != TableKindVisualFoxPro) {
    error = InvalidFieldType;
    return;
  }
  table->structure.fields.back().nullable = true;
  error = Ok;
}

const char* MemoExtension(int kind) {
  return kind == TableKindFoxPro || kind == TableKindVisualFoxPro ? "fpt" : "dbt";
}

bool IsWrittenVersion(int version) {
  return version == dbf::VersionDbase3 || version == (dbf::VersionDbase3 | dbf::MemoBit) ||
         version == dbf::VersionDbase4Memo || version == dbf::VersionFoxPro ||
         version == dbf::VersionVisualFoxPro || version == dbf::VersionVisualFoxProVar;
}

void DbFieldNullBits(int handle, int& error, int field_number, int& null_byte, int& null_mask,
                     int& length_byte, int& length_mask) {
  null_byte = null_mask = length_byte = length_mask = -1;
  const Table* table = FindTable(handle);
  if (table == nullptr) {
    error = InvalidHandle;
    return;
  }
  const Structure& structure = table->structure;
  if (field_number < 1 || field_number > static_cast<int>(structure.fields.size())) {
    error = TooManyFields;
    return;
  }
  const Field& field = structure.fields[static_cast<std::size_t>(field_number) - 1];
  if (structure.null_flags_width > 0 && field.null_bit >= 0) {
    null_byte = structure.null_flags_offset + field.null_bit / 8;
    null_mask = 1 << (field.null_bit % 8);
  }
  if (structure.null_flags_width > 0 && field.length_bit >= 0) {
    length_byte = structure.null_flags_offset + field.length_bit / 8;
    length_mask = 1 << (field.length_bit % 8);
  }
  error = Ok;
}

void DbSetLanguageDriver(int handle, int& error, int mark) {
  Table* table = FindTable(handle);
  if (table == nullptr) {
    error = InvalidHandle;
    return;
  }
  if (table->state != TableState::Defining) {
    error = WrongState;
    return;
  }
  table->structure.language_driver = static_cast<std::uint8_t>(mark);
  error = Ok;
}

namespace {

// The structure of handle's table, or nullptr with InvalidHandle.
const Structure* HeldStructure(int handle, int& error) {
  const Table* table = FindTable(handle);
  error = table == nullptr ? InvalidHandle : Ok;
  return table == nullptr ? nullptr : &table->structure;
}

}  // namespace

void DbVersion(int handle, int& error, int& version) {
  const Structure* structure = HeldStructure(handle, error);
  version = structure == nullptr ? 0 : structure->version;
}

void DbLanguageDriver(int handle, int& error, int& mark) {
  const Structure* structure = HeldStructure(handle, error);
  mark = structure == nullptr ? 0 : structure->language_driver;
}

void DbInfo(int handle, int& error, int& kind, int& memo_flag, std::int64_t& record_count,
            int& field_count, int& record_length, std::string& date) {
  const Table* table = FindTable(handle);
  if (table == nullptr) {
    error = InvalidHandle;
    return;
  }
  const Structure& structure = table->structure;
  kind = structure.kind;
  const bool written_kind = structure.kind == TableKindDbase2 || structure.kind == TableKindDbase3;
  const bool marked =
      written_kind ? (structure.version & dbf::MemoBit) != 0 : structure.memo_marked;
  memo_flag = marked ? -1 : 0;
  record_count = table->record_count;
  field_count = static_cast<int>(structure.fields.size());
  record_length = structure.record_length;
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", structure.month % 100, structure.day % 100,
                structure.year % 100);
  date = text;
  error = Ok;
}

void DbFieldInfo(int handle, int& error, int& field_number, std::string& name, std::string& type,
                 int& width, int& decimals) {
  Table* table = FindTable(handle);
  if (table == nullptr) {
    error = InvalidHandle;
    return;
  }
  int number = field_number;
  if (number == 0) {
    error = FindField(*table, name, number);
    if (error != Ok) return;
  }
  const std::vector<Field>& fields = table->structure.fields;
  if (number < 1 || number > static_cast<int>(fields.size())) {
    error = TooManyFields;
    return;
  }
  const Field& field = fields[static_cast<std::size_t>(number) - 1];
  field_number = number;
  name = field.name;
  type.assign(1, field.type);
  width = field.width;
  decimals = field.decimals;
  error = Ok;
}

void DbFieldPlace(int handle, int& error, int field_number, int& offset, int& width) {
  const Table* table = FindTable(handle);
  if (table == nullptr) {
    error = InvalidHandle;
    return;
  }
  const std::vector<Field>& fields = table->structure.fields;
  if (field_number < 1 || field_number > static_cast<int>(fields.size())) {
    error = TooManyFields;
    return;
  }
  const Field& field = fields[static_cast<std::size_t>(field_number) - 1];
  offset = field.offset;
  width = field.width;
  error = Ok;
}

void DbClose(int handle, int& error, int /*mode*/) {
  Table* table = FindTable(handle);
  if (table == nullptr) {
    error = InvalidHandle;
    return;
  }
  error = Ok;
  if (table->state == TableState::Open) {
    error = FlushWindow(*table);
    // An append's records are counted only now, once all are written.
    if (error == Ok && table->append.active && table->changed) error = EndAppend(*table);
    if (table->changed) {
      // Date and count: bytes 1 to 7. The count is what the file holds in full.
      Structure& structure = table->structure;
      StampToday(structure);
      std::uint8_t bytes[dbf::HeaderLengthOffset - dbf::DateOffset];
      const int at = dbf::RecordCountOffset - dbf::DateOffset;
      bytes[0] = static_cast<std::uint8_t>(structure.year);
      bytes[1] = static_cast<std::uint8_t>(structure.month);
      bytes[2] = static_cast<std::uint8_t>(structure.day);
      dbf::Put32(&bytes[at], static_cast<std::uint32_t>(table->count_on_disk));
      const int header_error = WriteAt(table->fd, bytes, sizeof bytes, dbf::DateOffset);
      if (error == Ok) error = header_error;
    }
    if (error != Ok && table->append.active) CutBack(*table);
  }
  // No thread outlives the close.
  const int writer_error = EndWrites(*table);
  if (error == Ok) error = writer_error;
  const int close_error = ReleaseFile(*table);
  if (error == Ok) error = close_error;
  *table = Table{};
}

void DbCutBack(int handle, int& error) {
  Table* table = FindTable(handle);
  error = table == nullptr ? InvalidHandle : CutBack(*table);
}

namespace {

int SyncFiles(const Table& table) {
  for (const int fd : {table.fd, table.memo.fd})
    if (fd >= 0 && Calls().fsync(fd) != 0) return ErrorFromErrno(errno);
  return Ok;
}

}  // namespace

void DbSync(int handle, int& error) {
  Table* table = FindTable(handle);
  if (table == nullptr) {
    error = InvalidHandle;
    return;
  }
  error = table->state == TableState::Open ? FlushWindow(*table) : Ok;
  if (error == Ok && table->append.active && table->changed) {
    // The records and memos reach the disk before the count that takes
    // them in, so that no power loss leaves a count without its records.
    error = AppendedMemoHeader(*table);
    if (error == Ok) error = SyncFiles(*table);
    if (error == Ok) error = EndAppend(*table);
    std::uint8_t count[4];
    dbf::Put32(count, static_cast<std::uint32_t>(table->count_on_disk));
    if (error == Ok) error = WriteAt(table->fd, count, sizeof count, dbf::RecordCountOffset);
  } else if (error == Ok && table->memo.fd >= 0 && table->memo.changed) {
    error = WriteMemoHeader(table->memo.fd, table->memo.format, table->memo.next_block);
  }
  if (error == Ok) error = SyncFiles(*table);
}

void DbMemoInfo(int handle, int& error, int& state, std::string& path) {
  const Table* table = FindTable(handle);
  if (table == nullptr) {
    error = InvalidHandle;
    return;
  }
  state = table->memo_state;
  path = table->memo.path;
  error = Ok;
}

const std::string& DbLastReason() { return LastReason(); }

int DbSystemError(int error) { return SystemErrorOf(error); }

void DbCreateFilesAt(std::string_view name, std::string table_file, std::string memo_file) {
  CreatedFiles& created = Created();
  created.name = table_file.empty() ? std::string() : TableFileName(name);
  created.table_file = std::move(table_file);
  created.memo_file = std::move(memo_file);
}

}  // namespace tablelib
