// The refusals of a run of many files' command line, in each program's own
// words, before any file runs.
#include "fields/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "many/many.h"
#include "tests/support/scratch_dir.h"

namespace many {
namespace {

const Needs Loadtab{.program = "loadtab",
                    .leading = 1,
                    .names = "a definition file and one or more ASCII files",
                    .standard_input = "-"};
const Needs Dumptab{.program = "dumptab", .names = "one or more tables"};

TEST(CommandLineRefusal, SaysWhatIsWrongInTheProgramsWords) {
  testsupport::ScratchDir dir;
  const std::string& directory = dir.path();
  const std::string plain = dir.Write("plain", "");
  const std::string missing = dir.File("missing");
  const struct {
    const Needs& needs;
    std::string output_dir;
    bool batch;
    std::vector<std::string> names;
    int status;
    std::string said;
  } cases[] = {
      {Loadtab,
       "",
       true,
       {"a.def", "a.txt"},
       2,
       "loadtab: --jobs needs --output-dir.\nTry 'loadtab --help'.\n"},
      {Dumptab,
       directory,
       false,
       {"t.dbf"},
       2,
       "dumptab: --output-dir needs --batch.\nTry 'dumptab --help'.\n"},
      {Loadtab,
       directory,
       true,
       {"a.def"},
       2,
       "loadtab: --output-dir needs a definition file and one or more ASCII files.\n"
       "Try 'loadtab --help'.\n"},
      {Dumptab,
       directory,
       true,
       {},
       2,
       "dumptab: --output-dir needs one or more tables.\nTry 'dumptab --help'.\n"},
      {Loadtab,
       directory,
       true,
       {"a.def", "a.txt", "-"},
       2,
       "loadtab: - (standard input) cannot be one of the files of --output-dir: name the "
       "files.\nTry 'loadtab --help'.\n"},
      // The definition file may be "-"; and DUMPTAB has no standard input.
      {Loadtab, directory, true, {"-", "a.txt"}, 0, ""},
      {Dumptab, directory, true, {"-"}, 0, ""},
      {Dumptab,
       missing,
       true,
       {"t.dbf"},
       1,
       "dumptab: --output-dir " + missing + " does not exist: make it first (mkdir " + missing +
           ").\n"},
      {Loadtab,
       plain,
       true,
       {"a.def", "a.txt"},
       1,
       "loadtab: --output-dir " + plain + " is not a directory: name one with --output-dir.\n"},
  };
  for (const auto& c : cases) {
    fields::CommandLine line;
    line.output_dir = c.output_dir;
    line.batch = c.batch;
    line.names = c.names;
    ::testing::internal::CaptureStderr();
    const int status = CommandLineRefusal(line, c.needs);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.said) << c.said;
    EXPECT_EQ(status, c.status) << c.said;
  }
}

}  // namespace
}  // namespace many
