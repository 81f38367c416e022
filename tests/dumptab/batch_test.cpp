#include "program_fixture.h"

namespace dumptab::testing {
namespace {

using console::headless::BatchOutput;

const std::vector<Field> Fields = {{"NAME", 'C', 5}, {"CODE", 'N', 3}};
const std::vector<std::string> Records = {" ALPHA  1", "*BETA   2"};

class DumptabBatch : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    Write("t.dbf", TableBytes(Fields, Records));
  }
};

TEST_F(DumptabBatch, ExportsOnceWithTheFieldsAsRead) {
  EXPECT_EQ(Run({"--batch", "t.dbf", "out.txt"}), 0);
  EXPECT_EQ(Read("out.txt"), "\"ALPHA\",\"  1\"\r\n\"BETA\",\"  2\"\r\n");
  EXPECT_FALSE(Exists("out.def"));
  EXPECT_EQ(BatchOutput(), "2 records of t.dbf written to out.txt.\n");
  EXPECT_EQ(console::headless::BeepCount(), 0);
  EXPECT_EQ(console::headless::PendingKeys(), 0);
}

// Both ways of writing lines (the stored bytes, and values by type) leave
// the deleted record out and count it; the flag column is then empty.
TEST_F(DumptabBatch, SkipDeletedLeavesFlaggedRecordsOutAndCountsThem) {
  const struct {
    std::vector<std::string> options;
    std::string lines;
  } cases[] = {
      {{}, "\"ALPHA\",\"  1\"\r\n"},
      {{"--typed"}, "\"ALPHA\",\"1\"\r\n"},
      {{"--deleted-flag"}, "\"\",\"ALPHA\",\"  1\"\r\n"},
  };
  for (const auto& c : cases) {
    console::headless::Reset();
    std::vector<std::string> words = {"--batch", "--overwrite", "--skip-deleted"};
    words.insert(words.end(), c.options.begin(), c.options.end());
    words.insert(words.end(), {"t.dbf", "out.txt"});
    EXPECT_EQ(Run(words), 0);
    EXPECT_EQ(Read("out.txt"), c.lines) << words[3];
    EXPECT_EQ(BatchOutput(),
              "1 record flagged deleted was left out.\n1 record of t.dbf written to out.txt.\n");
  }
}

// The byte-order mark comes only with --bom, before the header line.
TEST_F(DumptabBatch, BomBeginsTheFileOnlyWhenAskedFor) {
  EXPECT_EQ(Run({"--batch", "--bom", "--header", "t.dbf", "out.txt"}), 0);
  EXPECT_EQ(Read("out.txt"),
            "\xEF\xBB\xBF\"NAME\",\"CODE\"\r\n\"ALPHA\",\"  1\"\r\n\"BETA\",\"  2\"\r\n");
  EXPECT_EQ(Run({"--batch", "--overwrite", "--header", "t.dbf", "out.txt"}), 0);
  EXPECT_EQ(Read("out.txt").substr(0, 7), "\"NAME\",");
}

TEST_F(DumptabBatch, OptionsAddTheFlagColumnAndTheDefinitionFile) {
  EXPECT_EQ(Run({"--definition", "t.dbf", "--deleted-flag", "out.txt", "--batch"}), 0)
      << "options may stand anywhere";
  EXPECT_EQ(Read("out.txt"), "\"\",\"ALPHA\",\"  1\"\r\n\"*\",\"BETA\",\"  2\"\r\n");
  EXPECT_EQ(Read("out.def").substr(Read("out.def").find("     1 , C")),
            "     1 , C , Deleted Fl\r\n     5 , C , NAME      \r\n     3 , N , CODE      \r\n");
  EXPECT_EQ(BatchOutput(), "2 records of t.dbf written to out.txt, definition file out.def.\n");
}

