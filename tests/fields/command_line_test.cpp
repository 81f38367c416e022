#include "fields/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace fields {
namespace {

TEST(ParseCommandLine, OptionsAnywhereBeforeTheNamesAndDoubleDashEndsThem) {
  const char* argv[] = {"loadtab", "a.def", "--batch", "b.txt", "--", "--c.dbf", "--overwrite"};
  CommandLine line = ParseCommandLine(7, argv, {"--batch", "--overwrite"});
  EXPECT_TRUE(line.batch);
  EXPECT_FALSE(line.overwrite);
  EXPECT_EQ(line.names, (std::vector<std::string>{"a.def", "b.txt", "--c.dbf", "--overwrite"}));
  EXPECT_EQ(line.unknown_option, "");
}

TEST(ParseCommandLine, EachWordIsOneNameBlanksAndAll) {
  const char* argv[] = {"dumptab", "--batch", "Q3 report.dbf", " lead and trail ", "", "a\tb"};
  CommandLine line = ParseCommandLine(6, argv, {"--batch"});
  EXPECT_EQ(line.names,
            (std::vector<std::string>{"Q3 report.dbf", " lead and trail ", "", "a\tb"}));
  EXPECT_EQ(line.Name(0), "Q3 report.dbf");
  EXPECT_EQ(line.Name(2), "");
  EXPECT_EQ(line.Name(4), "");
}

TEST(ParseCommandLine, UnknownOptionIsReported) {
  const char* argv[] = {"dumptab", "--deleted-flag", "--frobnicate", "--help"};
  CommandLine line = ParseCommandLine(4, argv, {"--batch"});
  EXPECT_EQ(line.unknown_option, "--deleted-flag");
  EXPECT_TRUE(line.help);
}

TEST(ParseCommandLine, DashHIsHelpBeforeTheDoubleDashOnly) {
  const char* argv[] = {"loadtab", "-h", "a.def"};
  CommandLine line = ParseCommandLine(3, argv, {});
  EXPECT_TRUE(line.help);
  EXPECT_EQ(line.names, (std::vector<std::string>{"a.def"}));
  const char* after[] = {"loadtab", "--", "-h"};
  line = ParseCommandLine(3, after, {});
  EXPECT_FALSE(line.help);
  EXPECT_EQ(line.names, (std::vector<std::string>{"-h"}));
}

TEST(ParseCommandLine, DialectAndColumnOptions) {
  const std::vector<std::string_view> all = {"--date-order", "--columns", "--decimal-comma",
                                             "--delimiter"};
  const struct {
    std::vector<const char*> words;
    std::string date_order;
    std::string columns;
    bool delimiter_given;
    std::string bad_value;
  } cases[] = {
      {{"--date-order", "dmy"}, "DMY", "", false, ""},
      {{"--date-order=Mdy", "--delimiter", ","}, "MDY", "", true, ""},
      {{"--date-order", "DDMMYY"},
       "",
       "",
       false,
       "--date-order needs DMY (day first), MDY (month first) or YMD, not \"DDMMYY\""},
      {{"--columns", "name, 3"}, "", "name, 3", false, ""},
      {{"--columns", " , "},
       "",
       "",
       false,
       "--columns needs the names or numbers of the columns to store, separated by commas, not "
       "\" , \""},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv = {"loadtab"};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), all);
    EXPECT_EQ(line.date_order, c.date_order) << c.words[0];
    EXPECT_EQ(line.columns, c.columns) << c.words[0];
    EXPECT_EQ(line.delimiter_given, c.delimiter_given) << c.words[0];
    EXPECT_EQ(line.bad_value, c.bad_value) << c.words[0];
  }
  const char* comma[] = {"loadtab", "--decimal-comma"};
  EXPECT_TRUE(ParseCommandLine(2, comma, all).decimal_comma);
}

