// A dBASE table library: it writes dBASE III, dBASE IV, FoxPro 2 and
// Visual FoxPro tables and reads every table of the dBASE family (dBASE
// II, III, IV and 7, FoxBASE, FoxPro, Visual FoxPro) with its memo file. A table is named by a
// small positive handle; every operation returns its error number in the second argument (0 =
// success, numbers in errors.h). Record numbers and counts are 64-bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tablelib/errors.h"

namespace tablelib {

constexpr int OpenExisting = 0;             // an existing table, buffered like a new one
constexpr int CreateReplacingExisting = 6;  // a new table, replacing a file of that name
constexpr int OpenForAppend = 2;            // an existing table, for records behind its own
constexpr int TableKindDbase2 = 2;
constexpr int TableKindDbase3 = 3;          // 0x03, 0x83
constexpr int TableKindDbase4 = 4;          // 0x04, 0x8B, 0x7B; SQL tables 0x43, 0x63, 0xCB
constexpr int TableKindDbase7 = 7;          // 0x04, 0x8C with 48-byte field descriptors
constexpr int TableKindFoxBase = 11;        // 0xFB
constexpr int TableKindFoxPro = 12;         // 0xF5, memos in .fpt
constexpr int TableKindVisualFoxPro = 13;   // 0x30, 0x31, 0x32
constexpr int CloseWrite = 1;               // write out what changed and close
constexpr int MemoNone = 0;                 // DbMemoInfo: the table has no memo fields,
constexpr int MemoFound = 1;                // its memo file is open,
constexpr int MemoMissing = 2;              // or it was not found: memo values are the references
// The most fields DbAddField takes for one table; the next one gives 116.
// The header of so many fields still fits its 16-bit length.
constexpr int MaxCreatedFields = 1024;
// The most fields dBASE III itself opens: a wider table is read by GIS
// tools and the other readers, not by dBASE III.
constexpr int Dbase3Fields = 128;

// Opens or creates a table. A name whose last path component holds no "."
// gets ".DBF" (".dbf" when that component holds a lower-case letter).
// kind: in 3; out the kind found (a TableKind above).
// Mode 0 opens for reading and writing, or for reading alone where writing
// is not permitted (a write then gives 5); tables of versions this library
// does not write (IsWrittenVersion) are read only. Mode 6 creates a table
// of kind TableKindDbase3, TableKindDbase4 (version 0x03, 0x8B with memo
// fields, memos in a dBASE IV .dbt), TableKindFoxPro (0xF5, memos in a .fpt
// of 64-byte blocks) or TableKindVisualFoxPro (0x30, by the published
// layout 0x32 with V, Q or W fields; memos in a .fpt, _NullFlags for
// nullable and V and Q fields, the 263-byte container link empty); any
// other kind gives 103. The memo file of a table with memo fields is
// looked for beside it (DbMemoInfo); one that is there but does not open
// fails the open with its error. A header that is refused gives 115,
// and DbLastReason says which byte breaks which rule.
// Mode 2 opens as mode 0 a dBASE III table for appending records in place
// and notes how it ends, so that DbCutBack can put it back; the records
// written are counted only by the close (or DbSync), and until then the
// file reads as the old table, end mark and count. It gives 5 when
// the table or its memo file cannot be written, 105 for another kind, 2 for
// memo fields without their memo file, 118 for a file that holds fewer
// records than its header counts.
// Mode 6 replaces an existing file only once DbEndStructure succeeds; a
// table closed before that leaves the old file as it was. A table with
// memo fields gets a new memo file of its kind beside it in the same way
// (its base name with MemoExtension(kind), in upper case when the name's
// last component holds no lower-case letter). A name given to DbCreateFilesAt is written instead
// into the files named there, and nothing is renamed.
// Settings: DBFILES (6 to 255 handles; 5 of them are the standard devices')
// sets how many tables may be open, DBPOOL (KB, at least 8, default 64)
// each table's page buffer; both are read whenever no table is open.
void DbOpen(int& handle, int& error, std::string_view name, int& kind, int mode);
// Whether mode 2 appends to a table of kind: a kind the library writes
// records for (DbWriteRecord), with its header and memo form. Mode 2 takes
// only the versions of it that IsWrittenVersion names.
bool AppendsTo(int kind);
// The files in which a table of this name is created, in place of the
// table file and its memo file: temporaries that the caller staged
// (platform/staging) and renames once the table is complete. Mode 6 on name writes table_file, and
// memo_file for a table with M fields; mode 0 on name opens them, until the next call. An empty
// table_file ends it.
void DbCreateFilesAt(std::string_view name, std::string table_file, std::string memo_file);
// Appends a field to a table being created (field_number 0), of a type of
// the table's kind (CheckNewField of field_rules.h).
void DbAddField(int handle, int& error, int field_number, std::string_view name,
                std::string_view type, int width, int decimals);
// Makes the last field added nullable: Visual FoxPro alone (103 for
// another kind, 105 once the structure is ended or with no field).
void DbSetNullable(int handle, int& error);
// The memo file's extension of a table of kind: "fpt" for FoxPro and
// Visual FoxPro, else "dbt".
const char* MemoExtension(int kind);
// Whether the library writes to a table of this version byte: 0x03, 0x83,
// 0x8B, 0xF5, 0x30 and 0x32.
bool IsWrittenVersion(int version);
// Sets header byte 29, the language driver that names the code page of the
// table's text, of a table being created; a table stays unmarked (0)
// without this call. WrongState once the structure is ended.
void DbSetLanguageDriver(int handle, int& error, int mark);
// The version byte of a table, as found or written (dBASE II: 2).
void DbVersion(int handle, int& error, int& version);
// Header byte 29 of a table: the language driver as found or set; 0 for a
// dBASE II table, whose header has none.
void DbLanguageDriver(int handle, int& error, int& mark);
// Fixes the record length and writes the header; the table is then open for records.
void DbEndStructure(int handle, int& error);
// memo_flag -1 when the version byte (or Visual FoxPro's flags) marks memo
// fields, else 0; date is the header's date of the last update as MM/DD/YY.
// The field count leaves out Visual FoxPro's hidden _NullFlags field; the
// record length is the header's, also where it exceeds the fields.
void DbInfo(int handle, int& error, int& kind, int& memo_flag, std::int64_t& record_count,
            int& field_count, int& record_length, std::string& date);
// The field_number-th descriptor (1-based): name without trailing NULs, one
// type letter, width and decimals.
void DbFieldInfo(int handle, int& error, int& field_number, std::string& name, std::string& type,
                 int& width, int& decimals);
// Where the field_number-th field (1-based) stands in a record: its first
// byte (the deletion flag is byte 0) and its width.
void DbFieldPlace(int handle, int& error, int field_number, int& offset, int& width);
// Visual FoxPro's _NullFlags bits of the field_number-th field: the record
// byte (-1: none) and bit mask of the bit that marks the value NULL, and of
// the bit that says a V or Q value is shorter than its field (its length in
// the field's last byte). Both -1 for a field without them.
void DbFieldNullBits(int handle, int& error, int field_number, int& null_byte, int& null_mask,
                     int& length_byte, int& length_mask);
// Record 1..count into buffer (record length bytes, deletion flag first).
// The count is the header's; a record it counts that the file does not hold
// in full gives 118.
void DbReadRecord(int handle, int& error, std::int64_t record_number, std::string& buffer);
// The whole records the file holds behind the header, whatever the header
// counts (the end-of-file mark behind records of one byte is not one), but
// none behind the counted ones when an end-of-file mark stands in the place
// of the first of them.
void DbFileRecords(int handle, int& error, std::int64_t& count);
// From now on records 1 to the file's whole records (count, as
// DbFileRecords gives it) are served, where the header counts more or
// fewer: a table whose count was not brought up to date is read whole. The
// header is not changed. 105 once the table has been written to.
void DbServeFileRecords(int handle, int& error, std::int64_t& count);
// Record number 0 appends buffer as a new record; 1..count rewrites that one.
// Records are buffered; the header count on disk follows every buffer
// written, so it never counts a record that is not wholly in the file. A
// failed write gives its errno number here or at DbClose.
void DbWriteRecord(int handle, int& error, std::int64_t record_number, std::string_view buffer);
// Field number 0 finds the field by name (and sets field_number and
// field_name to the one found); value receives its raw text, as wide as the
// field. A field not found leaves value alone. Names compare without case,
// blanks and NULs trimmed at both ends; a name the table does not hold gives
// 119, or 106 when it breaks the naming rules.
void DbGetField(int handle, int& error, int& field_number, std::string& field_name,
                std::string& value, std::string_view buffer);
// Copies value, exactly as wide as the field, into buffer at the field's place.
void DbPutField(int handle, int& error, int field_number, std::string_view field_name,
                std::string_view value, std::string& buffer);
// Records without a call per value: a loop of records works out its
// fields' places once (DbPlanFields), builds each new record in the page
// buffer (DbBuildRecord, DbAppendBuilt) and reads records where they lie
// (DbViewRecord, DbViewRecords). The tables written are the same bytes as with
// DbPutField and DbWriteRecord, flushed and counted the same way.
struct FieldPlace {
  int field_number = 0;  // 1-based, as DbFieldInfo numbers them
  int offset = 0;        // its first byte in a record (the deletion flag is byte 0)
  int width = 0;
};
// The places of the fields named by names, each looked up as DbPutField
// looks up a name (field number 0): plan[i] for names[i]. Errors: 104, 105
// (no open table), 119 and 106 as DbPutField's; plan then holds the places
// of the names before the one refused, so plan.size() is its index.
void DbPlanFields(int handle, int& error, std::span<const std::string_view> names,
                  std::vector<FieldPlace>& plan);
// The next record to append, in the page buffer: record gets its record
// length bytes, all blanks (the deletion flag too; in Visual FoxPro the
// binary fields and _NullFlags zeros, V and Q fields of length 0), to be
// filled in place;
// DbAppendBuilt appends them as DbWriteRecord(handle, error, 0, ...) would.
// The RecordViewSlack bytes after record may be written while it is built
// (a wide store that runs past the last field): they are no part of it.
// Any other record call on the table (DbReadRecord, DbViewRecord(s),
// DbWriteRecord, DbBuildRecord, DbClose) drops the record, and record is
// not to be used after it. Errors as DbWriteRecord's for record number 0
// (104, 105, 5, 113); a full page buffer is written out here first, so the
// error of that write comes here. Once the table holds 4 MiB of records, a
// full page buffer is handed instead to a writer thread of the table's own,
// which writes the buffers in turn just so; the error of such a write comes
// at a later DbBuildRecord, at the next call that needs the file, or at
// DbClose, and nothing is written after it.
void DbBuildRecord(int handle, int& error, std::span<char>& record);
// Appends the record DbBuildRecord gave (a record the page buffer holds
// until it is full or the table is closed, as DbWriteRecord's); 104 for a
// handle of no table, 105 when no record waits.
void DbAppendBuilt(int handle, int& error);
// Readable bytes after a viewed record, for readers that look a few bytes
// ahead; they are no part of the record.
constexpr std::size_t RecordViewSlack = 64;
// Record record_number as DbReadRecord gives it, without the copy: record
// views the page buffer until the next record call on the table (as listed
// at DbBuildRecord, and DbAppendBuilt), with RecordViewSlack bytes after it
// that may be read. Errors as DbReadRecord's.
void DbViewRecord(int handle, int& error, std::int64_t record_number, std::string_view& record);
// Records first on as the page buffer holds them in a row, for a loop that
// reads in order without a call per record: records views count records
// (at least one) of the record length each, first's bytes first, valid as
// DbViewRecord's view. Errors as DbReadRecord's for first.
void DbViewRecords(int handle, int& error, std::int64_t first, std::string_view& records,
                   std::int64_t& count);

// Writes out what changed (header count and date, end-of-file byte) and
// closes; the handle is free again, also when a write failed. Every close
// mode does the same; a table that was not changed is not written. A table
// opened in mode 2 whose last writes fail is put back as DbCutBack does.
void DbClose(int handle, int& error, int mode);

// Puts a table opened in mode 2 back as the open found it, the header's
// count first (then the bytes behind the old records, and the file cut to
// its old length; the same for the memo file): the records and memos
// written since are dropped, and the close that follows writes nothing.
// Up to 64 KiB behind the old records (the end-of-file mark) are kept as
// they were; a longer rest is cut there. 105 for a table not opened in
// mode 2, or the error of a write.
void DbCutBack(int handle, int& error);

// Writes out the records still buffered, with their count (the records of
// an append are counted here, as at the close, once they and their memos
// are on the disk), and flushes the table file and its memo file to the
// disk (fsync). The table stays open.
void DbSync(int handle, int& error);

// The text of field field_number (1-based, as DbFieldInfo numbers them) of
// the record in buffer (as DbReadRecord gives it):
//   C N F L D   the bytes as stored, as wide as the field (as DbGetField)
//   M           the memo's text as stored in the memo file, whole (a memo
//               without its end mark up to 64 MiB; DbStartMemoText reads
//               any size); a blank or zero reference gives ""
//   G P W, B of dBASE IV and 7, Q
//               the bytes (of the memo; of Q, and of G P W B wider or
//               narrower than a memo reference, in the record) in upper-case
//               hexadecimal, two digits a byte, nothing between them
//   I +         the integer in decimal ("-42"): little-endian (an I of
//               dBASE III 1, 2, 3, 4 or 8 bytes, as Harbour writes it), in
//               dBASE 7 big-endian with the sign bit inverted
//   ^           the 64-bit little-endian integer in decimal
//   B of Visual FoxPro, O
//               the double in the shortest decimal form that reads back
//               to it ("12.5", "-3", "1e+300"): little-endian, in dBASE 7
//               big-endian with the sign bit set for a positive value and
//               every bit inverted for a negative one (zero bytes: "")
//   Y           the currency with four decimals ("-3.2500")
//   T @         "YYYY-MM-DD hh:mm:ss" (to the nearest second); "" when blank
//               or day 0. T and @ outside dBASE 7: the Julian day and the
//               milliseconds of the day, 32 bits each, little-endian; @ of
//               dBASE 7: a big-endian double counting milliseconds with
//               0001-01-01 00:00:00 at 86,400,000 (zero bytes: "")
//   V           the value to its stored length
//   any other letter: the bytes as stored
// A value that Visual FoxPro's _NullFlags marks NULL gives "". When the
// memo file is missing a memo field gives its stored reference (the ten
// characters as stored; Visual FoxPro's 4 bytes as a decimal block number)
// with error 0, and DbMemoInfo says so. A memo that is not inside the memo
// file gives 118, the stored reference as text, and words in DbLastReason.
// No allocation once text has room for the value.
void DbFieldText(int handle, int& error, int field_number, std::string_view buffer,
                 std::string& text);

// Whether the library reads type by a layout of its own in a table of kind
// (DbFieldText): C N F L D M B G P W I O + @ Y T V Q ^, and _NullFlags' 0 in
// Visual FoxPro. A field of any other letter gives its bytes as stored.
bool IsKnownFieldType(int kind, char type);

// Whether the table has memo fields and its memo file: state MemoNone,
// MemoFound or MemoMissing (told once here, whatever the number of values);
// path the memo file found, or the name looked for first.
void DbMemoInfo(int handle, int& error, int& state, std::string& path);

// Stores text as a memo of memo field field_number (0: by field_name, as
// in DbPutField; M, and G and W of FoxPro and Visual FoxPro) of a table
// open for writing, and puts its block number into buffer at the field's
// place: ten digits right-aligned, in Visual FoxPro 4 bytes little-endian;
// an empty text leaves the field blank (Visual FoxPro: zeros). The memo is
// written to the memo file at once, before the record that refers to it.
// 103 for a field that is no memo field, 2 when the table has no memo file.
void DbPutMemo(int handle, int& error, int field_number, std::string_view field_name,
               std::string_view text, std::string& buffer);

// DbPutMemo in pieces, for a text of any size held nowhere whole:
// DbBeginMemo names the field (as DbPutMemo, with its errors), each
// DbAppendMemo writes a piece to the memo file at once behind those before
// it, and DbEndMemo ends the memo and puts its block number into buffer at
// the field's place (blanks when no byte was appended). A memo begun again
// before its end is dropped; DbAppendMemo and DbEndMemo without one give 105.
void DbBeginMemo(int handle, int& error, int field_number, std::string_view field_name,
                 const std::string& buffer);
void DbAppendMemo(int handle, int& error, std::string_view piece);
void DbEndMemo(int handle, int& error, std::string& buffer);

// The text of memo field field_number (as DbFieldText gives it: M as
// stored, binary memos in hexadecimal) of the record in buffer in pieces,
// for a memo of any size: DbStartMemoText finds it, with DbFieldText's
// errors and stored reference in text where it cannot (its first piece
// otherwise), and each DbNextMemoText gives the next piece of at most
// MemoPiece bytes; done says that none follows. A field of any other type
// gives its whole text at once, done.
constexpr std::size_t MemoPiece = std::size_t{1} << 20;
void DbStartMemoText(int handle, int& error, int field_number, std::string_view buffer,
                     std::string& text, bool& done);
void DbNextMemoText(int handle, int& error, std::string& text, bool& done);

// The words of the last refusal that has them (a header refused with 115,
// a memo with 118): which byte breaks which rule. DbOpen clears them.
const std::string& DbLastReason();

// The errno value behind error, a number that a call has just returned: the
// system's cause when the number came from a failed system call (5 from EIO
// or from EACCES, 28 from ENOSPC), 0 when it is the library's own. DbOpen
// forgets the causes of earlier calls.
int DbSystemError(int error);

}  // namespace tablelib