// Tables written by other tools: names the library cannot tell apart keep
// their own data, only "*" marks a deleted record, and a table without
// fields or records exports nothing.
TEST_F(DumptabBatch, TablesOfOtherToolsExportEveryValue) {
  using namespace std::string_literals;
  const struct {
    const char* what;
    std::vector<Field> fields;
    std::vector<std::string> records;
    std::string expected;
  } cases[] = {
      {"names of 11 characters, the same first 10",
       {{"ABCDEFGHIJK", 'C', 2}, {"ABCDEFGHIJL", 'C', 2}},
       {" aabb", "*ccdd"},
       "\"\",\"aa\",\"bb\"\r\n\"*\",\"cc\",\"dd\"\r\n"},
      {"one name twice in two cases",
       {{"NAME", 'C', 2}, {"name", 'C', 2}, {"NAME", 'C', 1}},
       {" aabbc"},
       "\"\",\"aa\",\"bb\",\"c\"\r\n"},
      {"flag bytes other than blank and *",
       {{"A", 'C', 1}},
       {"\0x"s, "Xy", "\"z", "*w"},
       "\"\",\"x\"\r\n\"\",\"y\"\r\n\"\",\"z\"\r\n\"*\",\"w\"\r\n"},
      {"no fields, no records", {}, {}, ""},
      {"records of two bytes, none there", {{"OK", 'L', 1}}, {}, ""},
  };
  for (const auto& c : cases) {
    console::headless::Reset();
    Write("w.dbf", TableBytes(c.fields, c.records));
    EXPECT_EQ(Run({"--batch", "--overwrite", "--deleted-flag", "w.dbf", "out.txt"}), 0) << c.what;
    EXPECT_EQ(Read("out.txt"), c.expected) << c.what;
  }
}

TEST_F(DumptabBatch, ReplacesAnExistingFileOnlyWhenTold) {
  Write("out.txt", "old");
  EXPECT_EQ(Run({"--batch", "t.dbf", "out.txt"}), 1);
  EXPECT_EQ(BatchOutput(), "out.txt exists.  Use --overwrite to replace it.\nEnding....\n");
  EXPECT_EQ(Read("out.txt"), "old");

  console::headless::Reset();
  EXPECT_EQ(Run({"--batch", "--overwrite", "t.dbf", "out.txt"}), 0);
  EXPECT_EQ(Read("out.txt").substr(0, 7), "\"ALPHA\"");
}

TEST_F(DumptabBatch, FailuresEndWithStatusOne) {
  std::string bad = TableBytes(Fields, Records);
  bad[0] = 0x05;
  Write("bad.dbf", bad);
  Write("SALES", "");
  std::filesystem::create_symlink("/dev/full", "full.txt");
  struct Case {
    std::vector<std::string> args;
    std::string output;
  } cases[] = {
      {{"--batch", "t.dbf"},
       "Error:   Enter two file names:  a dBase file and the ASCII file to create.\n"
       "Syntax:  DUMPTAB   dBase.DBF   ASCII.Fil   <Enter>\nEnding....\n"},
      {{"--batch", "none.dbf", "x.txt"}, "I can't find file: none.dbf\nEnding....\n"},
      // Said as such, not as a missing file or a full disk.
      {{"--batch", "t.dbf", std::string(5000, 'x')},
       "The name of the ASCII file is 5000 bytes long; a path may have at most 4095.  Give a "
       "shorter name.\nEnding....\n"},
      {{"--batch", "bad.dbf", "x.txt"},
       "Error # 115 occurred reading the dBase header of bad.dbf\n"
       "Invalid dBase DBF file!  Can't continue.  Ending.\n"
       "(the version byte (byte 0) is 0x05, not one of a dBASE-family table)\n"},
      {{"--batch", "SALES", "x.txt"},
       "Error # 2 occurred reading the dBase header of SALES\n(no such file)\nEnding....\n"},
      {{"--batch", "--overwrite", "t.dbf", "full.txt"},
       "Error 28 occurred.  (No space left on device)\n"
       "The export of t.dbf to full.txt failed.\n"},
      {{"--batch", "--definition", "t.dbf", "x.def"},
       "No definition file: it would replace the ASCII file just written.\n"
       "2 records of t.dbf written to x.def.\n"},
  };
  for (const Case& c : cases) {
    console::headless::Reset();
    EXPECT_EQ(Run(c.args), 1) << c.args[1];
    EXPECT_EQ(BatchOutput(), c.output) << c.args[1];
    EXPECT_EQ(console::headless::LastLeave(), console::Leave::KeepMessages);
  }
  EXPECT_FALSE(Exists("x.txt"));
}

