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
       "\"" + std::string(300, 'x') + "\"\r\n",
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
  EXPECT_EQ(said, "data.def written: 1 field from 1 record.\n");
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
      {{"my data.csv", "my data.def"}, 0, "my data.def written: 1 field from 1 record.\n"},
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

}  // namespace
}  // namespace loadtab::testing
