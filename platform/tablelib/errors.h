// The table library's error numbers. Small numbers are the operating
// system's (errno values 2, 3, 4, 5, ... passed through unchanged).
#pragma once

#include <string_view>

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

// What one of the library's own error numbers means, in words a message
// adds after the number; "" for any other (an errno value passed through
// says its cause only with it).
constexpr std::string_view ErrorMeaning(int code) {
  switch (code) {
    case FileNotFound:
      return "no such file";
    case PathNotFound:
      return "a directory on the path is missing";
    case TooManyFiles:
      return "too many files open";
    case AccessDenied:
      return "access denied";
    case FileExistsError:
      return "the file exists";
    case PageTooLarge:
      return "DBPOOL is too small for a page of this table";
    case PoolExhausted:
      return "the buffer pool is used up";
    case InvalidFileName:
      return "the table name is not a usable file name";
    case InvalidFieldType:
      return "a field type other than C, N, L, D or M";
    case InvalidHandle:
      return "no table is open under this handle";
    case WrongState:
      return "the table is not in the state this step needs";
    case InvalidFieldName:
      return "a field name that is not 1-10 characters of A-Z, 0-9 and _";
    case NoFields:
      return "a table without fields";
    case DuplicateFieldName:
      return "two fields of one name";
    case InvalidFieldWidth:
      return "a field width outside its type's rule";
    case InvalidDecimals:
      return "more decimals than an N field's width allows";
    case RecordTooLong:
      return "a record longer than 65535 bytes";
    case InvalidRecordNumber:
      return "a record number outside the table";
    case BufferLengthMismatch:
      return "a record of another length than the table's";
    case NotDbaseFile:
      return "not a dBASE table, or a damaged header";
    case TooManyFields:
      return "more fields than a table may hold";
    case InvalidOpenMode:
      return "an unknown open mode";
    case PageAddressError:
      return "the table's records end before its header says";
    case FieldNotFound:
      return "no field of that name";
    case OutOfMemory:
      return "out of memory";
    default:
      return "";
  }
}

}  // namespace tablelib
