#include "program_fixture.h"

namespace dumptab::testing {
namespace {

using namespace std::string_literals;
using console::headless::BeepCount;
using console::keys::Esc;

// Values that a plain text export could damage: commas, quotation marks,
// leading blanks, NUL padding, deleted records.
const std::vector<Field> Fields = {
    {"NAME", 'C', 12}, {"AMOUNT", 'N', 8, 2}, {"SINCE", 'D', 8}, {"OK", 'L', 1}, {"MEMO", 'M', 10}};
// A record of Fields: the flag byte, then each value as stored, blank-padded.
std::string Record(char flag, std::vector<std::string> values) {
  std::string record(1, flag);
  for (std::size_t i = 0; i < Fields.size(); ++i) {
    std::string value = i < values.size() ? values[i] : "";
    value.resize(static_cast<std::size_t>(Fields[i].width), ' ');
    record += value;
  }
  return record;
}

const std::vector<std::string> Records = {
    Record(' ', {"SMITH", "   12.50", "19920315", "T", "         7"}),
    Record('*', {"Doe, John", "   -3.00", "", "F"}),
    Record(' ', {"say \"hi\"", "    0.00", "", "?", "        12"}),
    Record(' ', {"  padded", "    1.00", "", "T"}),
    Record(' ', {"nul\0\0\0\0\0\0\0\0\0"s, "    5.50", "", "N"}),
};

class DumptabExport : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    Write("t.dbf", TableBytes(Fields, Records));
  }
};

TEST_F(DumptabExport, WritesEveryRecordQuotedAndTrimmed) {
  for (char flag : {'N', 'Y'}) {
    console::headless::Reset();
    std::filesystem::remove("out.txt");
    Save(flag, 'N');
    Type({Esc});
    EXPECT_EQ(Run({"t.dbf", "out.txt"}), 0);
    std::string f = flag == 'Y' ? "\"*\"," : "";
    std::string a = flag == 'Y' ? "\"\"," : "";
    EXPECT_EQ(Read("out.txt"), a + "\"SMITH\",\"   12.50\",\"19920315\",\"T\",\"         7\"\r\n" +
                                   f + "\"Doe, John\",\"   -3.00\",\"\",\"F\",\"\"\r\n" + a +
                                   "\"say \"\"hi\"\"\",\"    0.00\",\"\",\"?\",\"        12\"\r\n" +
                                   a + "\"  padded\",\"    1.00\",\"\",\"T\",\"\"\r\n" + a +
                                   "\"nul\",\"    5.50\",\"\",\"N\",\"\"\r\n")
        << flag;
    EXPECT_FALSE(Exists("out.def"));
    EXPECT_EQ(console::headless::LastLeave(), console::Leave::Cleared);
  }
}

const std::string Header =
    "Definition file for: OUT.TXT.  Use with LOADTAB to create dBase files.\r\n"
    "Lines 1-4 (instructions to you) are REQUIRED.  On line #5, begin defining\r\n"
    "each field.  Each line MUST have 3 parts (separated by 2 commas):  the\r\n"
    "field's WIDTH, TYPE (CNDLM) and NAME.  For example:   30, C, Address \r\n";

TEST_F(DumptabExport, WritesTheDefinitionFileAfterTheExport) {
  Save('Y', 'Y');
  Type({Esc});
  EXPECT_EQ(Run({"t.dbf", "out.txt"}), 0);
  EXPECT_EQ(Read("out.def"), Header +
                                 "     1 , C , Deleted Fl\r\n"
                                 "    12 , C , NAME      \r\n"
                                 "   8.2 , N , AMOUNT    \r\n"
                                 "     8 , D , SINCE     \r\n"
                                 "     1 , L , OK        \r\n"
                                 "    10 , M , MEMO      \r\n");
  EXPECT_EQ(Read("out.txt").substr(0, 12), "\"\",\"SMITH\",\"");
}

TEST_F(DumptabExport, UpperCaseNamesGiveAnUpperCaseDefinitionFile) {
  std::filesystem::rename("t.dbf", "T.DBF");
  Save('N', 'Y');
  Type({Esc});
  EXPECT_EQ(Run({"T.DBF", "../OUT.TXT"}), 0);
  EXPECT_TRUE(Exists("../OUT.TXT"));
  EXPECT_EQ(Read("../OUT.DEF").substr(0, 40), "Definition file for: ../OUT.TXT.  Use wi");
  std::filesystem::remove("../OUT.TXT");
  std::filesystem::remove("../OUT.DEF");
}

