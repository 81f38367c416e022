// A dBASE III table library. A table is named by a small positive handle;
// every operation returns its error number in the second argument (0 =
// success, numbers in errors.h). Record numbers and counts are 64-bit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/tablelib/errors.h"

namespace tablelib {

constexpr int OpenExisting = 0;   // an existing table, buffered like a new one
constexpr int CreateReplace = 6;  // a new table, replacing a file of that name, page buffering
constexpr int TableKindDbase2 = 2;
constexpr int TableKindDbase3 = 3;
constexpr int CloseWrite = 1;     // write out what changed and close

// Opens or creates a table. A name whose last path component holds no "."
// gets ".DBF" (".dbf" when that component holds a lower-case letter).
// kind: in 3; out the kind found (2 or 3).
// Mode 0 opens for reading and writing, or for reading alone where writing
// is not permitted (a write then gives 5); dBASE II tables are read only.
// Mode 6 replaces an existing file only once DbEndStructure succeeds; a
// table closed before that leaves the old file as it was.
// Settings: DBFILES (6 to 255 handles; 5 of them are the standard devices')
// sets how many tables may be open, DBPOOL (KB, at least 8, default 64)
// each table's page buffer; both are read whenever no table is open.
void DbOpen(int& handle, int& error, std::string_view name, int& kind, int mode);
// Appends a field to a table being created (field_number 0).
void DbAddField(int handle, int& error, int field_number, std::string_view name,
                std::string_view type, int width, int decimals);
// Fixes the record length and writes the header; the table is then open for records.
void DbEndStructure(int handle, int& error);
// memo_flag -1 when the version byte marks memo fields, else 0; date is the
// header's date of the last update as MM/DD/YY.
void DbInfo(int handle, int& error, int& kind, int& memo_flag, std::int64_t& record_count,
            int& field_count, int& record_length, std::string& date);
// The field_number-th descriptor (1-based): name without trailing NULs, one
// type letter, width and decimals.
void DbFieldInfo(int handle, int& error, int& field_number, std::string& name,
                 std::string& type, int& width, int& decimals);
// Where the field_number-th field (1-based) stands in a record: its first
// byte (the deletion flag is byte 0) and its width.
void DbFieldPlace(int handle, int& error, int field_number, int& offset, int& width);
// Record 1..count into buffer (record length bytes, deletion flag first).
// The count is the header's; a record it counts that the file does not hold
// in full gives 118.
void DbReadRecord(int handle, int& error, std::int64_t record_number, std::string& buffer);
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
// Writes out what changed (header count and date, end-of-file byte) and
// closes; the handle is free again, also when a write failed. Every close
// mode does the same; a table that was not changed is not written.
void DbClose(int handle, int& error, int mode);

}  // namespace tablelib
