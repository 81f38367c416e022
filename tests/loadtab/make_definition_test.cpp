// loadtab --make-definition: the definition file inferred from the data,
// and the table the inferred file builds.
#include <gtest/gtest.h>

#include <string>

#include "scenario.h"

namespace loadtab::testing {
namespace {

constexpr const char* HeaderLines =
    "Definition file for: DATA.CSV.  Use with LOADTAB to create dBase files.\r\n"
    "Lines 1-4 (instructions to you) are REQUIRED.  On line #5, begin defining\r\n"
    "each field.  Each line MUST have 3 parts (separated by 2 commas):  the\r\n"
    "field's WIDTH, TYPE (CNDLM) and NAME.  For example:   30, C, Address \r\n";

class LoadtabMakeDefinition : public Scenario {
 protected:
  // Runs it on data; returns the exit status, with stderr in said.
  int Make(const std::string& data, std::initializer_list<std::string> options) {
    dir.Write("data.csv", data);
    std::vector<std::string> words{"--make-definition"};
    words.insert(words.end(), options);
    words.push_back("data.csv");
    words.push_back("data.def");
    ::testing::internal::CaptureStderr();
    int status = RunMain(loadtab::Main, "loadtab", words);
    said = ::testing::internal::GetCapturedStderr();
    return status;
  }
  std::string said;
};

TEST_F(LoadtabMakeDefinition, InfersNamesTypesAndWidths) {
  const struct {
    std::string what;
    std::string data;
    std::initializer_list<std::string> options;
    std::string lines;
  } cases[] = {
      {"names from the header, every type",
       "Name,Born,Balance,Active,Code\r\n\"Chen, Li\",1995-01-07,-12.5,yes,007\r\n"
       "Al,20240229,3,N,12\r\n",
       {"--header"},
       "     8 , C , NAME      \r\n     8 , D , BORN      \r\n   5.1 , N , BALANCE   \r\n"
       "     1 , L , ACTIVE    \r\n     3 , C , CODE      \r\n"},
      {"no header: F1, F2; a short line does not shorten the columns",
       "1,x\r\n2\r\n",
       {},
       "     1 , N , F1        \r\n     1 , C , F2        \r\n"},
      {"another separator; names made valid and unique",
       "a b;a b;9x\n1;2;3\n",
       {"--header", "--delimiter", ";"},
       "     1 , N , A_B       \r\n     1 , N , A_B_2     \r\n     1 , N , F9X       \r\n"},
      {"a text beyond 254 bytes is a memo",
       std::string("\"").append(300, 'x').append("\"\r\n"),
       {},
       "    10 , M , F1        \r\n"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir.File("data.def"));
    EXPECT_EQ(Make(c.data, c.options), 0) << c.what << said;
    EXPECT_EQ(dir.Read("data.def"), HeaderLines + c.lines) << c.what;
  }
}

TEST_F(LoadtabMakeDefinition, ReplacesADefinitionFileOnlyWithOverwrite) {
  dir.Write("data.def", "mine");
  EXPECT_EQ(Make("1\r\n", {}), 1);
  EXPECT_EQ(said, "data.def exists.  Use --overwrite to replace it.\n");
  EXPECT_EQ(dir.Read("data.def"), "mine");
  EXPECT_EQ(Make("1\r\n", {"--overwrite"}), 0);
  EXPECT_EQ(said,
            "data.def written: 1 field from 1 record.\nItems separated by commas (found).\n"
            "Load it with:  loadtab --batch --typed data.def data.csv data.dbf\n");
  EXPECT_EQ(Make("", {"--overwrite"}), 1);
  EXPECT_EQ(said, "data.csv holds no columns: no definition file written.\n");
  EXPECT_NE(dir.Read("data.def"), "mine");
  std::filesystem::remove(dir.File("data.csv"));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunMain(loadtab::Main, "loadtab", {"--make-definition", "data.csv", "x.def"}), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "I can't find data.csv.\n");
}

// Each word is one name; a third name is one too many.
TEST_F(LoadtabMakeDefinition, ANameWithBlanksIsOneName) {
  const std::string usage =
      "loadtab: --make-definition needs two names: the ASCII file and the definition file.\n"
      "Try 'loadtab --help'.\n";
  const struct {
    std::vector<std::string> names;
    int exit_status;
    std::string said;
  } cases[] = {
      {{"my data.csv", "my data.def"},
       0,
       "my data.def written: 1 field from 1 record.\nItems separated by commas (found).\n"
       "Load it with:  loadtab --batch --typed 'my data.def' 'my data.csv' 'my data.dbf'\n"},
      {{"my data.csv", "my", "data.def"}, 2, usage},
      {{"my data.csv", ""}, 2, usage},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir.File("my data.def"));
    dir.Write("my data.csv", "1\r\n");
    for (const char* decoy : {"my", "data.csv", "data.def"}) dir.Write(decoy, "old");
    std::vector<std::string> words{"--make-definition"};
    words.insert(words.end(), c.names.begin(), c.names.end());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunMain(loadtab::Main, "loadtab", words), c.exit_status) << c.names[1];
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.said) << c.names[1];
    for (const char* decoy : {"my", "data.csv", "data.def"}) EXPECT_EQ(dir.Read(decoy), "old");
    EXPECT_EQ(Exists("my data.def"), c.exit_status == 0) << c.names[1];
  }
}

