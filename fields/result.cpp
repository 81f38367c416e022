#include "fields/result.h"

#include <cstring>

#include "fields/command_line.h"

namespace fields {

Result LibraryError(int code, int system_error) {
  return {ResultKind::LibraryError, code, system_error,
          system_error != 0 ? std::strerror(system_error) : LibraryErrorMeaning(code)};
}

Result SystemError(int errno_number) {
  return {ResultKind::SystemError, errno_number, 0, std::strerror(errno_number)};
}

Result FieldAtFault(int position, std::string detail) {
  return {ResultKind::FieldAtFault, position, 0, std::move(detail)};
}

Result Cancelled() { return {ResultKind::Cancelled, 0, 0, ""}; }

Result StrictFailure(int warnings) { return {ResultKind::Strict, warnings, 0, ""}; }

std::string LibraryErrorMeaning(int code) {
  switch (code) {
    case 2:
      return "no such file";
    case 3:
      return "a directory on the path is missing";
    case 4:
      return "too many files open";
    case 5:
      return "access denied";
    case 80:
      return "the file exists";
    case 100:
      return "DBPOOL is too small for a page of this table";
    case 101:
      return "the buffer pool is used up";
    case 102:
      return "the table name is not a usable file name";
    case 103:
      return "a field type other than C, N, L, D or M";
    case 104:
      return "no table is open under this handle";
    case 105:
      return "the table is not in the state this step needs";
    case 106:
      return "a field name that is not 1-10 characters of A-Z, 0-9 and _";
    case 107:
      return "a table without fields";
    case 109:
      return "two fields of one name";
    case 110:
      return "a field width outside its type's rule";
    case 111:
      return "more decimals than an N field's width allows";
    case 112:
      return "a record longer than 65535 bytes";
    case 113:
      return "a record number outside the table";
    case 114:
      return "a record of another length than the table's";
    case 115:
      return "not a dBASE table, or a damaged header";
    case 116:
      return "more fields than a table may hold";
    case 117:
      return "an unknown open mode";
    case 118:
      return "the table's records end before its header says";
    case 119:
      return "no field of that name";
    case 127:
      return "out of memory";
    default:
      return "";
  }
}

std::string Wording(const Result& result, const ErrorWording& wording, bool with_detail) {
  std::string text;
  bool detail_said = false;
  switch (result.kind) {
    case ResultKind::Done:
    case ResultKind::Cancelled:
      return "";
    case ResultKind::Strict:
      text = "Failed by --strict: the run gave " + std::to_string(result.code) +
             (result.code == 1 ? " warning" : " warnings") +
             " (run without --strict to accept them).";
      break;
    case ResultKind::FieldAtFault:
      text = "Error in field: " + NumberText(result.code) +
             ".  Is the name valid?  Allowed are:  A-Z, 0-9 and _.";
      break;
    case ResultKind::SystemError:
      if (!wording.unreadable_file.empty()) {
        text = "I can't read " + std::string(wording.unreadable_file) + ".  " + result.detail + ".";
        detail_said = true;
        break;
      }
      [[fallthrough]];
    case ResultKind::LibraryError:
      text = std::string(wording.number_before) + NumberText(result.code) +
             std::string(wording.number_after);
      break;
  }
  if (with_detail && !detail_said && !result.detail.empty()) text += "  (" + result.detail + ")";
  return text;
}

}  // namespace fields
