/*
 * Runs the program on the headless console up to the editor and checks what it says when something
 * stands in the way: the arguments, the disk space, an existing output file, the table's header or
 * its number of fields. Keys are queued before a run and answer its questions in order. Refused
 * and accepted starts both return 0, so the tests tell them apart by the screen rows and by
 * LastLeave: KeepMessages after a refusal, Cleared after the editor ran. A test with several runs
 * calls Reset between them.
 */
#include <sys/statvfs.h>

#include "fields/command_line.h"
#include "program_fixture.h"

namespace dumptab::testing {
namespace {

using console::headless::BeepCount;
using console::headless::LastLeave;
using Lines = std::vector<std::string>;

const std::vector<Field> ThreeFields = {
    {"NAME", 'C', 10}, {"AMOUNT", 'N', 8, 2}, {"SINCE", 'D', 8}};

class DumptabStartUp : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // The record is a blank flag, SMITH padded to 10 bytes, the amount right-aligned in 8 and the
    // date in 8, 27 bytes in all.
    Write("t.dbf", TableBytes(ThreeFields, {" SMITH        12.5019920315"}));
  }
};

TEST_F(DumptabStartUp, FailedChecksEndWithTheirMessage) {
  // An empty file will do, as its existence is what counts here. It makes the four-word case
  // telling: the third word exists, so the complaint about NOPE.STR must come from the fourth.
  Write("here.str", "");
  struct Case {
    std::vector<std::string> args;
    Lines rows;  // from row 3
  } cases[] = {
      {{},
       {"Error:   Enter two file names:  a dBase file and the ASCII file to create.",
        "Syntax:  DUMPTAB   dBase.DBF   ASCII.Fil   <Enter>", "", "", "Ending...."}},
      {{"t.dbf"},
       {"Error:   Enter two file names:  a dBase file and the ASCII file to create.",
        "Syntax:  DUMPTAB   dBase.DBF   ASCII.Fil   <Enter>", "", "", "Ending...."}},
      {{"none.dbf", "out.txt"}, {"I can't find file: NONE.DBF", "", "", "Ending...."}},
      {{"t", "out.txt"}, {"I can't find file: T", "", "", "Ending...."}},
      {{"t.dbf", "out.txt", "nope.str"},
       {"I can't find the Structure File: NOPE.STR", "", "", "Ending...."}},
      // Four words: the rest of the line overwrites the third.
      {{"t.dbf", "out.txt", "here.str", "nope.str"},
       {"I can't find the Structure File: NOPE.STR", "", "", "Ending...."}},
  };
  for (const Case& c : cases) {
    console::headless::Reset();
    EXPECT_EQ(Run(c.args), 0);
    Lines expected = c.rows;
    // The last row follows from the number of expected lines: five lines are rows 3 to 7, four are
    // rows 3 to 6.
    EXPECT_EQ(Rows(3, 2 + static_cast<int>(expected.size())), expected) << c.args.size();
    EXPECT_EQ(Row(1).substr(0, 30), "  KVX Tool Kit  (DBF to ASCII)");
    EXPECT_EQ(console::headless::AttrAt(1, 1), 0x4F);
    EXPECT_EQ(BeepCount(), 1);
    EXPECT_EQ(LastLeave(), console::Leave::KeepMessages);
  }
  // Checked once after the loop: none of the refused starts may have created the output file.
  EXPECT_FALSE(Exists("out.txt"));
}

TEST_F(DumptabStartUp, AnExistingStructureFileChangesNothing) {
  Write("here.str", "");
  // Esc leaves the editor. That the run ends with Cleared and without a beep shows that the editor
  // was reached.
  Type({console::keys::Esc});
  EXPECT_EQ(Run({"t.dbf", "out.txt", "here.str"}), 0);
  EXPECT_EQ(LastLeave(), console::Leave::Cleared);
  EXPECT_EQ(BeepCount(), 0);
}

TEST_F(DumptabStartUp, TooLittleFreeSpaceNamesTheTableSize) {
  // The word struct is needed, because statvfs is also the name of the function called below.
  struct statvfs fs;
  ASSERT_EQ(::statvfs(".", &fs), 0);
  // Other tests write files meanwhile: a margin of 1 GiB keeps the table larger
  // than whatever the free space becomes. The file is sparse and costs nothing.
  const long long size = static_cast<long long>(fs.f_bavail) * fs.f_frsize + (1LL << 30);
  // Growing the file keeps its header and adds zero bytes. A file system that refuses such a size
  // makes the test skip, not fail.
  if (::truncate("t.dbf", size) != 0) GTEST_SKIP() << "no sparse file of that size";
  EXPECT_EQ(Run({"t.dbf", "out.txt"}), 0);
  std::string need = "We need a minimum of  ";
  need += std::to_string(size);
  need += "  bytes.";
  EXPECT_EQ(Rows(3, 7),
            (Lines{"Sorry, there's not enough disk space.", need, "", "", "Ending...."}));
}

