// A dBASE III table library. A table is named by a small positive handle;
// every operation returns its error number in the second argument (0 =
// success, numbers in errors.h). Record numbers and counts are 64-bit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/tablelib/errors.h"

namespace tablelib {

constexpr int OpenExisting = 0;   // an existing table, no page buffering
constexpr int CreateReplace = 6;  // a new table, replacing a file of that name, page buffering
constexpr int TableKindDbase2 = 2;
constexpr int TableKindDbase3 = 3;
constexpr int CloseWrite = 1;     // write out what changed and close

// Opens or creates a table. A name whose last path component holds no "."
// gets ".DBF" (".dbf" when that component holds a lower-case letter).
// kind: in 3; out the kind found (2 or 3).
void DbOpen(int& handle, int& error, std::string_view name, int& kind, int mode);
// Appends a field to a table being created (field_number 0).
void DbAddField(int handle, int& error, int field_number, std::string_view name,
                std::string_view type, int width, int decimals);
// Fixes the record length and writes the header; the table is then open for records.
void DbEndStructure(int handle, int& error);
void DbInfo(int handle, int& error, int& kind, int& memo_flag, std::int64_t& record_count,
            int& field_count, int& record_length, std::string& date);
// The field_number-th descriptor (1-based): name without trailing NULs, one
// type letter, width and decimals.
void DbFieldInfo(int handle, int& error, int& field_number, std::string& name,
                 std::string& type, int& width, int& decimals);
// Record 1..count into buffer (record length bytes, deletion flag first).
void DbReadRecord(int handle, int& error, std::int64_t record_number, std::string& buffer);
// Record number 0 appends buffer as a new record; 1..count rewrites that one.
void DbWriteRecord(int handle, int& error, std::int64_t record_number, std::string_view buffer);
// Field number 0 finds the field by name (and sets field_number and
// field_name to the one found); value receives its raw text, as wide as the
// field. A field not found leaves value alone.
void DbGetField(int handle, int& error, int& field_number, std::string& field_name,
                std::string& value, std::string_view buffer);
// Copies value, exactly as wide as the field, into buffer at the field's place.
void DbPutField(int handle, int& error, int field_number, std::string_view field_name,
                std::string_view value, std::string& buffer);
// Writes out what changed (header count and date, end-of-file byte) and
// closes; the handle is free again.
void DbClose(int handle, int& error, int mode);

}  // namespace tablelib
