// The command line of both programs: "--" options anywhere before the file
// names, and each other word one file name, blanks and all (the shell has
// split the words already).
#pragma once

#include <cstddef>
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
  bool header = false;           // --header: a first line of column names
  bool lines = false;            // --lines: one record per line
  bool typed = false;            // --typed: values converted by field type
  bool make_definition = false;  // --make-definition: infer a definition file
  bool sync = false;             // --sync: new files flushed to disk before they replace old ones
  bool strict = false;           // --strict: any warning fails a batch run
  bool recover = false;          // --recover: every whole record the file holds
  bool progress = false;         // --progress: a batch run's progress line on any stderr
  bool quiet = false;            // --quiet: a batch run says only errors and counts
  bool append = false;           // --append: records added to an existing table
  bool skip_deleted = false;     // --skip-deleted: DUMPTAB leaves deleted records out
  bool bom = false;              // --bom: DUMPTAB begins the ASCII file with a UTF-8 mark
  int max_fields = 0;            // --max-fields N; 0 when not given
  char delimiter = ',';          // --delimiter C ("tab" for a tab)
  bool delimiter_given = false;  // --delimiter was on the command line
  bool decimal_comma = false;    // --decimal-comma: numbers may have a comma for the point
  std::string date_order;        // --date-order DMY, MDY or YMD (upper-cased); empty when not given
  std::string columns;           // --columns A,B,...: the columns to store; empty when not given
  std::string encoding;          // --encoding NAME; empty when not given
  std::string output_dir;  // --output-dir DIR: a batch run of many files; empty when not given
  int jobs = 0;            // --jobs N: files converted side by side; 0 when not given
  std::string kind;        // --kind dbase3|dbase4|foxpro|vfp; empty when not given
  // The words that are not options, one name each, as typed.
  std::vector<std::string> names;
  // An option not in the allowed list, or empty when all were known.
  std::string unknown_option;
  // Why an allowed option's value was refused ("--max-fields needs a whole
  // number from 1 to 1024, not \"x\""), or empty.
  std::string bad_value;

  // The name at position (0 for the first), or "" when fewer were given.
  const std::string& Name(std::size_t position) const;
};

// The most fields any table may have under --max-fields.
constexpr int MaxFieldsLimit = 1024;
// The most files --jobs converts side by side.
constexpr int MaxJobs = 256;

// Reads argv[1..argc-1]. allowed lists the options the program takes besides
// --help and --version (for example {"--batch", "--overwrite"}); "--" ends
// the options, so later words starting with "--" are file names. An option
// with a value takes it as the next word or after "=" (--delimiter=";").
// --max-fields takes 1 to most_fields (at most MaxFieldsLimit).
CommandLine ParseCommandLine(int argc, const char* const* argv,
                             const std::vector<std::string_view>& allowed,
                             int most_fields = MaxFieldsLimit);

// Why --progress or --quiet cannot be used as given ("--quiet needs
// --batch.", both together), or empty.
std::string ProgressOptionsRefusal(const CommandLine& line);

// Writes the text of --help or --version to standard output; returns the
// exit status: 0, or 1 with a message on stderr naming the cause when the
// text could not be written (a full disk, a closed file).
int PrintOnStandardOutput(std::string_view program, std::string_view text);

// A number as joined into message texts: a leading blank for the sign (a
// minus when negative), then the digits: 7 -> " 7", -3 -> "-3".
std::string NumberText(long long value);
// A number printed on its own in a console line: NumberText and one blank.
std::string PrintedNumber(long long value);

}  // namespace fields
