// Interactive runs of the whole program: the start-up, the editor and the import.
#include "scenario.h"

#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fields/command_line.h"
#include "fields/field_table.h"
#include "platform/console/keys.h"
#include "platform/files/files.h"

namespace loadtab::testing {
namespace {

namespace keys = console::keys;
namespace headless = console::headless;

// Columns CODE, a skipped one, DAY, AMOUNT, OK, NOTE and a skipped last one.
const std::string CustomerDefinition = Definition({
    "     5 , C , CODE",
    "    -1 , X , SKIP",
    "     8 , D , DAY",
    "     6 , N , AMOUNT",
    "     1 , L , OK",
    "     4 , C , NOTE",
    "    -1 , C , LAST",
});

const std::string CustomerData =
    "\"A1\",x,20240131,12.5,T,\"a,b\",zz\r\n"
    // Leading blanks go, trailing ones stay; a quoted number keeps its blanks.
    "  B2  ,\"y\",19991231,\"  -3\",False,toolong,last\r\n"
    // A short line takes its missing items from the next one.
    "C3,s\r\n"
    "20000101,1,T,n,l\r\n"
    // A long line starts the next record with its extra items.
    "D4,s,20010101,2,F,\"two\r\nlines\",l,E5\r\n"
    ",20020202,3,T,e,l\r\n"
    // An empty last line is one more record, all blank.
    "\r\n"
    "\x1a";

const std::vector<ExpectedField> CustomerFields = {
    {"CODE", 'C', 5}, {"DAY", 'D', 8}, {"AMOUNT", 'N', 6}, {"OK", 'L', 1}, {"NOTE", 'C', 4}};

const std::vector<std::string> CustomerRecords = {
    "A1   2024013112.5  Ta,b ",  "B2   19991231  -3  Ftool", "C3   200001011     Tn   ",
    "D4   200101012     Ftwo\r", "E5   200202023     Te   ", "                        ",
};

class LoadtabInteractive : public Scenario {
 protected:
  void WriteCustomerFiles() {
    dir.Write("cust.def", CustomerDefinition);
    dir.Write("cust.txt", CustomerData);
  }
};

struct StartupFailure {
  std::string what;
  std::vector<std::string> files;
  std::initializer_list<std::string> words;
  std::vector<std::string> rows;  // from row 3
};

TEST_F(LoadtabInteractive, AFailedCheckEndsWithItsMessage) {
  const std::string names =
      "Error:   You must enter 3 file names:  Definition File, Data File, dBase file.";
  const std::string syntax = "Syntax:  LOADTAB   Definition.Def   Ascii.Fil   dBase.dbf  <cr>";
  const StartupFailure cases[] = {
      {"no names", {}, {}, {names, syntax, "", "", "Ending...."}},
      {"two names",
       {"cust.def", "cust.txt"},
       {"cust.def", "cust.txt"},
       {names, syntax, "", "", "Ending...."}},
      {"ASCII file missing",
       {"cust.def"},
       {"cust.def", "Cust.txt", "cust.dbf"},
       {"I can't find either CUST.DEF or CUST.TXT or both.", "", "", "Ending...."}},
      {"definition file missing",
       {"cust.txt"},
       {"cust.def", "cust.txt", "cust.dbf"},
       {"I can't find either CUST.DEF or CUST.TXT or both.", "", "", "Ending...."}},
      {"a directory is no file",
       {"cust.def"},
       {"cust.def", ".", "cust.dbf"},
       {"I can't find either CUST.DEF or . or both.", "", "", "Ending...."}},
      {"names as typed",
       {"CUST.DEF", "CUST.TXT"},
       {"cust.def", "cust.txt", "x"},
       {"I can't find either CUST.DEF or CUST.TXT or both.", "", "", "Ending...."}},
  };
  for (const StartupFailure& c : cases) {
    headless::Reset();
    for (const std::string& file : c.files) dir.Write(file, "x");
    EXPECT_EQ(Run(c.words), 0) << c.what;
    EXPECT_TRUE(Row(1).starts_with("  KVX Tool Kit  (ASCII to DBF)")) << c.what;
    EXPECT_EQ(headless::AttrAt(1, 80), 0x4F) << c.what;
    EXPECT_EQ(Row(2), "") << c.what;
    for (std::size_t i = 0; i < c.rows.size(); ++i)
      EXPECT_EQ(Row(3 + static_cast<int>(i)), c.rows[i]) << c.what << ", row " << 3 + i;
    EXPECT_EQ(headless::BeepCount(), 1) << c.what;
    EXPECT_EQ(headless::LastLeave(), console::Leave::KeepMessages) << c.what;
    for (const std::string& file : c.files) std::filesystem::remove(dir.File(file));
  }
}

TEST_F(LoadtabInteractive, NotEnoughSpaceForTwiceTheAsciiFile) {
  dir.Write("cust.def", CustomerDefinition);
  // A sparse file as large as the free space: twice its length never fits.
  std::int64_t size = files::DiskFree(dir.File("cust.dbf")) + 1;
  ASSERT_GT(size, 1);
  dir.Write("big.txt", "");
  ASSERT_EQ(::truncate(dir.File("big.txt").c_str(), size), 0);
  EXPECT_EQ(Run({"cust.def", "big.txt", "cust.dbf"}), 0);
  EXPECT_EQ(Row(3), "Sorry, there's not enough disk space.");
  EXPECT_EQ(Row(4), "We need a minimum of  " + std::to_string(2 * size) + "  bytes.");
  EXPECT_EQ(Row(7), "Ending....");
  EXPECT_FALSE(std::filesystem::exists(dir.File("cust.dbf")));
}

TEST_F(LoadtabInteractive, OverwritePromptRepeatsUntilOorQ) {
  WriteCustomerFiles();
  dir.Write("cust.dbf", "old table");
  headless::PushPause();
  headless::PushKey(keys::F1);
  headless::PushPause();
  headless::PushKey(keys::Char('Q'));
  EXPECT_EQ(Run({"cust.def", "cust.txt", "cust.dbf"}), 0);
  const std::vector<std::string> rows = {
      "",
      "CUST.DBF exists.  Overwrite it or Quit?",
      "",
      "Press:  (O)verwrite  or  (Q)uit  -->",
      "CUST.DBF exists.  Overwrite it or Quit?",
      "",
      "Press:  (O)verwrite  or  (Q)uit  -->",
      "",
      "Ending....",
  };
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(Row(3 + static_cast<int>(i)), rows[i]) << "row " << 3 + i;
  EXPECT_EQ(headless::BeepCount(), 2);
  EXPECT_EQ(dir.Read("cust.dbf"), "old table");
}

TEST_F(LoadtabInteractive, LowerCaseOOverwritesWhenTheTableIsSaved) {
  WriteCustomerFiles();
  dir.Write("cust.dbf", "old table");
  headless::PushPause();
  headless::PushKey(keys::Char('o'));
  headless::PushKey(keys::F2);
  headless::PushPause();
  headless::PushKey(keys::Esc);
  EXPECT_EQ(Run({"cust.def", "cust.txt", "cust.dbf"}), 0);
  EXPECT_EQ(dir.Read("cust.dbf"), ImportedTable(CustomerFields, CustomerRecords));
  EXPECT_EQ(headless::LastLeave(), console::Leave::Cleared);
  EXPECT_EQ(Row(1), "");
}

TEST_F(LoadtabInteractive, ATableNameWithoutExtensionAsksAboutTheFileItWouldReplace) {
  WriteCustomerFiles();
  dir.Write("cust.dbf", "old table");
  headless::PushPause();
  headless::PushKey(keys::Char('q'));
  EXPECT_EQ(Run({"cust.def", "cust.txt", "cust"}), 0);
  EXPECT_EQ(Row(4), "CUST.DBF exists.  Overwrite it or Quit?");
  EXPECT_EQ(dir.Read("cust.dbf"), "old table");
}

// The question and the save name the whole name; the save builds it.
TEST_F(LoadtabInteractive, ANameWithBlanksIsAskedAboutAndSavedWhole) {
  WriteCustomerFiles();
  dir.Write("Sales Report.dbf", "old table");
  dir.Write("Sales.dbf", "another table");
  headless::PushPause();
  headless::PushKey(keys::Char('q'));
  EXPECT_EQ(Run({"cust.def", "cust.txt", "Sales Report.dbf"}), 0);
  EXPECT_EQ(Row(4), "SALES REPORT.DBF exists.  Overwrite it or Quit?");
  EXPECT_EQ(dir.Read("Sales Report.dbf"), "old table");

  headless::Reset();
  headless::PushPause();
  headless::PushKey(keys::Char('o'));
  headless::PushPause();
  headless::PushKey(keys::F2);
  headless::PushPause();
  headless::PushKey(keys::Esc);
  EXPECT_EQ(Run({"cust.def", "cust.txt", "Sales Report.dbf"}), 0);
  EXPECT_EQ(dir.Read("Sales Report.dbf"), ImportedTable(CustomerFields, CustomerRecords));
  EXPECT_EQ(dir.Read("Sales.dbf"), "another table");
  EXPECT_FALSE(Exists("Report.dbf"));
}

// On the screen the warning waits for a key before the editor comes up.
TEST_F(LoadtabInteractive, FieldLinesAmongTheInstructionLinesAreWarnedOf) {
  dir.Write("cust.def", "5,C,CODE\r\n2\r\n3\r\n4\r\n5,C,NAME\r\n");
  dir.Write("cust.txt", "A1,x\r\n");
  // The wait takes a key typed after the warning; keys typed before it are dropped.
  for (const console::Key key : {keys::Char(' '), keys::F2, keys::Esc}) {
    headless::PushPause();
    headless::PushKey(key);
  }
  EXPECT_EQ(Run({"cust.def", "cust.txt", "cust.dbf"}), 0);
  ASSERT_FALSE(headless::ScreensAtKeys().empty());
  const std::string& warned = headless::ScreensAtKeys()[0];
  EXPECT_NE(warned.find("Warning: CUST.DEF: line 1 reads as a field line"), std::string::npos);
  EXPECT_NE(warned.find("Press a key . . ."), std::string::npos);
  // Then the editor, whose save builds the table of the fields read.
  EXPECT_EQ(dir.Read("cust.dbf"), ImportedTable({{"NAME", 'C', 5}}, {"A1   ", "x    "}));
  EXPECT_EQ(headless::PendingKeys(), 0);
}

TEST_F(LoadtabInteractive, ImportWritesTheTableByteForByte) {
  WriteCustomerFiles();
  headless::PushKey(keys::F2);
  headless::PushPause();
  headless::PushKey(keys::Esc);
  EXPECT_EQ(Run({"cust.def", "cust.txt", "cust.dbf"}), 0);
  EXPECT_EQ(dir.Read("cust.dbf"), ImportedTable(CustomerFields, CustomerRecords));
  EXPECT_EQ(headless::PendingKeys(), 0);
}

TEST_F(LoadtabInteractive, SavingTwiceGivesTheSameTable) {
  WriteCustomerFiles();
  headless::PushKey(keys::F2);
  headless::PushPause();
  headless::PushKey(keys::F2);
  headless::PushPause();
  headless::PushKey(keys::Esc);
  EXPECT_EQ(Run({"cust.def", "cust.txt", "cust.dbf"}), 0);
  EXPECT_EQ(dir.Read("cust.dbf"), ImportedTable(CustomerFields, CustomerRecords));
}

TEST_F(LoadtabInteractive, EscDuringTheImportKeepsTheRecordBeingWorkedOn) {
  WriteCustomerFiles();
  headless::PushKeys({keys::F2, keys::Esc});
  headless::PushPause();
  headless::PushKey(keys::Esc);
  EXPECT_EQ(Run({"cust.def", "cust.txt", "cust.dbf"}), 0);
  EXPECT_EQ(dir.Read("cust.dbf"), ImportedTable(CustomerFields, {CustomerRecords[0]}));
}

TEST_F(LoadtabInteractive, OtherKeysDuringTheImportAreTakenOnePerRecord) {
  WriteCustomerFiles();
  headless::PushKeys({keys::F2, keys::Char('x'), keys::F3, keys::Char('y')});
  headless::PushPause();
  headless::PushKey(keys::Esc);
  EXPECT_EQ(Run({"cust.def", "cust.txt", "cust.dbf"}), 0);
  EXPECT_EQ(dir.Read("cust.dbf"), ImportedTable(CustomerFields, CustomerRecords));
  EXPECT_EQ(headless::PendingKeys(), 0);

  // One key per record: the Esc behind three other keys stops the import
  // at the fourth record, not at the first.
  headless::Reset();
  std::filesystem::remove(dir.File("cust.dbf"));
  headless::PushKeys({keys::F2, keys::Char('x'), keys::F3, keys::Char('y'), keys::Esc});
  EXPECT_EQ(Run({"cust.def", "cust.txt", "cust.dbf"}), 0);
  EXPECT_EQ(dir.Read("cust.dbf"),
            ImportedTable(CustomerFields, std::vector<std::string>(CustomerRecords.begin(),
                                                                   CustomerRecords.begin() + 4)));
  EXPECT_EQ(headless::PendingKeys(), 0);
}

TEST_F(LoadtabInteractive, AWidthChangedInTheEditorIsTheWidthImported) {
  WriteCustomerFiles();
  // Name, Type, then Width of CODE: 3 instead of 5.
  headless::PushKeys({keys::Tab, keys::Tab, keys::CtrlHome});
  headless::PushText("3");
  headless::PushKeys({keys::Enter, keys::F2});
  headless::PushPause();
  headless::PushKey(keys::Esc);
  EXPECT_EQ(Run({"cust.def", "cust.txt", "cust.dbf"}), 0);
  std::vector<ExpectedField> fields = CustomerFields;
  fields[0].width = 3;
  std::vector<std::string> records;
  for (const std::string& record : CustomerRecords)
    records.push_back(record.substr(0, 3) + record.substr(5));
  EXPECT_EQ(dir.Read("cust.dbf"), ImportedTable(fields, records));
}

// The widths of a GIS table's definition file pass through the editor: its
// cells left as they were, F2 builds N 24.15 and N 18 with --typed.
TEST_F(LoadtabInteractive, AGisTablesWideNumbersPassThroughTheEditor) {
  dir.Write("gis.def", Definition({"8,C,NAME", "24.15,N,AREA", "18,N,POP"}));
  dir.Write("gis.txt", "Paris,105.4,2148000\r\ntiny,1e-07,\r\n");
  // Through every cell of AREA and POP, then the save.
  headless::PushKey(keys::Down);
  for (int i = 0; i < 7; ++i) headless::PushKey(keys::Enter);
  headless::PushKey(keys::F2);
  headless::PushPause();
  headless::PushKey(keys::Esc);
  EXPECT_EQ(Run({"--typed", "gis.def", "gis.txt", "gis.dbf"}), 0);
  EXPECT_EQ(headless::BeepCount(), 1) << "the save's alone, no cell refused";
  EXPECT_EQ(dir.Read("gis.dbf"),
            ImportedTable({{"NAME", 'C', 8}, {"AREA", 'N', 24, 15}, {"POP", 'N', 18}},
                          {"Paris        105.400000000000000           2148000",
                           "tiny           0.000000100000000                  "}));
}

TEST_F(LoadtabInteractive, ARefusedFieldNameLeavesNoTable) {
  dir.Write("cust.def", Definition({"5,C,CODE", "5,C,NAME", "5,C,BAD-NAME"}));
  dir.Write("cust.txt", "a,b,c\r\n");
  headless::PushKey(keys::F2);
  headless::PushPause();
  headless::PushKey(keys::Enter);  // the key the message waits for
  headless::PushPause();
  headless::PushKey(keys::Esc);
  EXPECT_EQ(Run({"cust.def", "cust.txt", "cust.dbf"}), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.File("cust.dbf")));
  EXPECT_EQ(headless::PendingKeys(), 0);
}

// What --typed and --lines counted shows on the message row after the
// import, one message at a time, each until a key.
TEST_F(LoadtabInteractive, TheOptionsCountsShowOnTheMessageRowAfterTheImport) {
  dir.Write("cust.def", Definition({"8,D,DAY", "5.1,N,AMOUNT"}));
  dir.Write("cust.txt", "2024-01-31,1.25\r\nyesterday\r\n2024-02-30,x,extra\r\n");
  headless::PushKey(keys::F2);
  headless::PushPause();
  headless::PushKey(keys::Enter);
  headless::PushPause();
  headless::PushKey(keys::Enter);
  headless::PushPause();
  headless::PushKey(keys::Enter);
  headless::PushPause();
  headless::PushKey(keys::Esc);
  EXPECT_EQ(Run({"--typed", "--lines", "cust.def", "cust.txt", "cust.dbf"}), 0);
  const std::vector<std::string>& screens = headless::ScreensAtKeys();
  ASSERT_EQ(screens.size(), 5u);
  auto message_row = [&](int key) { return screens[key].substr(20 * 80 + 4, 70); };
  EXPECT_EQ(message_row(1),
            fields::FixedText("4 values changed in 2 fields, the first in record 1", 70));
  EXPECT_EQ(message_row(2),
            fields::FixedText("--lines: 1 short line, the first in record 2: fields blank", 70));
  EXPECT_EQ(message_row(3),
            fields::FixedText("--lines: 1 long line, the first in record 3: items dropped", 70));
  EXPECT_EQ(headless::PendingKeys(), 0);
}

TEST_F(LoadtabInteractive, AFaultyDefinitionLineEndsWithTheReport) {
  dir.Write("cust.def", Definition({"5,C,CODE", "", "  10 , X , NAME  "}));
  dir.Write("cust.txt", "a,b\r\n");
  headless::PushPause();
  headless::PushKey(keys::Enter);
  EXPECT_EQ(Run({"cust.def", "cust.txt", "cust.dbf"}), 0);
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(Row(2), "Error in CUST.DEF at line  7 .  Press a key to end.");
  EXPECT_EQ(Row(3), "");
  EXPECT_EQ(Row(4), "");
  EXPECT_EQ(Row(5), "10 , X , NAME");
  EXPECT_EQ(Row(6), "");
  EXPECT_EQ(headless::TextAt(7, 1, 70),
            fields::FixedText("Invalid field type: X.  It must be one of these: CNLMD", 70));
  EXPECT_EQ(headless::BeepCount(), 1);
  EXPECT_EQ(headless::PendingKeys(), 0);
  EXPECT_EQ(headless::LastLeave(), console::Leave::KeepMessages);
  EXPECT_FALSE(std::filesystem::exists(dir.File("cust.dbf")));
}

TEST_F(LoadtabInteractive, AnUnreadableDefinitionFileEndsTheProgram) {
  dir.Write("cust.txt", "a\r\n");
  EXPECT_EQ(Run({"/proc/self/mem", "cust.txt", "cust.dbf"}), 0);
  EXPECT_EQ(Row(3), "I can't read /PROC/SELF/MEM.  Input/output error.");
  EXPECT_EQ(Row(6), "Ending....");
  EXPECT_EQ(headless::BeepCount(), 1);
}

TEST_F(LoadtabInteractive, TheFieldLimitWarnsWaitsAndKeepsTwentyFiveFields) {
  // 25 without the option; the option's value with it, in the warning too.
  for (int limit : {40, 25}) {
    SCOPED_TRACE(limit);
    headless::Reset();
    std::filesystem::remove(dir.File("many.dbf"));
    std::string lines;
    for (int i = 1; i <= limit + 2; ++i) lines += "2,C,F" + std::to_string(i) + "\r\n";
    dir.Write("many.def", "1\r\n2\r\n3\r\n4\r\n" + lines);
    dir.Write("many.txt", "a\r\n");
    headless::PushPause();
    headless::PushKey(keys::Char('x'));
    headless::PushKey(keys::F2);
    headless::PushPause();
    headless::PushKey(keys::Esc);
    if (limit == 25) {
      EXPECT_EQ(Run({"many.def", "many.txt", "many.dbf"}), 0);
    } else {
      EXPECT_EQ(Run({"--max-fields=40", "many.def", "many.txt", "many.dbf"}), 0);
    }
    ASSERT_FALSE(headless::ScreensAtKeys().empty());
    std::string stopping = headless::ScreensAtKeys().front().substr(3 * 80, 80);
    stopping.erase(stopping.find_last_not_of(' ') + 1);
    EXPECT_EQ(stopping, "Stopping at:  " + fields::NumberText(limit) + "   Press a key . . .");
    std::vector<ExpectedField> fields;
    for (int i = 1; i <= limit; ++i) {
      std::string name = "F";
      name += std::to_string(i);
      fields.push_back({name, 'C', 2});
    }
    std::string record(static_cast<std::size_t>(2 * limit), ' ');
    record[0] = 'a';
    EXPECT_EQ(dir.Read("many.dbf"), ImportedTable(fields, {record}));
  }

  // The warning waits for a key of its own: the F2 typed there saves
  // nothing, and the Esc that follows leaves the editor without a table.
  headless::Reset();
  std::filesystem::remove(dir.File("many.dbf"));
  headless::PushPause();
  headless::PushKey(keys::F2);
  headless::PushPause();
  headless::PushKey(keys::Esc);
  EXPECT_EQ(Run({"many.def", "many.txt", "many.dbf"}), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.File("many.dbf")));
  EXPECT_EQ(headless::PendingKeys(), 0);
  ASSERT_FALSE(headless::ScreensAtKeys().empty());
  const std::string& warning = headless::ScreensAtKeys().front();
  std::vector<std::string> rows;
  for (int row = 3; row <= 4; ++row) {
    std::string text = warning.substr(static_cast<std::size_t>(row - 1) * 80, 80);
    rows.push_back(text.erase(text.find_last_not_of(' ') + 1));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "Your file has more fields than this version can handle:   25",
                      "Stopping at:   25   Press a key . . ."}));
}