// A table with more fields than the limit fails and names the limit that
// takes them all; with it, every column is exported.
TEST_F(DumptabBatch, MoreFieldsThanTheLimitFailAndNameTheOption) {
  const std::string warning = "Your file has more fields than this version can handle:  ";
  const struct {
    std::string limit;  // --max-fields, or empty
    int fields;
    int exit_status;
    std::string output;
  } cases[] = {
      {"", 24, 0, "1 record of wide.dbf written to out.txt.\n"},
      {"", 30, 1,
       warning + " 25\nwide.dbf has 30 fields, 31 entries with the deletion flag; the limit is 25: "
                 "run again with --max-fields 31.\nEnding....\n"},
      {"31", 30, 0, "1 record of wide.dbf written to out.txt.\n"},
      {"40", 43, 1,
       warning + " 40\nwide.dbf has 43 fields, 44 entries with the deletion flag; the limit is 40: "
                 "run again with --max-fields 44.\nEnding....\n"},
      {"146", 145, 0, "1 record of wide.dbf written to out.txt.\n"},
      {"1024", 1023, 0, "1 record of wide.dbf written to out.txt.\n"},
      {"1024", 1024, 1,
       warning +
           " 1024\nwide.dbf has 1024 fields, 1025 entries with the deletion flag; the limit is "
           "1024, and DUMPTAB reads at most 1023 fields (--max-fields 1024).\nEnding....\n"},
  };
  for (const auto& c : cases) {
    const std::string what = c.limit + " limit, " + std::to_string(c.fields) + " fields";
    console::headless::Reset();
    std::vector<Field> wide;
    std::string record = " ";
    std::string expected;
    for (int i = 1; i <= c.fields; ++i) {
      std::string name = "F";
      wide.push_back({name += std::to_string(i), 'C', 4});
      std::string value = std::to_string(1000 + i).substr(0, 4);
      record += value;
      expected += (i == 1 ? "\"" : ",\"") + value + "\"";
    }
    // dBASE III tables hold at most 128 fields; wider tables come as dBASE IV.
    Write("wide.dbf", TableBytes(wide, {record}, -1, {}, 4));
    std::filesystem::remove("out.txt");
    std::vector<std::string> args{"--batch", "wide.dbf", "out.txt"};
    if (!c.limit.empty()) args.insert(args.begin(), "--max-fields=" + c.limit);
    EXPECT_EQ(Run(args), c.exit_status) << what;
    EXPECT_EQ(BatchOutput(), c.output) << what;
    if (c.exit_status == 0) {
      EXPECT_EQ(Read("out.txt"), expected + "\r\n") << what;
    } else {
      EXPECT_FALSE(Exists("out.txt")) << what;
    }
  }
}

TEST_F(DumptabBatch, HelpVersionAndUnknownOptions) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(Run({"--version"}), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "dumptab " KVX_VERSION "\n");

  ::testing::internal::CaptureStdout();
  EXPECT_EQ(Run({"--help", "t.dbf", "out.txt"}), 0);
  EXPECT_TRUE(::testing::internal::GetCapturedStdout().starts_with(
      "Usage: dumptab [--max-fields N] [--header] [--delimiter C] [--typed]\n"));
  EXPECT_FALSE(Exists("out.txt"));

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Run({"--batch", "--fast", "t.dbf", "out.txt"}), 2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "dumptab: unknown option --fast\nTry 'dumptab --help'.\n");
  EXPECT_FALSE(Exists("out.txt"));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Run({"--batch", "--overwrite=no", "t.dbf", "out.txt"}), 2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "dumptab: --overwrite takes no value\nTry 'dumptab --help'.\n");
  EXPECT_FALSE(Exists("out.txt"));
}

// Memo text from the memo file beside the table; a memo outside that file
// stops the export at its record with the library's words, and a failed
// export writes no file.
TEST_F(DumptabBatch, MemoFieldsExportTheirText) {
  Write("m.dbt", MemoFile("first memo, \"quoted\"\r\nsecond line"));
  const std::vector<Field> fields = {{"NAME", 'C', 3}, {"NOTES", 'M', 10}};
  Write("m.dbf",
        TableBytes(fields, {" abc         1", " def          ", " ghi        99"}, -1, {}, 0x83));
  // A reference outside the memo file leaves its cell the stored
  // reference, counted in one warning; the other values are exported.
  EXPECT_EQ(Run({"--batch", "m.dbf", "out.txt"}), 0);
  EXPECT_EQ(Read("out.txt"),
            "\"abc\",\"first memo, \"\"quoted\"\"\r\nsecond line\"\r\n\"def\",\"\"\r\n"
            "\"ghi\",\"        99\"\r\n");
  EXPECT_EQ(BatchOutput(),
            "1 memo not found: the cell holds the reference.  (first: record 3, field NOTES; "
            "NOTES: m.dbt: memo block 99 lies outside the file (1024 bytes))\n"
            "3 records of m.dbf written to out.txt.\n");
}