TEST_F(DumptabExport, RenamedAndAddedEntriesGiveEmptyColumns) {
  // Entry 2 renamed; a new entry 3 (ctrl-A on AMOUNT) named EXTRA.
  Type({console::keys::CtrlHome});
  Type("RENAMED");
  Type({console::keys::Down, console::keys::CtrlA});
  Type("EXTRA");
  Save('N', 'Y');
  Type({Esc});
  EXPECT_EQ(Run({"t.dbf", "out.txt"}), 0);
  std::string text = Read("out.txt");
  EXPECT_EQ(text.substr(0, text.find('\n') + 1),
            "\"\",\"\",\"   12.50\",\"19920315\",\"T\",\"         7\"\r\n");
  // The new entry has width 0: the definition file stops before it.
  EXPECT_EQ(Read("out.def"), Header + "    12 , C , RENAMED   \r\n");
}

// Entries the user leaves alone are their own fields, even where the
// library cannot tell the names apart; a renamed entry is the field of its
// new name.
TEST_F(DumptabExport, EntriesLeftAloneKeepTheirFieldsRenamedOnesGoByName) {
  Write("w.dbf", TableBytes({{"XY", 'C', 1},
                             {"NAME", 'C', 2},
                             {"name", 'C', 2},
                             {"ABCDEFGHIJK", 'C', 1},
                             {"ABCDEFGHIJL", 'C', 1}},
                            {" xaabbcd"}));
  Type({console::keys::CtrlHome});
  Type("NAME");
  Save('N', 'N');
  Type({Esc});
  EXPECT_EQ(Run({"w.dbf", "out.txt"}), 0);
  EXPECT_EQ(Read("out.txt"), "\"aa\",\"aa\",\"bb\",\"c\",\"d\"\r\n");
}

TEST_F(DumptabExport, EscDuringTheExportKeepsTheLinesWritten) {
  Save('N', 'N');
  console::headless::PushKey(Esc);  // typed ahead, seen by the first poll
  EXPECT_EQ(Run({"t.dbf", "out.txt"}), 0);
  EXPECT_EQ(Read("out.txt"), "\"SMITH\",\"   12.50\",\"19920315\",\"T\",\"         7\"\r\n");
}

TEST_F(DumptabExport, OtherKeysDuringTheExportAreDropped) {
  Save('N', 'N');
  console::headless::PushText("x");
  Type({Esc});
  EXPECT_EQ(Run({"t.dbf", "out.txt"}), 0);
  std::string text = Read("out.txt");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
  EXPECT_EQ(console::headless::PendingKeys(), 0);
}

// A batch run says the same in a line; with --strict it fails the run.
TEST_F(DumptabExport, AMissingMemoFileFailsAStrictRun) {
  const std::string notice = "Memo file not found: memo fields hold block numbers.  (no t.dbt)\n";
  EXPECT_EQ(Run({"--batch", "t.dbf", "out.txt"}), 0);
  EXPECT_EQ(console::headless::BatchOutput(), notice + "5 records of t.dbf written to out.txt.\n");
  console::headless::Reset();
  EXPECT_EQ(Run({"--batch", "--overwrite", "--strict", "t.dbf", "out.txt"}), 1);
  EXPECT_EQ(console::headless::BatchOutput(),
            notice +
                "Failed by --strict: the run gave 1 warning (run without --strict to accept "
                "them).\nThe export of t.dbf to out.txt failed.\nout.txt was left as it was.\n");
}

// The memo file is missing: a save says so on the message row and waits for
// a key; with the memo field deleted from the export there is nothing to say.
TEST_F(DumptabExport, AMissingMemoFileIsToldWhenMemosAreExported) {
  const std::string notice = "Memo file not found: memo fields hold block numbers.  Press a key.";
  auto told = [&] {
    int count = 0;
    for (const std::string& screen : console::headless::ScreensAtKeys())
      if (screen.substr(20 * 80 + 4, notice.size()) == notice) ++count;
    return count;
  };
  Save('N', 'N');
  Type(" ");
  Type({Esc});
  EXPECT_EQ(Run({"t.dbf", "out.txt"}), 0);
  EXPECT_EQ(told(), 1);

  console::headless::Reset();
  std::filesystem::remove("out.txt");
  Type({console::keys::CtrlPgDn, console::keys::CtrlD});
  Save('N', 'N');
  Type({Esc});
  EXPECT_EQ(Run({"t.dbf", "out.txt"}), 0);
  EXPECT_EQ(told(), 0);
  const std::string text = Read("out.txt");
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "\"SMITH\",\"   12.50\",\"19920315\",\"T\"\r\n");
}

// Memo references that lead nowhere in the memo file: the export goes on
// with the references as stored, and the message row counts them.
TEST_F(DumptabExport, DamagedMemoReferencesAreCountedOnTheMessageRow) {
  Write("m.dbt", MemoFile("a memo"));
  Write("m.dbf", TableBytes({{"NOTES", 'M', 10}}, {"          1", "         99", "        98 "}, -1,
                            {}, 0x83));
  const std::string notice = "2 memos not found: the cells hold the references.  Press a key.";
  Save('N', 'N');
  Type(" ");
  Type({Esc});
  EXPECT_EQ(Run({"m.dbf", "out.txt"}), 0);
  int told = 0;
  for (const std::string& screen : console::headless::ScreensAtKeys())
    if (screen.substr(20 * 80 + 4, notice.size()) == notice) ++told;
  EXPECT_EQ(told, 1);
  // As other values, without the blanks at their end.
  EXPECT_EQ(Read("out.txt"), "\"a memo\"\r\n\"        99\"\r\n\"       98\"\r\n");
}

