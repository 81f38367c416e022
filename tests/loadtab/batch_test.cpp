// Batch runs: no screen, messages on stderr, exit status 0 or 1.
#include <gtest/gtest.h>

#include <string>

#include "scenario.h"

namespace loadtab::testing {
namespace {

namespace headless = console::headless;

const std::string Customers = Definition({"5,C,CODE", "-1,C,SKIP", "3,N,AMOUNT"});
const std::string CustomerData = "A1,x,12\r\nB2,y,3\r\n";

struct BatchCase {
  std::string what;
  std::vector<std::pair<std::string, std::string>> files;
  std::initializer_list<std::string> words;
  int exit_status;
  std::string output;
};

class LoadtabBatch : public Scenario {};

TEST_F(LoadtabBatch, ChecksDefinitionAndImportReportOnStderr) {
  const std::string written = "2 records written to cust.dbf.\n";
  const BatchCase cases[] = {
      {"success", {}, {"--batch", "cust.def", "cust.txt", "cust.dbf"}, 0, written},
      {"an existing table",
       {{"cust.dbf", "old"}},
       {"--batch", "cust.def", "cust.txt", "cust.dbf"},
       1,
       "cust.dbf exists.  Use --overwrite to replace it.\n"},
      {"an existing table replaced",
       {{"cust.dbf", "old"}},
       {"--batch", "--overwrite", "cust.def", "cust.txt", "cust.dbf"},
       0,
       written},
      {"--quiet: no summary",
       {},
       {"--batch", "--quiet", "cust.def", "cust.txt", "cust.dbf"},
       0,
       ""},
      {"options between the names",
       {},
       {"cust.def", "--batch", "cust.txt", "cust.dbf"},
       0,
       written},
      {"a name without extension", {}, {"--batch", "cust.def", "cust.txt", "cust"}, 0, written},
      {"two names",
       {},
       {"--batch", "cust.def", "cust.txt"},
       1,
       "Error:   You must enter 3 file names:  Definition File, Data File, dBase file.\n"
       "Syntax:  LOADTAB   Definition.Def   Ascii.Fil   dBase.dbf  <cr>\n"},
      {"a missing file",
       {},
       {"--batch", "cust.def", "none.txt", "cust.dbf"},
       1,
       "I can't find either cust.def or none.txt or both.\n"},
      {"a faulty definition line",
       {{"cust.def", Definition({"5,C,A", "5,C"})}},
       {"--batch", "cust.def", "cust.txt", "cust.dbf"},
       1,
       "Error in cust.def at line 6:\n5,C\nThis line doesn't have 3 fields.\n"},
      {"control bytes of a faulty line",
       {{"cust.def", Definition({"5,\x1b[2J,A"})}},
       {"--batch", "cust.def", "cust.txt", "cust.dbf"},
       1,
       "Error in cust.def at line 5:\n5,?[2J,A\n"
       "Invalid field type: ?[2J.  It must be one of these: CNLMD\n"},
      {"a refused field",
       {{"cust.def", Definition({"5,C,A", "5,C,A"})}},
       {"--batch", "cust.def", "cust.txt", "cust.dbf"},
       1,
       "Error in field:  2: field 1 is named A too.  Is the name valid?  Allowed are:  A-Z, "
       "0-9 and _.\ncust.dbf was not created.\n"},
      // The real reason first, and no question about a name that is valid.
      {"a refused width",
       {{"cust.def", Definition({"5,C,A", "5,D,B"})}},
       {"--batch", "cust.def", "cust.txt", "cust.dbf"},
       1,
       "Error in field:  2: D width 5 is not 8.\ncust.dbf was not created.\n"},
      {"a name longer than the path limit",
       {},
       {"--batch", "cust.def", "cust.txt", std::string(5000, 'x')},
       1,
       "The name of the dBase file is 5000 bytes long; a path may have at most 4095.  Give a "
       "shorter name.\n"},
      {"a part of a name longer than a file name may be",
       {},
       {"--batch", "cust.def", "cust.txt", "d/" + std::string(300, 'x') + ".dbf"},
       1,
       "The name of the dBase file has a part of 304 bytes; a file name in a path may have at "
       "most 255.  Give a shorter name.\n"},
      {"a field line among the instruction lines",
       {{"cust.def", "5,C,CODE\r\n2\r\n3\r\n4\r\n5,C,CODE\r\n-1,C,SKIP\r\n3,N,AMOUNT\r\n"}},
       {"--batch", "cust.def", "cust.txt", "cust.dbf"},
       0,
       "Warning: cust.def: line 1 reads as a field line, but lines 1-4 of a definition file are "
       "instructions and are not read. Give the file its four instruction lines (loadtab "
       "--make-definition writes them) so that its fields begin on line 5.\n" +
           written},
      {"only skipped columns",
       {{"cust.def", Definition({"-1,C,A"})}},
       {"--batch", "cust.def", "cust.txt", "cust.dbf"},
       1,
       "Error #:  107 occurred.  Check you manual for details.  (a table without fields)\n"
       "cust.dbf was not created.\n"},
  };
  for (const BatchCase& c : cases) {
    headless::Reset();
    dir.Write("cust.def", Customers);
    dir.Write("cust.txt", CustomerData);
    std::filesystem::remove(dir.File("cust.dbf"));
    for (const auto& [name, content] : c.files) dir.Write(name, content);
    EXPECT_EQ(Run(c.words), c.exit_status) << c.what;
    EXPECT_EQ(headless::BatchOutput(), c.output) << c.what;
    EXPECT_EQ(headless::BeepCount(), 0) << c.what;
    EXPECT_EQ(headless::PendingKeys(), 0) << c.what;
    // A failed run leaves every file it was given as it was.
    if (c.exit_status != 0) {
      for (const auto& [name, content] : c.files) EXPECT_EQ(dir.Read(name), content) << c.what;
    } else if (!c.files.empty() && c.files[0].first == "cust.dbf") {
      EXPECT_NE(dir.Read("cust.dbf"), c.files[0].second) << c.what;
    }
  }
}

// Each command-line word is one name: a blank inside it neither cuts the
// name nor makes a fourth word, and the messages show the whole name. The
// files the words would make when cut at blanks are there and stay as they
// were.
TEST_F(LoadtabBatch, ANameWithBlanksIsOneName) {
  const std::string table =
      ImportedTable({{"CODE", 'C', 5}, {"AMOUNT", 'N', 3}}, {"A1   12 ", "B2   3  "});
  const struct {
    std::string what;
    std::vector<std::string> words;
    int exit_status;
    std::string output;
    std::string written;  // the file that now holds the table, or empty
  } cases[] = {
      {"the table replaced",
       {"--batch", "--overwrite", "t.def", "e.csv", "Sales Report.dbf"},
       0,
       "2 records written to Sales Report.dbf.\n",
       "Sales Report.dbf"},
      {"the table, its extension added",
       {"--batch", "t.def", "e.csv", "Q3 Sales"},
       0,
       "2 records written to Q3 Sales.dbf.\n",
       "Q3 Sales.dbf"},
      {"the ASCII file",
       {"--batch", "t.def", "my data.csv", "out.dbf"},
       0,
       "2 records written to out.dbf.\n",
       "out.dbf"},
      {"the definition file",
       {"--batch", "my t.def", "e.csv", "out.dbf"},
       0,
       "2 records written to out.dbf.\n",
       "out.dbf"},
      {"a missing name with a blank",
       {"--batch", "t.def", "no data.csv", "out.dbf"},
       1,
       "I can't find either t.def or no data.csv or both.\n",
       ""},
      {"the existing table, not replaced",
       {"--batch", "t.def", "e.csv", "Sales Report.dbf"},
       1,
       "Sales Report.dbf exists.  Use --overwrite to replace it.\n",
       ""},
      {"an empty word is a missing name",
       {"--batch", "t.def", "", "out.dbf"},
       1,
       "Error:   You must enter 3 file names:  Definition File, Data File, dBase file.\n"
       "Syntax:  LOADTAB   Definition.Def   Ascii.Fil   dBase.dbf  <cr>\n",
       ""},
  };
  const char* const decoys[] = {"Sales.dbf", "Report.dbf", "Q3.dbf", "my",
                                "data.csv",  "my.dbf",     "t.dbf",  "no"};
  for (const auto& c : cases) {
    headless::Reset();
    dir.Write("t.def", Customers);
    dir.Write("my t.def", Customers);
    dir.Write("e.csv", CustomerData);
    dir.Write("my data.csv", CustomerData);
    dir.Write("Sales Report.dbf", "old");
    for (const char* name : {"Q3 Sales.dbf", "out.dbf"}) std::filesystem::remove(dir.File(name));
    for (const char* name : decoys) dir.Write(name, "old");
    EXPECT_EQ(RunMain(loadtab::Main, "loadtab", c.words), c.exit_status) << c.what;
    EXPECT_EQ(headless::BatchOutput(), c.output) << c.what;
    for (const char* name : decoys) EXPECT_EQ(dir.Read(name), "old") << c.what << ": " << name;
    if (!c.written.empty()) {
      EXPECT_EQ(dir.Read(c.written), table) << c.what;
    }
  }
}

// The limit on the fields is the option's value, 25 without it; skipped
// columns and empty lines are not fields. A file with more fields fails and
// names the value that reads it, or says that no table holds that many; a
// table of more fields than dBASE III opens is built with a notice.
TEST_F(LoadtabBatch, TheFieldLimitFailsAndNamesTheOption) {
  const std::string warning = "Your file has more fields than this version can handle:  ";
  const std::string wide =
      " fields: dBASE III itself opens at most 128, GIS tools and the other "
      "readers read more.\n";
  const struct {
    std::string limit;  // --max-fields, or empty
    int lines;          // field lines after the header
    int empty_at;       // an empty line before this field line; 0 none
    int skipped;        // skipped columns (width -1) after the field lines
    int exit_status;
    std::string output;
  } cases[] = {
      {"", 25, 0, 0, 0, "1 record written to cust.dbf.\n"},
      {"", 26, 0, 0, 1,
       warning + " 25\ncust.def has 26 fields; the limit is 25: run again with --max-fields 26.\n"},
      {"", 25, 13, 0, 0, "1 record written to cust.dbf.\n"},
      {"", 25, 0, 40, 0, "1 record written to cust.dbf.\n"},
      {"26", 25, 13, 0, 0, "1 record written to cust.dbf.\n"},
      {"", 26, 0, 40, 1,
       warning + " 25\ncust.def has 26 fields; the limit is 25: run again with --max-fields 26.\n"},
      {"40", 40, 0, 0, 0, "1 record written to cust.dbf.\n"},
      {"40", 43, 0, 0, 1,
       warning + " 40\ncust.def has 43 fields; the limit is 40: run again with --max-fields 43.\n"},
      {"128", 128, 0, 0, 0, "1 record written to cust.dbf.\n"},
      {"128", 145, 0, 0, 1,
       warning +
           " 128\ncust.def has 145 fields; the limit is 128: run again with --max-fields 145.\n"},
      {"168", 168, 0, 3, 0, "cust.dbf will have 168" + wide + "1 record written to cust.dbf.\n"},
      {"1024", 1024, 0, 0, 0, "cust.dbf will have 1024" + wide + "1 record written to cust.dbf.\n"},
      {"", 1100, 0, 0, 1,
       warning + " 25\ncust.def has more than 1024 fields; the limit is 25, and LOADTAB creates at "
                 "most 1024: give the columns to leave out the width -1.\n"},
  };
  for (const auto& c : cases) {
    const std::string what = c.limit + " limit, " + std::to_string(c.lines) + " lines, " +
                             std::to_string(c.skipped) + " skipped";
    headless::Reset();
    std::string definition = "1\r\n2\r\n3\r\n4\r\n";
    std::string data;
    for (int i = 1; i <= c.lines + c.skipped; ++i) {
      if (i == c.empty_at) definition += "\r\n";
      definition += (i <= c.lines ? "1,C,F" : "-1,C,S") + std::to_string(i) + "\r\n";
      data += i == 1 ? "x" : ",x";
    }
    dir.Write("cust.def", definition);
    dir.Write("cust.txt", data + "\r\n");
    std::filesystem::remove(dir.File("cust.dbf"));
    std::vector<std::string> words{"--batch", "cust.def", "cust.txt", "cust.dbf"};
    if (!c.limit.empty()) words.insert(words.begin(), {"--max-fields", c.limit});
    EXPECT_EQ(RunMain(loadtab::Main, "loadtab", words), c.exit_status) << what;
    EXPECT_EQ(headless::BatchOutput(), c.output) << what;
    EXPECT_EQ(std::filesystem::exists(dir.File("cust.dbf")), c.exit_status == 0) << what;
  }
}

TEST_F(LoadtabBatch, WritesTheSameTableAsASave) {
  dir.Write("cust.def", Customers);
  dir.Write("cust.txt", CustomerData);
  EXPECT_EQ(Run({"--batch", "cust.def", "cust.txt", "cust"}), 0);
  EXPECT_EQ(dir.Read("cust.dbf"),
            ImportedTable({{"CODE", 'C', 5}, {"AMOUNT", 'N', 3}}, {"A1   12 ", "B2   3  "}));
}

// A definition file as a Linux editor writes it (LF line ends), a numeric
// width with decimals, and a Ctrl-Z inside a quoted value, which is data:
// only outside quotation marks does it end the file.
TEST_F(LoadtabBatch, TakesFilesWrittenElsewhere) {
  dir.Write("cust.def", "1\n2\n3\n4\n5,C,CODE\n  10.2 , N , BALANCE\n");
  dir.Write("cust.txt",
            "\"A\x1a"
            "1\",\" 1250.50\"\r\nB2,3\n\x1a\"C3\",9\r\n");
  EXPECT_EQ(Run({"--batch", "cust.def", "cust.txt", "cust.dbf"}), 0);
  EXPECT_EQ(dir.Read("cust.dbf"),
            ImportedTable({{"CODE", 'C', 5}, {"BALANCE", 'N', 10, 2}}, {"A\x1a"
                                                                        "1   1250.50  ",
                                                                        "B2   3         "}));
}

TEST_F(LoadtabBatch, UnknownOptionsHelpAndVersion) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Run({"--fast", "a", "b", "c"}), 2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "loadtab: unknown option --fast\nTry 'loadtab --help'.\n");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Run({"--batch=yes", "a", "b", "c"}), 2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "loadtab: --batch takes no value\nTry 'loadtab --help'.\n");
  // LOADTAB creates tables of at most 1024 fields.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Run({"--max-fields", "1025", "a", "b", "c"}), 2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "loadtab: --max-fields needs a whole number from 1 to 1024, not \"1025\"\n"
            "Try 'loadtab --help'.\n");

  ::testing::internal::CaptureStdout();
  EXPECT_EQ(Run({"--help"}), 0);
  std::string help = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(help.starts_with(
      "Usage: loadtab [--batch [--overwrite]] [--max-fields N] [OPTIONS] DEFINITION ASCII\n"));
  EXPECT_NE(help.find("--overwrite"), std::string::npos);
  EXPECT_EQ(help.find("may not contain"), std::string::npos);
  EXPECT_NE(help.find("one file name, blanks and all"), std::string::npos);

  ::testing::internal::CaptureStdout();
  EXPECT_EQ(Run({"--version", "--batch"}), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "loadtab " KVX_VERSION "\n");
  EXPECT_FALSE(headless::Stopped());
}

}  // namespace
}  // namespace loadtab::testing
