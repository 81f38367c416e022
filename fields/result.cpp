#include "fields/result.h"

#include <cstring>

#include "fields/command_line.h"
#include "platform/tablelib/errors.h"

namespace fields {

namespace {
constexpr std::string_view NameHint = "Is the name valid?  Allowed are:  A-Z, 0-9 and _.";
}  // namespace

Result LibraryError(int code, int system_error) {
  return {
      ResultKind::LibraryError, code, system_error,
      system_error != 0 ? std::strerror(system_error) : std::string(tablelib::ErrorMeaning(code))};
}

Result SystemError(int errno_number) {
  return {ResultKind::SystemError, errno_number, 0, std::strerror(errno_number)};
}

Result FieldAtFault(int position, std::string detail) {
  return {ResultKind::FieldAtFault, position, 0, std::move(detail)};
}

Result Cancelled() { return {ResultKind::Cancelled, 0, 0, ""}; }

Result StrictFailure(int warnings) { return {ResultKind::Strict, warnings, 0, ""}; }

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
      // With the detail the real reason comes first; the question about the
      // name follows only when the name is at fault.
      if (with_detail && !result.detail.empty()) {
        text = "Error in field: " + NumberText(result.code) + ": " + result.detail + ".";
        if (result.detail.find("name") != std::string::npos) text += "  " + std::string(NameHint);
        return text;
      }
      text = "Error in field: " + NumberText(result.code) + ".  " + std::string(NameHint);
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