TEST_F(DumptabExport, ASecondSaveReplacesTheFirstExport) {
  // Each save tells that the memo file is missing, and waits for a key.
  Save('Y', 'N');
  Type(" ");
  Save('N', 'N');
  Type(" ");
  Type({Esc});
  EXPECT_EQ(Run({"t.dbf", "out.txt"}), 0);
  EXPECT_EQ(Read("out.txt").substr(0, 9), "\"SMITH\",\"");
}

}  // namespace
}  // namespace dumptab::testing

namespace dumptab::testing {
namespace {

// The progress number as the user sees it, read as each key typed during the
// export is taken: one key per record, so the screen at the k-th key shows k.
TEST_F(ProgramTest, TheProgressLineShowsEachRecordNumber) {
  const int records = 1234;
  Write("t.dbf", TableBytes({{"A", 'C', 4}}, std::vector<std::string>(records, " abcd")));
  Save('n', 'n');
  for (int i = 0; i < records; ++i) console::headless::PushKey(console::keys::Char('x'));
  EXPECT_EQ(Run({"t.dbf", "out.txt"}), 0);
  int seen = 0;
  for (const std::string& screen : console::headless::ScreensAtKeys()) {
    std::string row = screen.substr(22 * 80, 80);
    if (row.find("Working on record") == std::string::npos) continue;
    ++seen;
    row.erase(row.find_last_not_of(' ') + 1);
    ASSERT_EQ(row.substr(17), "Working on record #  (Esc = Cancel) :   " + std::to_string(seen));
  }
  EXPECT_EQ(seen, records);
  EXPECT_EQ(console::headless::PendingKeys(), 0);
}

}  // namespace
}  // namespace dumptab::testing

namespace dumptab::testing {
namespace {

// A table of 145 fields with --max-fields 146: the editor pages to its last
// entries and back, and a save exports every column with the flag column and
// writes a definition line for each.
TEST_F(ProgramTest, AWideTablePagesAndExportsEveryColumn) {
  std::vector<Field> wide;
  std::string record = " ";
  std::string line = "\"\"";
  for (int i = 1; i <= 145; ++i) {
    std::string name = "F";
    wide.push_back({name += std::to_string(i), 'C', 3});
    const std::string value = std::to_string(100 + i);
    record += value;
    line += ",\"";
    line += value;
    line += '"';
  }
  // dBASE III tables hold at most 128 fields; this one is dBASE IV.
  Write("wide.dbf", TableBytes(wide, {record, record}, -1, {}, 4));
  for (int i = 0; i < 11; ++i) Type({console::keys::PgDn});
  Type({console::keys::CtrlPgUp});
  Save('Y', 'Y');
  Type({Esc});
  EXPECT_EQ(Run({"--max-fields", "146", "wide.dbf", "out.txt"}), 0);
  EXPECT_EQ(Read("out.txt"), line + "\r\n" + line + "\r\n");
  const std::string definition = Read("out.def");
  // The header, the kind line of a dBASE IV table and a line per entry.
  EXPECT_EQ(std::count(definition.begin(), definition.end(), '\n'), 4 + 1 + 146);
  EXPECT_NE(definition.find("\r\n--kind dbase4\r\n"), std::string::npos);
  EXPECT_NE(definition.find("     3 , C , F145      \r\n"), std::string::npos);

  // The screen at the key after the eleventh PgDn: entries 144 to 146 on
  // rows 7 to 9, the cursor's entry 145 among them, the counters of 146.
  const auto& screens = console::headless::ScreensAtKeys();
  ASSERT_GE(screens.size(), 12u);
  auto text = [&](int screen, int row, int column, int length) {
    return screens[screen].substr(static_cast<std::size_t>((row - 1) * 80 + column - 1),
                                  static_cast<std::size_t>(length));
  };
  EXPECT_EQ(text(11, 7, 4, 16), " 144  F143      ");
  EXPECT_EQ(text(11, 9, 4, 16), " 146  F145      ");
  EXPECT_EQ(text(11, 10, 4, 16), std::string(16, ' '));
  EXPECT_EQ(text(11, 16, 65, 7), "    146");
  EXPECT_EQ(text(11, 19, 65, 7), "    436");
  EXPECT_EQ(text(12, 7, 4, 16), "   1  Deleted Fl");
}

}  // namespace
}  // namespace dumptab::testing
