#include "fields/command_line.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace fields {
namespace {

constexpr std::string_view ValueOptions[] = {"--max-fields", "--delimiter", "--encoding",
                                             "--output-dir", "--jobs",      "--date-order",
                                             "--columns",    "--kind"};

bool TakesValue(std::string_view name) {
  return std::find(std::begin(ValueOptions), std::end(ValueOptions), name) !=
         std::end(ValueOptions);
}

// Stores value in line, or says in line.bad_value why it cannot be used.
void SetValue(CommandLine& line, std::string_view name, std::string_view value, int most_fields) {
  std::string refused;
  if (name == "--max-fields") {
    int number = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || end != value.data() + value.size() || number < 1 ||
        number > most_fields) {
      refused = "a whole number from 1 to " + std::to_string(most_fields);
    } else {
      line.max_fields = number;
    }
  } else if (name == "--delimiter") {
    // Blanks are skipped around items and quotation marks and line ends
    // have their own meaning, so none of them can separate items.
    line.delimiter_given = true;
    if (value == "tab") {
      line.delimiter = '\t';
    } else if (value.size() == 1 && value[0] != '"' && value[0] != ' ' && value[0] != '\r' &&
               value[0] != '\n' && value[0] != '\0' && value[0] != 26) {
      line.delimiter = value[0];
    } else {
      refused = "one character other than a blank, a quotation mark or a line end (or \"tab\")";
    }
  } else if (name == "--date-order") {
    std::string order;
    for (char c : value) order += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (order == "DMY" || order == "MDY" || order == "YMD") {
      line.date_order = order;
    } else {
      refused = "DMY (day first), MDY (month first) or YMD";
    }
  } else if (name == "--columns") {
    if (value.find_first_not_of(", ") == std::string_view::npos) {
      refused = "the names or numbers of the columns to store, separated by commas";
    } else {
      line.columns = value;
    }
  } else if (name == "--kind") {
    if (value == "dbase3" || value == "dbase4" || value == "foxpro" || value == "vfp") {
      line.kind = value;
    } else {
      refused = "one of dbase3, dbase4, foxpro and vfp";
    }
  } else if (name == "--encoding") {
    if (value.empty()) {
      refused = "the name of a code page, such as cp1252 or utf-8";
    } else {
      line.encoding = value;
    }
  } else if (name == "--output-dir") {
    if (value.empty()) {
      refused = "the directory the new files go to";
    } else {
      line.output_dir = value;
    }
  } else if (name == "--jobs") {
    int number = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || end != value.data() + value.size() || number < 1 ||
        number > MaxJobs) {
      refused = "a whole number from 1 to " + std::to_string(MaxJobs);
    } else {
      line.jobs = number;
    }
  }
  if (!refused.empty() && line.bad_value.empty()) {
    line.bad_value =
        std::string(name) + " needs " + refused + ", not \"" + std::string(value) + "\"";
  }
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv,
                             const std::vector<std::string_view>& allowed, int most_fields) {
  CommandLine line;
  most_fields = std::clamp(most_fields, 1, MaxFieldsLimit);
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view word = argv[i];
    // -h is --help, as in most programs; no file is called that by intent.
    if (!options_ended && word == "-h") word = "--help";
    if (!options_ended && word.starts_with("--")) {
      std::string_view value;
      bool has_value = false;
      if (auto equals = word.find('='); equals != std::string_view::npos) {
        value = word.substr(equals + 1);
        word = word.substr(0, equals);
        has_value = true;
      }
      if (word == "--") {
        options_ended = true;
      } else if (word == "--help") {
        line.help = true;
      } else if (word == "--version") {
        line.version = true;
      } else if (std::find(allowed.begin(), allowed.end(), word) == allowed.end()) {
        if (line.unknown_option.empty()) line.unknown_option = word;
      } else if (has_value && !TakesValue(word)) {
        if (line.bad_value.empty()) line.bad_value = std::string(word) + " takes no value";
      } else if (word == "--batch") {
        line.batch = true;
      } else if (word == "--overwrite") {
        line.overwrite = true;
      } else if (word == "--deleted-flag") {
        line.deleted_flag = true;
      } else if (word == "--definition") {
        line.definition = true;
      } else if (word == "--header") {
        line.header = true;
      } else if (word == "--lines") {
        line.lines = true;
      } else if (word == "--typed") {
        line.typed = true;
      } else if (word == "--make-definition") {
        line.make_definition = true;
      } else if (word == "--sync") {
        line.sync = true;
      } else if (word == "--strict") {
        line.strict = true;
      } else if (word == "--recover") {
        line.recover = true;
      } else if (word == "--progress") {
        line.progress = true;
      } else if (word == "--quiet") {
        line.quiet = true;
      } else if (word == "--append") {
        line.append = true;
      } else if (word == "--skip-deleted") {
        line.skip_deleted = true;
      } else if (word == "--bom") {
        line.bom = true;
      } else if (word == "--decimal-comma") {
        line.decimal_comma = true;
      } else if (TakesValue(word)) {
        if (!has_value && i + 1 < argc) {
          value = argv[++i];
          has_value = true;
        }
        if (has_value) {
          SetValue(line, word, value, most_fields);
        } else if (line.bad_value.empty()) {
          line.bad_value = std::string(word) + " needs a value";
        }
      }
      continue;
    }
    line.names.emplace_back(word);
  }
  return line;
}

const std::string& CommandLine::Name(std::size_t position) const {
  static const std::string None;
  return position < names.size() ? names[position] : None;
}

std::string ProgressOptionsRefusal(const CommandLine& line) {
  if (line.progress && line.quiet) return "--progress and --quiet cannot be used together.";
  // On the screen the progress is row 23's.
  if (line.progress && !line.batch) return "--progress needs --batch.";
  if (line.quiet && !line.batch) return "--quiet needs --batch.";
  return "";
}

int PrintOnStandardOutput(std::string_view program, std::string_view text) {
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  if (written && std::fflush(stdout) == 0) return 0;
  const int error = errno != 0 ? errno : EIO;
  std::fprintf(stderr, "%.*s: standard output could not be written: %s\n",
               static_cast<int>(program.size()), program.data(), std::strerror(error));
  return 1;
}

std::string NumberText(long long value) {
  std::string text = value < 0 ? "" : " ";
  text += std::to_string(value);
  return text;
}

std::string PrintedNumber(long long value) { return NumberText(value) + " "; }

}  // namespace fields
