#include "fields/command_line.h"

#include <algorithm>

namespace fields {

CommandLine ParseCommandLine(int argc, const char* const* argv,
                             const std::vector<std::string_view>& allowed) {
  CommandLine line;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view word = argv[i];
    if (!options_ended && word.starts_with("--")) {
      if (word == "--") {
        options_ended = true;
      } else if (word == "--help") {
        line.help = true;
      } else if (word == "--version") {
        line.version = true;
      } else if (std::find(allowed.begin(), allowed.end(), word) == allowed.end()) {
        if (line.unknown_option.empty()) line.unknown_option = word;
      } else if (word == "--batch") {
        line.batch = true;
      } else if (word == "--overwrite") {
        line.overwrite = true;
      } else if (word == "--deleted-flag") {
        line.deleted_flag = true;
      } else if (word == "--definition") {
        line.definition = true;
      }
      continue;
    }
    if (!line.tail.empty()) line.tail += ' ';
    line.tail += word;
  }
  return line;
}

std::string NumberText(long long value) {
  std::string text = value < 0 ? "" : " ";
  text += std::to_string(value);
  return text;
}

std::string PrintedNumber(long long value) { return NumberText(value) + " "; }

}  // namespace fields
