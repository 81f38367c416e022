// --append: records added behind a table's own, with its fields as the
// columns; a definition file that differs is said field by field, and any
// end but the last record leaves the table and its memo file as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/keys.h"
#include "scenario.h"

namespace loadtab::testing {
namespace {

namespace headless = console::headless;
namespace keys = console::keys;

const std::vector<ExpectedField> Fields = {{"CODE", 'C', 4}, {"QTY", 'N', 5, 1}, {"OK", 'L', 1}};
const std::vector<std::string> OldRecords = {"A1    1.5T", "B2   12.0F"};
const std::string NewData = "C3,7,Y\r\nD4,,\r\n";
const std::vector<std::string> AllRecords = {"A1    1.5T", "B2   12.0F", "C3  7    Y",
                                             "D4        "};

class LoadtabAppend : public Scenario {
 protected:
  void SetUp() override {
    Scenario::SetUp();
    dir.Write("t.dbf", ImportedTable(Fields, OldRecords));
    dir.Write("new.txt", NewData);
  }
};

TEST_F(LoadtabAppend, AddsTheRecordsBehindTheTablesOwn) {
  const struct {
    std::string what;
    std::string definition;  // empty: none given
    std::vector<std::string> words;
  } cases[] = {
      {"the table's fields as the columns", "", {"--batch", "--append", "new.txt", "t.dbf"}},
      {"a definition file that matches, a column skipped",
       Definition({"4,c,code", "-1,C,SKIP", "5.1,N,QTY", "1,L,OK"}),
       {"--batch", "--append", "t.def", "skip.txt", "t.dbf"}},
      {"the name without its extension", "", {"--append", "--batch", "new.txt", "t"}},
  };
  for (const auto& c : cases) {
    headless::Reset();
    dir.Write("t.dbf", ImportedTable(Fields, OldRecords));
    dir.Write("t.def", c.definition);
    dir.Write("skip.txt", "C3,x,7,Y\r\nD4,y,,\r\n");
    std::vector<const char*> argv{"loadtab"};
    for (const std::string& word : c.words) argv.push_back(word.c_str());
    EXPECT_EQ(loadtab::Main(static_cast<int>(argv.size()), argv.data()), 0) << c.what;
    EXPECT_EQ(Stderr(), "2 records appended to t.dbf.\n") << c.what;
    EXPECT_EQ(dir.Read("t.dbf"), ImportedTable(Fields, AllRecords)) << c.what;
  }
}

TEST_F(LoadtabAppend, RefusesWhatItCannotAppendTo) {
  const std::string table = ImportedTable(Fields, OldRecords);
  std::string fox_base = table;
  fox_base[0] = static_cast<char>(0xFB);
  std::string twice = table;
  twice[32 + 32] = 'C';
  twice[32 + 33] = 'O';
  twice[32 + 34] = 'D';
  twice[32 + 35] = 'E';
  twice[32 + 36] = '\0';
  const std::string memo_table =
      ImportedTable({{"CODE", 'C', 4}, {"NOTE", 'M', 10}}, {"A1            "}, 0x83);
  const struct {
    std::string what;
    std::string table;  // t.dbf; empty: none
    std::string definition;
    std::vector<std::string> words;
    int status;
    std::string said;
  } cases[] = {
      {"another width, name and type, and a field more",
       table,
       Definition({"4,C,CODE", "6.1,N,QTY", "1,C,OKAY", "8,D,SINCE"}),
       {"--batch", "--append", "t.def", "new.txt", "t.dbf"},
       1,
       "The fields of t.def are not those of t.dbf:\n"
       "  field 2: t.def has QTY N 6.1, t.dbf has QTY N 5.1\n"
       "  field 3: t.def has OKAY C 1, t.dbf has OK L 1\n"
       "  field 4: t.def has SINCE D 8, t.dbf has no field\n"
       "Give the table's fields in the definition file, in order, or leave it out.\n"
       "t.dbf was left as it was.\n"},
      {"a field fewer",
       table,
       Definition({"4,C,CODE", "5.1,N,QTY"}),
       {"--batch", "--append", "t.def", "new.txt", "t.dbf"},
       1,
       "The fields of t.def are not those of t.dbf:\n"
       "  field 3: t.def has no field, t.dbf has OK L 1\n"
       "Give the table's fields in the definition file, in order, or leave it out.\n"
       "t.dbf was left as it was.\n"},
      {"no table",
       "",
       "",
       {"--batch", "--append", "new.txt", "t.dbf"},
       1,
       "t.dbf does not exist: --append adds records to an existing table.\n"},
      {"a kind of table that LOADTAB does not write",
       fox_base,
       "",
       {"--batch", "--append", "new.txt", "t.dbf"},
       1,
       "t.dbf is a table of version 0xFB: LOADTAB appends only to the dBASE III, dBASE IV, "
       "FoxPro 2 and Visual FoxPro tables it writes itself.\n"
       "t.dbf was left as it was.\n"},
      {"a definition file of another kind",
       table,
       Definition({"--kind vfp", "4,C,CODE", "5.1,N,QTY", "1,L,OK"}),
       {"--batch", "--append", "t.def", "new.txt", "t.dbf"},
       1,
       "t.dbf is a table of --kind dbase3, not one of --kind vfp: an append keeps the table's "
       "kind, so name none (or dbase3).\nt.dbf was left as it was.\n"},
      {"--kind of another kind",
       table,
       "",
       {"--batch", "--append", "--kind", "foxpro", "new.txt", "t.dbf"},
       1,
       "t.dbf is a table of --kind dbase3, not one of --kind foxpro: an append keeps the table's "
       "kind, so name none (or dbase3).\nt.dbf was left as it was.\n"},
      {"memo fields without their memo file",
       memo_table,
       "",
       {"--batch", "--append", "new.txt", "t.dbf"},
       1,
       "t.dbf has memo fields, but its memo file t.dbt is missing: the memos cannot be added.\n"
       "t.dbf was left as it was.\n"},
      {"two fields of one name",
       twice,
       "",
       {"--batch", "--append", "new.txt", "t.dbf"},
       1,
       "t.dbf has two fields named CODE (1 and 2): LOADTAB appends only to tables whose fields "
       "have names of their own.\nt.dbf was left as it was.\n"},
      {"with --overwrite",
       table,
       "",
       {"--batch", "--append", "--overwrite", "new.txt", "t.dbf"},
       2,
       ""},
      {"one name only",
       table,
       "",
       {"--batch", "--append", "t.dbf"},
       1,
       "Error:   You must enter 3 file names:  Definition File, Data File, dBase file.\n"
       "Syntax:  LOADTAB   Definition.Def   Ascii.Fil   dBase.dbf  <cr>\n"},
      {"--strict and a value refused",
       table,
       "",
       {"--batch", "--append", "--strict", "--typed", "new.txt", "t.dbf"},
       1,
       ""},
  };
  for (const auto& c : cases) {
    headless::Reset();
    std::filesystem::remove(dir.File("t.dbf"));
    if (!c.table.empty()) dir.Write("t.dbf", c.table);
    dir.Write("t.def", c.definition);
    dir.Write("new.txt", "C3,7,Y\r\nD4,x,\r\n");
    std::vector<const char*> argv{"loadtab"};
    for (const std::string& word : c.words) argv.push_back(word.c_str());
    EXPECT_EQ(loadtab::Main(static_cast<int>(argv.size()), argv.data()), c.status) << c.what;
    if (c.status == 1 && !c.said.empty()) {
      EXPECT_EQ(Stderr(), c.said) << c.what;
    }
    if (c.table.empty()) {
      EXPECT_FALSE(Exists("t.dbf")) << c.what;
    } else {
      EXPECT_EQ(dir.Read("t.dbf"), c.table) << c.what;
    }
  }
}

// Bytes behind the counted records (no end mark, a rest another writer
// left) are put back as they were by a failed append, and written over by
// one that succeeds.
TEST_F(LoadtabAppend, AFailedAppendPutsBackTheBytesBehindTheRecords) {
  const std::string table = ImportedTable(Fields, OldRecords);
  const std::string plain = table.substr(0, table.size() - 1);
  for (const std::string& old : {table, plain, plain + "left behind by another writer"}) {
    headless::Reset();
    dir.Write("t.dbf", old);
    dir.Write("new.txt", "C3,7,Y\r\nD4,\r\n");
    EXPECT_EQ(Run({"--batch", "--append", "--lines", "--strict", "new.txt", "t.dbf"}), 1);
    EXPECT_NE(Stderr().find("t.dbf was left as it was."), std::string::npos) << Stderr();
    EXPECT_EQ(dir.Read("t.dbf"), old);
    EXPECT_EQ(Run({"--batch", "--append", "--lines", "new.txt", "t.dbf"}), 0) << Stderr();
    EXPECT_EQ(dir.Read("t.dbf"), ImportedTable(Fields, AllRecords));
  }
}

TEST_F(LoadtabAppend, MemosGoBehindTheMemoFilesOwnAndGoAgainWithAFailure) {
  dir.Write("m.def", Definition({"4,C,CODE", "10,M,NOTE"}));
  dir.Write("old.txt", "A1,the first memo\r\n");
  ASSERT_EQ(Run({"--batch", "m.def", "old.txt", "m.dbf"}), 0) << Stderr();
  const std::string table = dir.Read("m.dbf");
  const std::string memo = dir.Read("m.dbt");
  dir.Write("more.txt", "B2,a second memo\r\nC3,\r\nD4,and a third\r\n");
  headless::Reset();
  EXPECT_EQ(Run({"--batch", "--append", "--strict", "--lines", "more.txt", "m.dbf"}), 0);
  EXPECT_EQ(
      Run({"--batch", "--append", "--strict", "--lines", "--header", "m.def", "more.txt", "m.dbf"}),
      0)
      << Stderr();
  // Memos of blocks 2 and 3, then 4, written behind block 1; the records
  // refer to them.
  const std::string appended = dir.Read("m.dbf");
  const std::string memos = dir.Read("m.dbt");
  EXPECT_EQ(memos.substr(0, 4), std::string("\x05\0\0\0", 4));
  EXPECT_EQ(memos.size(), 5u * 512);
  EXPECT_EQ(memos.substr(0, 1024).substr(4), memo.substr(4));
  EXPECT_EQ(memos.substr(1024, 15), "a second memo\x1a\x1a");
  EXPECT_EQ(memos.substr(2048, 13), "and a third\x1a\x1a");
  const std::string no_memo = " C3" + std::string(12, ' ');
  const std::string third = " D4" + std::string(11, ' ');
  EXPECT_EQ(appended.substr(appended.size() - 4 * 15 - 1),
            no_memo + third + "3" + no_memo + third + "4\x1a");
  // Esc's equal on the screen is an interrupt or a failure here: a value
  // refused by --strict after the memos were written.
  dir.Write("bad.txt", "E5,memo of a failed run\r\nF6\r\n");
  headless::Reset();
  EXPECT_EQ(Run({"--batch", "--append", "--strict", "--lines", "bad.txt", "m.dbf"}), 1);
  EXPECT_EQ(dir.Read("m.dbf"), appended);
  EXPECT_EQ(dir.Read("m.dbt"), memos);
}

TEST_F(LoadtabAppend, TheScreensQuestionOffersAppendWithTheOption) {
  dir.Write("t.def", Definition({"4,C,CODE", "5.1,N,QTY", "1,L,OK"}));
  headless::PushPause();
  headless::PushKey(keys::Char('x'));
  headless::PushPause();
  headless::PushKey(keys::Char('a'));
  headless::PushKey(keys::F2);
  headless::PushPause();
  headless::PushKey(keys::Esc);
  EXPECT_EQ(Run({"--append", "t.def", "new.txt", "t.dbf"}), 0);
  EXPECT_EQ(dir.Read("t.dbf"), ImportedTable(Fields, AllRecords));
  // The x, and the end of the program.
  EXPECT_EQ(headless::BeepCount(), 2);
}

// Without a definition file the screen shows the table's fields at once,
// within the field limit.
TEST_F(LoadtabAppend, OnTheScreenTheTablesFieldsAreEdited) {
  const std::string table = ImportedTable(Fields, OldRecords);
  EXPECT_EQ(Run({"--append", "--max-fields", "2", "new.txt", "t.dbf"}), 0);
  EXPECT_EQ(Row(4), "T.DBF has 3 fields; the limit is 2: run again with --max-fields 3.");
  EXPECT_EQ(Row(7), "Ending....");
  headless::Reset();
  headless::PushKey(keys::F2);
  headless::PushPause();
  headless::PushKey(keys::Esc);
  EXPECT_EQ(Run({"--append", "new.txt", "t.dbf"}), 0);
  EXPECT_EQ(dir.Read("t.dbf"), ImportedTable(Fields, AllRecords));
}

TEST_F(LoadtabAppend, OnTheScreenADefinitionThatDiffersEndsTheRun) {
  const std::string table = ImportedTable(Fields, OldRecords);
  dir.Write("t.def", Definition({"4,C,CODE", "5.1,N,QTY", "1,C,OK"}));
  headless::PushPause();
  headless::PushKey(keys::Char('A'));
  EXPECT_EQ(Run({"--append", "t.def", "new.txt", "t.dbf"}), 0);
  EXPECT_EQ(Row(4), "T.DBF exists.  Append to it, Overwrite it or Quit?");
  EXPECT_EQ(Row(6), "Press:  (A)ppend,  (O)verwrite  or  (Q)uit  -->");
  EXPECT_EQ(Row(7), "The fields of T.DEF are not those of T.DBF:");
  EXPECT_EQ(Row(8), "  field 3: T.DEF has OK C 1, T.DBF has OK L 1");
  EXPECT_EQ(Row(9), "Give the table's fields in the definition file, in order.");
  EXPECT_EQ(Row(12), "Ending....");
  EXPECT_EQ(dir.Read("t.dbf"), table);
}

}  // namespace
}  // namespace loadtab::testing
