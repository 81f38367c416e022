// The table library's error numbers. Small numbers are the operating
// system's (errno values 2, 3, 4, 5, ... passed through unchanged).
#pragma once

namespace tablelib {

constexpr int Ok = 0;
constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int TooManyFiles = 4;
constexpr int AccessDenied = 5;
constexpr int FileExistsError = 80;
constexpr int PageTooLarge = 100;
constexpr int PoolExhausted = 101;
constexpr int InvalidFileName = 102;
constexpr int InvalidFieldType = 103;
constexpr int InvalidHandle = 104;
constexpr int WrongState = 105;
constexpr int InvalidFieldName = 106;
constexpr int NoFields = 107;
constexpr int DuplicateFieldName = 109;
constexpr int InvalidFieldWidth = 110;
constexpr int InvalidDecimals = 111;
constexpr int RecordTooLong = 112;
constexpr int InvalidRecordNumber = 113;
constexpr int BufferLengthMismatch = 114;
constexpr int NotDbaseFile = 115;
constexpr int TooManyFields = 116;
constexpr int InvalidOpenMode = 117;
constexpr int PageAddressError = 118;
constexpr int FieldNotFound = 119;
constexpr int OutOfMemory = 127;

}  // namespace tablelib