// The two commands from a CSV file to a table.
TEST_F(LoadtabMakeDefinition, TheInferredFileBuildsTheTable) {
  ASSERT_EQ(Make("Name,Since,Amount,Note\r\n\"Chen, Li\",1995-01-07,-12.5,\"two\r\nlines\"\r\n"
                 "Z\xc3\xbcrich,2024-02-29,3,\r\n",
                 {"--header"}),
            0);
  console::headless::Reset();
  EXPECT_EQ(Run({"--batch", "--header", "--typed", "data.def", "data.csv", "data.dbf"}), 0);
  EXPECT_EQ(console::headless::BatchOutput(), "2 records written to data.dbf.\n");
  EXPECT_EQ(dir.Read("data.dbf"),
            ImportedTable(
                {{"NAME", 'C', 8}, {"SINCE", 'D', 8}, {"AMOUNT", 'N', 5, 1}, {"NOTE", 'C', 10}},
                {"Chen, Li19950107-12.5two\r\nlines", "Z\xc3\xbcrich 20240229  3.0          "}));
}

// The words of the command line that --make-definition prints, quotes
// taken off as a shell would.
std::vector<std::string> PrintedCommand(const std::string& said) {
  const std::string mark = "Load it with:  loadtab ";
  const std::size_t at = said.find(mark);
  std::vector<std::string> words;
  if (at == std::string::npos) return words;
  const std::string line = said.substr(at + mark.size(), said.find('\n', at) - at - mark.size());
  std::string word;
  bool quoted = false;
  for (char c : line) {
    if (c == '\'') {
      quoted = !quoted;
    } else if (c == ' ' && !quoted) {
      words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  words.push_back(word);
  return words;
}

// Each dialect found, said, and read back by the import with the options
// printed: the same values stored whatever the file's dialect.
TEST_F(LoadtabMakeDefinition, DialectsFoundSaidAndReadWithThePrintedOptions) {
  const std::string fields =
      "     8 , C , NAME      \r\n     8 , D , SINCE     \r\n   6.2 , N , AMOUNT    \r\n";
  const std::vector<ExpectedField> table = {
      {"NAME", 'C', 8}, {"SINCE", 'D', 8}, {"AMOUNT", 'N', 6, 2}};
  const std::vector<std::string> records = {"Chen, Li20240131-12.50", "Okafor  19991213  3.00"};
  const struct {
    std::string what;
    std::string data;
    std::vector<std::string> options;
    std::string found;
    std::string command;
  } cases[] = {
      {"semicolons, decimal commas, day first",
       "Name;Since;Amount\r\nChen, Li;31/01/2024;-12,50\r\nOkafor;13/12/1999;3\r\n",
       {"--header"},
       "Items separated by semicolons (found), numbers with a decimal comma (found), dates in the "
       "order DMY (found).\n",
       "--batch --header --typed --delimiter ';' --decimal-comma --date-order DMY"},
      {"tabs, German dates",
       "Name\tSince\tAmount\n\"Chen, Li\"\t31.01.2024\t-12.50\nOkafor\t13.12.1999\t3.00\n",
       {"--header"},
       "Items separated by tabs (found), dates in the order DMY (found).\n",
       "--batch --header --typed --delimiter tab --date-order DMY"},
      {"pipes, month first",
       "Name|Since|Amount\n\"Chen, Li\"|01/31/2024|-12.50\nOkafor|12/13/1999|3\n",
       {"--header"},
       "Items separated by pipes (found), dates in the order MDY (found).\n",
       "--batch --header --typed --delimiter '|' --date-order MDY"},
      {"commas, ISO dates",
       "Name,Since,Amount\n\"Chen, Li\",2024-01-31,-12.50\nOkafor,1999-12-13,3\n",
       {"--header"},
       "Items separated by commas (found).\n",
       "--batch --header --typed"},
      {"the delimiter given; the order given over an ambiguous one",
       "Name;Since;Amount\nChen, Li;01/31/2024;-12.50\nOkafor;12/13/1999;3\n",
       {"--header", "--delimiter", ";", "--date-order", "mdy"},
       "Items separated by semicolons (given), dates in the order MDY (given).\n",
       "--batch --header --typed --delimiter ';' --date-order MDY"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir.File("data.def"));
    std::vector<std::string> words{"--make-definition"};
    words.insert(words.end(), c.options.begin(), c.options.end());
    words.insert(words.end(), {"data.csv", "data.def"});
    dir.Write("data.csv", c.data);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(RunMain(loadtab::Main, "loadtab", words), 0);
    said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "data.def written: 3 fields from 2 records.\n" + c.found +
                        "Load it with:  loadtab " + c.command + " data.def data.csv data.dbf\n");
    EXPECT_EQ(dir.Read("data.def"), HeaderLines + fields);
    std::vector<std::string> command = PrintedCommand(said);
    command.insert(command.begin() + 1, "--overwrite");
    console::headless::Reset();
    EXPECT_EQ(RunMain(loadtab::Main, "loadtab", command), 0) << said;
    EXPECT_EQ(dir.Read("data.dbf"), ImportedTable(table, records));
  }
}

// Ambiguous dates are said; rows of another length give --lines; --columns
// keeps the columns it names (by header text, field name or number) and
// gives the others the width -1.
TEST_F(LoadtabMakeDefinition, SaysWhatItGuessesAndPicksColumns) {
  EXPECT_EQ(Make("Name;Day\nA;01/02/2024\nB;03/04/2024;x\n", {"--header"}), 0);
  EXPECT_NE(said.find("No day is above 12, so the dates read day first and month first alike: "
                      "day first was taken. Give --date-order MDY if the month comes first.\n"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("The records have 2 to 3 items: --lines reads one record per line, a "
                      "missing item blank.\n"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("loadtab --batch --header --lines --typed --delimiter ';' --date-order DMY"),
            std::string::npos)
      << said;
  EXPECT_EQ(Make("Full Name,City,Amount\nA,B,1\n",
                 {"--header", "--overwrite", "--columns", "amount, full name"}),
            0);
  EXPECT_EQ(dir.Read("data.def"), HeaderLines + std::string("     1 , C , FULL_NAME \r\n"
                                                            "    -1 , C , CITY      \r\n"
                                                            "     1 , N , AMOUNT    \r\n"));
  EXPECT_EQ(Make("a,b,c\n", {"--overwrite", "--columns", "3,F1"}), 0);
  EXPECT_EQ(dir.Read("data.def"), HeaderLines + std::string("     1 , C , F1        \r\n"
                                                            "    -1 , C , F2        \r\n"
                                                            "     1 , C , F3        \r\n"));
  EXPECT_EQ(Make("a,b,c\n", {"--overwrite", "--columns", "4"}), 2);
  EXPECT_EQ(said,
            "--columns: no column is named or numbered 4 (the columns are 1 to 3: F1, F2, "
            "F3).\n");
}

// The import's --columns: by the definition's names or by number.
TEST_F(LoadtabMakeDefinition, TheImportStoresTheColumnsNamed) {
  dir.Write("t.def", Definition({"5,C,CODE", "3,N,AMOUNT", "4,C,NOTE"}));
  dir.Write("t.csv", "A1,12,x\r\nB2,3,y\r\n");
  EXPECT_EQ(Run({"--batch", "--columns", "note,1", "t.def", "t.csv", "t.dbf"}), 0);
  EXPECT_EQ(dir.Read("t.dbf"),
            ImportedTable({{"CODE", 'C', 5}, {"NOTE", 'C', 4}}, {"A1   x   ", "B2   y   "}));
  console::headless::Reset();
  EXPECT_EQ(Run({"--batch", "--overwrite", "--columns", "AMOUNTS", "t.def", "t.csv", "t.dbf"}), 1);
  EXPECT_EQ(console::headless::BatchOutput(),
            "--columns: no column is named or numbered AMOUNTS (the columns are 1 to 3: CODE, "
            "AMOUNT, NOTE).\n");
  // With --header also by the first line's texts, a byte-order mark before them.
  dir.Write("h.csv",
            "\xEF\xBB\xBF"
            "Code,Amount in EUR,Note\r\nA1,12,x\r\n");
  console::headless::Reset();
  EXPECT_EQ(Run({"--batch", "--overwrite", "--header", "--columns", "code,Amount in EUR", "t.def",
                 "h.csv", "t.dbf"}),
            0);
  EXPECT_EQ(dir.Read("t.dbf"), ImportedTable({{"CODE", 'C', 5}, {"AMOUNT", 'N', 3}}, {"A1   12 "}));
  console::headless::Reset();
  EXPECT_EQ(Run({"--batch", "--decimal-comma", "t.def", "t.csv", "t.dbf"}), 2);
}

}  // namespace
}  // namespace loadtab::testing