TEST_F(LoadtabInteractive, OnlySkippedColumnsGiveTheEditorOneEmptyEntry) {
  dir.Write("skip.def", Definition({"-1,C,A", "-1,C,B"}));
  dir.Write("skip.txt", "a,b\r\n");
  headless::PushKey(keys::Esc);
  EXPECT_EQ(Run({"skip.def", "skip.txt", "skip.dbf"}), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.File("skip.dbf")));
  EXPECT_EQ(headless::LastLeave(), console::Leave::Cleared);
}

}  // namespace
}  // namespace loadtab::testing

namespace loadtab::testing {
namespace {

// A definition file of another kind on the screen: F2 builds that kind of
// table, and the Width cell keeps the kind's rule.
class LoadtabKinds : public Scenario {
 protected:
  void WriteFiles() {
    dir.Write("vfp.def", Definition({"--kind vfp", "4 , I , QTY", "3 , C NULL , NOTE"}));
    dir.Write("vfp.txt", "42,ab\r\n-1,\r\n");
  }
};

TEST_F(LoadtabKinds, F2BuildsTheTableOfTheDefinitionFilesKind) {
  WriteFiles();
  headless::PushKey(keys::F2);
  headless::PushPause();
  headless::PushKey(keys::Esc);
  EXPECT_EQ(Run({"--typed", "vfp.def", "vfp.txt", "vfp.dbf"}), 0);
  const std::string table = dir.Read("vfp.dbf");
  ASSERT_GT(table.size(), 32u + 3 * 32 + 1 + 263u);
  EXPECT_EQ(table[0], '\x30');
  const std::size_t first = 32 + 3 * 32 + 1 + 263;
  // The flag, QTY, NOTE and _NullFlags (NOTE's NULL bit 0x01).
  EXPECT_EQ(table.substr(first, 2 * 9),
            std::string(" \x2A\0\0\0ab \0 \xFF\xFF\xFF\xFF   \x01", 18));
}

TEST_F(LoadtabKinds, TheWidthCellTakesTheKindsWidth) {
  WriteFiles();
  // To QTY's Width cell, where 5 is refused.
  headless::PushKeys({keys::Tab, keys::Tab, keys::Char('5'), keys::Enter});
  headless::PushPause();
  headless::PushKey(keys::Esc);
  headless::PushPause();
  headless::PushKey(keys::Esc);
  Run({"vfp.def", "vfp.txt", "vfp.dbf"});
  const std::vector<std::string>& screens = headless::ScreensAtKeys();
  bool said = false;
  for (const std::string& screen : screens)
    said = said || screen.find("Visual FoxPro I fields must be 4 bytes wide.") != std::string::npos;
  EXPECT_TRUE(said);
  EXPECT_FALSE(Exists("vfp.dbf"));
}

}  // namespace
}  // namespace loadtab::testing