TEST(ParseCommandLine, OptionsWithValues) {
  const std::vector<std::string_view> all = {
      "--max-fields", "--delimiter",       "--encoding", "--header", "--lines",
      "--typed",      "--make-definition", "--batch",    "--strict", "--recover"};
  const std::string max = "--max-fields needs a whole number from 1 to 1024, not ";
  const std::string delimiter =
      "--delimiter needs one character other than a blank, a quotation mark or a line end "
      "(or \"tab\"), not ";
  struct Case {
    std::vector<const char*> words;
    int max_fields;
    char delimiter;
    std::string encoding;
    std::string bad_value;
    std::vector<std::string> names;
  } cases[] = {
      {{"--max-fields", "40", "a"}, 40, ',', "", "", {"a"}},
      {{"--max-fields=1024", "a"}, 1024, ',', "", "", {"a"}},
      {{"--max-fields", "0"}, 0, ',', "", max + "\"0\"", {}},
      {{"--max-fields", "1025"}, 0, ',', "", max + "\"1025\"", {}},
      {{"--max-fields", "12x"}, 0, ',', "", max + "\"12x\"", {}},
      {{"--max-fields"}, 0, ',', "", "--max-fields needs a value", {}},
      {{"--delimiter", ";", "a", "b"}, 0, ';', "", "", {"a", "b"}},
      {{"--delimiter=tab"}, 0, '\t', "", "", {}},
      {{"--delimiter", "|"}, 0, '|', "", "", {}},
      {{"--delimiter", "\""}, 0, ',', "", delimiter + "\"\"\"", {}},
      {{"--delimiter", " "}, 0, ',', "", delimiter + "\" \"", {}},
      {{"--delimiter", ";;"}, 0, ',', "", delimiter + "\";;\"", {}},
      {{"--encoding", "cp1252", "-"}, 0, ',', "cp1252", "", {"-"}},
      {{"--encoding="},
       0,
       ',',
       "",
       "--encoding needs the name of a code page, such as cp1252 or utf-8, not \"\"",
       {}},
      {{"--batch=yes"}, 0, ',', "", "--batch takes no value", {}},
      {{"--", "--max-fields", "3"}, 0, ',', "", "", {"--max-fields", "3"}},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"prog"};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), all);
    std::string row;
    for (const char* word : c.words) row += std::string(word) + " ";
    EXPECT_EQ(line.max_fields, c.max_fields) << row;
    EXPECT_EQ(line.delimiter, c.delimiter) << row;
    EXPECT_EQ(line.encoding, c.encoding) << row;
    EXPECT_EQ(line.bad_value, c.bad_value) << row;
    EXPECT_EQ(line.names, c.names) << row;
  }
  const char* flags[] = {"p",        "--header",  "--lines", "--typed", "--make-definition",
                         "--strict", "--recover", "x"};
  CommandLine line = ParseCommandLine(8, flags, all);
  EXPECT_TRUE(line.header && line.lines && line.typed && line.make_definition && line.strict &&
              line.recover);
  EXPECT_EQ(line.names, std::vector<std::string>{"x"});
}

// --progress and --quiet are batch options, and say opposite things.
TEST(ParseCommandLine, OutputDirectoryAndJobs) {
  const std::string jobs = "--jobs needs a whole number from 1 to 256, not ";
  const struct {
    std::vector<const char*> words;
    std::string output_dir;
    int jobs;
    std::string bad_value;
  } cases[] = {
      {{"--output-dir", "out", "a", "b"}, "out", 0, ""},
      {{"--output-dir=my files", "--jobs=4"}, "my files", 4, ""},
      {{"--jobs", "256", "--output-dir", "--x"}, "--x", 256, ""},
      {{"--output-dir="}, "", 0, "--output-dir needs the directory the new files go to, not \"\""},
      {{"--output-dir"}, "", 0, "--output-dir needs a value"},
      {{"--jobs", "0"}, "", 0, jobs + "\"0\""},
      {{"--jobs", "257"}, "", 0, jobs + "\"257\""},
      {{"--jobs", "2x"}, "", 0, jobs + "\"2x\""},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv = {"prog"};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    CommandLine line =
        ParseCommandLine(static_cast<int>(argv.size()), argv.data(), {"--output-dir", "--jobs"});
    std::string row;
    for (const char* word : c.words) row += std::string(word) + " ";
    EXPECT_EQ(line.output_dir, c.output_dir) << row;
    EXPECT_EQ(line.jobs, c.jobs) << row;
    EXPECT_EQ(line.bad_value, c.bad_value) << row;
  }
}

TEST(ProgressOptionsRefusal, BatchAloneAndOneOfTheTwo) {
  const std::pair<std::vector<const char*>, std::string> cases[] = {
      {{"--batch", "--progress"}, ""},
      {{"--quiet", "--batch"}, ""},
      {{"--batch"}, ""},
      {{}, ""},
      {{"--progress"}, "--progress needs --batch."},
      {{"--quiet"}, "--quiet needs --batch."},
      {{"--batch", "--progress", "--quiet"}, "--progress and --quiet cannot be used together."},
  };
  for (const auto& [words, refusal] : cases) {
    std::vector<const char*> argv = {"prog"};
    argv.insert(argv.end(), words.begin(), words.end());
    CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data(),
                                        {"--batch", "--progress", "--quiet"});
    EXPECT_EQ(ProgressOptionsRefusal(line), refusal) << refusal;
  }
}

TEST(NumberText, LeadingBlankForTheSign) {
  EXPECT_EQ(NumberText(7), " 7");
  EXPECT_EQ(NumberText(-3), "-3");
  EXPECT_EQ(PrintedNumber(1000), " 1000 ");
}

}  // namespace
}  // namespace fields
