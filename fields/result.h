// How a conversion ended, as both programs report it, and the one function
// that words it. The table library keeps its error numbers; above it, every
// outcome is a Result.
#pragma once

#include <string>
#include <string_view>

namespace fields {

enum class ResultKind {
  Done,
  LibraryError,  // code: the table library's error number
  SystemError,   // code: the errno number of a file the program reads or writes itself
  FieldAtFault,  // code: the FieldTable position of the field the library refused
  Cancelled,     // Esc, or an interrupt: not a failure to report
  Strict,        // code: the warnings of a run that --strict makes a failure
};

// How often something happened in a run (a value refused, a short line, a
// damaged memo), and the first record (1-based) it happened in.
struct Occurrences {
  long long count = 0;
  long long first_record = 0;
  void Note(long long record) {
    if (count++ == 0) first_record = record;
  }
};

struct Result {
  ResultKind kind = ResultKind::Done;
  int code = 0;
  // LibraryError: the errno value behind code when a system call failed, 0
  // when the number is the library's own. The library's numbers 2 to 5 and
  // the errno values it passes through overlap (EIO is 5, as is access
  // denied), so the number alone never names the cause.
  int system_error = 0;
  std::string detail;  // what broke, in words; empty when there is nothing to add

  bool Failed() const { return kind != ResultKind::Done && kind != ResultKind::Cancelled; }
};

// detail: the system's text for system_error when it is given, else the
// number's meaning (tablelib::ErrorMeaning).
Result LibraryError(int code, int system_error = 0);
// detail: the system's text for the errno number.
Result SystemError(int errno_number);
Result FieldAtFault(int position, std::string detail);
Result Cancelled();
// A run that would have succeeded with warnings (count of them), failed by
// --strict.
Result StrictFailure(int warnings);

// How a program words its errors.
struct ErrorWording {
  // Around an error number: "Error #: " and " occurred.  Check you manual for
  // details." in LOADTAB, "Error" and " occurred." in DUMPTAB.
  std::string_view number_before;
  std::string_view number_after;
  // A SystemError is "I can't read " this name, when it is given; else it is
  // worded as a number.
  std::string_view unreadable_file;
};

// The message for the user: the program's own sentence for the kind, then,
// with_detail, two blanks and the detail in parentheses. Empty for Done and
// Cancelled. A field at fault reads "Error in field:  3.  Is the name valid?
// Allowed are:  A-Z, 0-9 and _."; with_detail the detail comes first and the
// question only when the name is at fault: "Error in field:  3: N width 24
// is above 19.".
std::string Wording(const Result& result, const ErrorWording& wording, bool with_detail);

}  // namespace fields