TEST_F(DumptabBatch, DoubleDashEndsTheOptions) {
  Write("--odd.dbf", TableBytes(Fields, Records));
  EXPECT_EQ(Run({"--batch", "--", "--odd.dbf", "out.txt"}), 0);
  EXPECT_TRUE(Exists("out.txt"));
}

// Each command-line word is one name: the files the words would make when
// cut at blanks are there and stay as they were.
TEST_F(DumptabBatch, ANameWithBlanksIsOneName) {
  const std::string exported = "\"ALPHA\",\"  1\"\r\n\"BETA\",\"  2\"\r\n";
  const struct {
    std::string what;
    std::vector<std::string> args;
    int exit_status;
    std::string output;
    std::string written;  // the file that now holds the export, or empty
  } cases[] = {
      {"the ASCII file replaced",
       {"--batch", "--overwrite", "ok.dbf", "Q3 report.csv"},
       0,
       "2 records of ok.dbf written to Q3 report.csv.\n",
       "Q3 report.csv"},
      {"the ASCII file, not replaced",
       {"--batch", "ok.dbf", "Q3 report.csv"},
       1,
       "Q3 report.csv exists.  Use --overwrite to replace it.\nEnding....\n",
       ""},
      {"the table and the structure file",
       {"--batch", "my table.dbf", "new.csv", "my structure.def"},
       0,
       "2 records of my table.dbf written to new.csv.\n",
       "new.csv"},
      {"a missing structure file with a blank",
       {"--batch", "ok.dbf", "new.csv", "no structure.def"},
       1,
       "I can't find the Structure File: no structure.def\nEnding....\n",
       ""},
      // Last: the definition file is read after the loop.
      {"the definition file beside the ASCII file",
       {"--batch", "--definition", "ok.dbf", "Q4 report.csv"},
       0,
       "2 records of ok.dbf written to Q4 report.csv, definition file Q4 report.def.\n",
       "Q4 report.csv"},
  };
  const char* const decoys[] = {"Q3", "report.csv", "my", "table.dbf", "structure.def",
                                "Q4", "Q4.def",     "no"};
  for (const auto& c : cases) {
    console::headless::Reset();
    Write("ok.dbf", TableBytes(Fields, Records));
    Write("my table.dbf", TableBytes(Fields, Records));
    Write("my structure.def", "");
    Write("Q3 report.csv", "old");
    for (const char* name : {"new.csv", "Q4 report.csv", "Q4 report.def"})
      std::filesystem::remove(name);
    for (const char* name : decoys) Write(name, "old");
    EXPECT_EQ(Run(c.args), c.exit_status) << c.what;
    EXPECT_EQ(BatchOutput(), c.output) << c.what;
    for (const char* name : decoys) EXPECT_EQ(Read(name), "old") << c.what << ": " << name;
    if (!c.written.empty()) {
      EXPECT_EQ(Read(c.written), exported) << c.what;
    }
  }
  EXPECT_TRUE(Read("Q4 report.def").starts_with("Definition file for: Q4 REPORT.CSV."));
}

