// The command line of both programs: "--" options anywhere before the file
// names, then the words that the program splits like a typed command tail.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fields {

struct CommandLine {
  bool batch = false;
  bool overwrite = false;
  bool deleted_flag = false;
  bool definition = false;
  bool help = false;
  bool version = false;
  // The words that are not options, joined by single blanks, as typed.
  std::string tail;
  // An option not in the allowed list, or empty when all were known.
  std::string unknown_option;
};

// Reads argv[1..argc-1]. allowed lists the options the program takes besides
// --help and --version (for example {"--batch", "--overwrite"}); "--" ends
// the options, so later words starting with "--" are file names.
CommandLine ParseCommandLine(int argc, const char* const* argv,
                             const std::vector<std::string_view>& allowed);

// A number as joined into message texts: a leading blank for the sign (a
// minus when negative), then the digits: 7 -> " 7", -3 -> "-3".
std::string NumberText(long long value);
// A number printed on its own in a console line: NumberText and one blank.
std::string PrintedNumber(long long value);

}  // namespace fields