TEST_F(DumptabStartUp, OverwriteQuestionRepeatsUntilOorQ) {
  Write("out.txt", "old");
  // The x is not an answer, so the question comes again and takes the q. That is why the two
  // prompt lines appear twice in the rows below.
  Type("xq");
  EXPECT_EQ(Run({"t.dbf", "out.txt"}), 0);
  // The prompt has no line end: the next empty line only ends it.
  EXPECT_EQ(Rows(3, 9),
            (Lines{"", "OUT.TXT exists.  Overwrite it or Quit?",
                   "  Press (O)verwrite  or  (Q)uit  -->", "OUT.TXT exists.  Overwrite it or Quit?",
                   "  Press (O)verwrite  or  (Q)uit  -->", "", "Ending...."}));
  EXPECT_EQ(BeepCount(), 2) << "one for x, one for Ending";
  EXPECT_EQ(Read("out.txt"), "old");

  // The second run starts with the same out.txt, which the first one left as it was.
  console::headless::Reset();
  Type("o");
  Type({console::keys::Esc});
  EXPECT_EQ(Run({"t.dbf", "out.txt"}), 0);
  EXPECT_EQ(LastLeave(), console::Leave::Cleared) << "lower-case o overwrites: the editor ran";
  EXPECT_EQ(Read("out.txt"), "old") << "nothing is written before a save";
}

TEST_F(DumptabStartUp, NotADbaseFileEndsAtOnce) {
  std::string bytes = TableBytes(ThreeFields, {});
  // The first byte of a table tells its kind. With 5 there the run ends without a question, so no
  // keys are queued, and without the beep of the failed checks.
  bytes[0] = 5;
  Write("bad.dbf", bytes);
  EXPECT_EQ(Run({"bad.dbf", "out.txt"}), 0);
  EXPECT_EQ(Rows(3, 9),
            (Lines{"", "", "", "Error # 115 occurred reading the dBase header of BAD.DBF", "",
                   "Invalid dBase DBF file!  Can't continue.  Ending.", ""}));
  EXPECT_EQ(BeepCount(), 0);
  EXPECT_EQ(LastLeave(), console::Leave::KeepMessages);
}

TEST_F(DumptabStartUp, OtherStructureErrorsAskWhetherToProceed) {
  // The library opens SALES as SALES.DBF, which is not there.
  Write("SALES", "");
  const Lines asked = {"",
                       "",
                       "",
                       "Error # 2 occurred reading the dBase header of SALES",
                       "",
                       "",
                       "Proceed anyway?   Press (Y)es or (N)o -->"};
  // First the refusal, which leaves the question on the screen; the second run answers y to the
  // same question and needs Esc as well, to leave the editor.
  Type("n");
  EXPECT_EQ(Run({"SALES", "out.txt"}), 0);
  EXPECT_EQ(Rows(3, 9), asked);
  EXPECT_EQ(LastLeave(), console::Leave::KeepMessages);

  console::headless::Reset();
  Type("y");
  Type({console::keys::Esc});
  EXPECT_EQ(Run({"SALES", "out.txt"}), 0);
  EXPECT_EQ(LastLeave(), console::Leave::Cleared) << "the editor ran on an empty table";
}

// Makes the fields F1, F2 and so on, two bytes wide, so that even 1024 of them need a record of
// just 2049 bytes with the flag.
std::vector<Field> ManyFields(int count) {
  std::vector<Field> fields;
  for (int i = 1; i <= count; ++i) {
    std::string name = "F";
    fields.push_back({name += std::to_string(i), 'C', 2});
  }
  return fields;
}

// The limit counts entries, the deletion flag's included: a table with one
// field fewer than the limit passes silently, one with as many warns with
// the limit's number.
TEST_F(DumptabStartUp, TheFieldLimitIsTheOptionsValue) {
  // With the default of 25, a table of 24 fields makes 25 entries with the flag and passes; 25
  // fields make 26 and bring the question.
  const struct {
    std::vector<std::string> option;
    int limit;
  } cases[] = {{{}, 25}, {{"--max-fields", "40"}, 40}, {{"--max-fields=1024"}, 1024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    std::vector<std::string> args = c.option;
    // The same arguments serve all three runs of a case; what changes between them is the table
    // and the keys.
    args.insert(args.end(), {"wide.dbf", "out.txt"});

    console::headless::Reset();
    Write("wide.dbf", TableBytes(ManyFields(c.limit - 1), {}, -1, {}, 4));
    Type({console::keys::Esc});
    EXPECT_EQ(Run(args), 0);
    EXPECT_EQ(LastLeave(), console::Leave::Cleared);
    EXPECT_EQ(BeepCount(), 0);

    console::headless::Reset();
    // One field more than in the silent run. The table stays for the third run, which answers y
    // and reaches the editor.
    Write("wide.dbf", TableBytes(ManyFields(c.limit), {}, -1, {}, 4));
    Type("n");
    EXPECT_EQ(Run(args), 0);
    EXPECT_EQ(Rows(5, 9), (Lines{"", "",
                                 "Your file has more fields than this version can handle:  " +
                                     fields::NumberText(c.limit),
                                 "", "Proceed anyway?   Press (Y)es or (N)o -->"}));
    EXPECT_EQ(LastLeave(), console::Leave::KeepMessages);

    console::headless::Reset();
    Type("y");
    Type({console::keys::Esc});
    EXPECT_EQ(Run(args), 0);
    EXPECT_EQ(LastLeave(), console::Leave::Cleared);
  }
}

}  // namespace
}  // namespace dumptab::testing