// The records a header counts against the whole records the file holds: the
// counted ones are exported and the others counted; --recover exports them
// all. A part record at the end is none.
TEST_F(DumptabBatch, RecordsBeyondTheHeadersCount) {
  const std::vector<std::string> three = {" ALPHA  1", "*BETA   2", " GAMMA  3"};
  const std::string all = "\"ALPHA\",\"  1\"\r\n\"BETA\",\"  2\"\r\n\"GAMMA\",\"  3\"\r\n";
  const std::string beyond =
      "2 records beyond the header's count: see --recover.  (the header counts 1; --recover "
      "exports every whole record the file holds)\n";
  std::string cut = TableBytes(Fields, three, 5);
  cut.resize(cut.size() - 5);
  const struct {
    const char* what;
    std::string table;
    bool recover;
    int status;
    std::string ascii;
    std::string output;
  } cases[] = {
      {"counted 1 of 3", TableBytes(Fields, three, 1), false, 0, "\"ALPHA\",\"  1\"\r\n",
       beyond + "1 record of t.dbf written to out.txt.\n"},
      {"counted 1 of 3, --recover", TableBytes(Fields, three, 1), true, 0, all,
       "Recovered 3 records; the header counts 1.  (--recover exports every whole record the file "
       "holds)\n"
       "3 records of t.dbf written to out.txt.\n"},
      {"counted 5 of 2 and a part, --recover", cut, true, 0,
       "\"ALPHA\",\"  1\"\r\n\"BETA\",\"  2\"\r\n",
       "Recovered 2 records; the header counts 5.  (--recover exports every whole record the file "
       "holds)\n"
       "2 records of t.dbf written to out.txt.\n"},
      {"counted 0 of 3, --recover", TableBytes(Fields, three, 0), true, 0, all,
       "Recovered 3 records; the header counts 0.  (--recover exports every whole record the file "
       "holds)\n"
       "3 records of t.dbf written to out.txt.\n"},
      {"counted 3 of 3, --recover", TableBytes(Fields, three), true, 0, all,
       "3 records of t.dbf written to out.txt.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    console::headless::Reset();
    Write("t.dbf", c.table);
    std::vector<std::string> args = {"--batch", "--overwrite", "t.dbf", "out.txt"};
    if (c.recover) args.insert(args.begin(), "--recover");
    EXPECT_EQ(Run(args), c.status);
    EXPECT_EQ(Read("out.txt"), c.ascii);
    EXPECT_EQ(BatchOutput(), c.output);
  }
}

// A field of a letter no layout describes is exported as its stored bytes,
// and one notice names each such field with its letter.
TEST_F(DumptabBatch, UnknownTypesExportTheirStoredBytes) {
  using namespace std::string_literals;
  Write("t.dbf", TableBytes({{"NAME", 'C', 3}, {"ODD", '7', 4}, {"Q", '?', 2}},
                            {" abcxy\0 zz"s, " def    \0\0"s}));
  EXPECT_EQ(Run({"--batch", "t.dbf", "out.txt"}), 0);
  EXPECT_EQ(Read("out.txt"), "\"abc\",\"xy\",\"zz\"\r\n\"def\",\"\",\"\"\r\n");
  EXPECT_EQ(BatchOutput(),
            "Unknown types: ODD (7), Q (?), exported as stored.  (the bytes the record holds, "
            "blanks and NULs at the end left out)\n"
            "2 records of t.dbf written to out.txt.\n");
}

// A field of width 0 (GDAL writes them) has an empty column and a skipped
// column in the definition file, which is whole.
TEST_F(DumptabBatch, AZeroWidthFieldIsASkippedColumn) {
  Write("t.dbf", TableBytes({{"NONE", 'C', 0}, {"NAME", 'C', 5}}, {" ALPHA"}));
  EXPECT_EQ(Run({"--batch", "--definition", "t.dbf", "out.txt"}), 0);
  EXPECT_EQ(Read("out.txt"), "\"\",\"ALPHA\"\r\n");
  const std::string definition = Read("out.def");
  EXPECT_EQ(definition.substr(definition.find("    -1")),
            "    -1 , C , NONE      \r\n     5 , C , NAME      \r\n");
  EXPECT_EQ(BatchOutput(), "1 record of t.dbf written to out.txt, definition file out.def.\n");
}

// An empty table of a kind whose header is longer than dBASE III's: no
// record is there to count.
TEST_F(DumptabBatch, EmptyTablesOfEveryKindExportNothing) {
  std::string visual_fox = TableBytes({{"NAME", 'C', 5}}, {}, 0, {}, 0x30);
  // Visual FoxPro's 263-byte backlink behind the terminator.
  visual_fox.insert(visual_fox.size() - 1, std::string(263, '\0'));
  visual_fox[8] = static_cast<char>((65 + 263) & 0xFF);
  visual_fox[9] = static_cast<char>((65 + 263) >> 8);
  // dBASE 7: a 68-byte header and a 48-byte descriptor.
  std::string dbase7(68 + 48, '\0');
  dbase7[0] = static_cast<char>(0x8C);
  dbase7[8] = static_cast<char>(68 + 48 + 1);
  dbase7[10] = 6;
  dbase7.replace(68, 4, "NAME");
  dbase7[68 + 32] = 'C';
  dbase7[68 + 33] = 5;
  dbase7 += "\r\x1a";
  for (const std::string& table : {visual_fox, dbase7, TableBytes({{"NAME", 'C', 5}}, {})}) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(table[0])));
    console::headless::Reset();
    Write("t.dbf", table);
    EXPECT_EQ(Run({"--batch", "--overwrite", "t.dbf", "out.txt"}), 0);
    EXPECT_EQ(Read("out.txt"), "");
    EXPECT_EQ(BatchOutput(), "0 records of t.dbf written to out.txt.\n");
  }
}

}  // namespace
}  // namespace dumptab::testing
