// The export and the definition writer called as the editor calls them, so
// that their messages can be read on the screen before the editor goes on.
#include "dumptab/host.h"

#include "dumptab/structure.h"
#include "fields/text.h"
#include "program_fixture.h"
#include "tests/support/file_size_limit.h"

namespace dumptab::testing {
namespace {

using console::headless::BeepCount;

const std::vector<Field> Fields = {{"NAME", 'C', 5}, {"CODE", 'N', 3}};
const std::vector<std::string> Records = {" ALPHA  1", "*BETA   2", " GAMMA  3"};

class DumptabHostCalls : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    Write("t.dbf", TableBytes(Fields, Records));
    Prepare("t.dbf", "out.txt");
  }
  void Prepare(const std::string& table, const std::string& ascii) {
    context = fields::Context{};
    host.table_path = table;
    host.ascii_path = ascii;
    context.SourceFileName = fields::UpperCase(table);
    context.TargetFileName = fields::UpperCase(ascii);
    ASSERT_EQ(ReadTableStructure(context, table), 0);
  }
  void Export() { host.RunConversion(); }
  void Define() { host.WriteDefinitionFile(); }
  static std::string Message() {
    std::string text = console::headless::TextAt(21, 5, fields::MessageWidth);
    return text.erase(text.find_last_not_of(' ') + 1);
  }

  fields::Context context;
  DumptabHost host{context, false};
};

TEST_F(DumptabHostCalls, ReadsTheStructureBehindTheFlagEntry) {
  EXPECT_EQ(context.FieldCount, 3);
  EXPECT_EQ(fields::RawName(context.FieldTable[1]), "Deleted Fl");
  EXPECT_EQ(context.FieldTable[1].type, 'C');
  EXPECT_EQ(context.FieldTable[1].width, 1);
  EXPECT_EQ(fields::RawName(context.FieldTable[2]), "NAME      ");
  EXPECT_EQ(context.FieldTable[3].type, 'N');
  EXPECT_EQ(context.FieldTable[3].width, 3);
}

TEST_F(DumptabHostCalls, ASuccessfulExportShowsNothing) {
  Write("out.txt", std::string(500, 'x'));
  Export();
  EXPECT_EQ(Read("out.txt"), "\"ALPHA\",\"  1\"\r\n\"BETA\",\"  2\"\r\n\"GAMMA\",\"  3\"\r\n");
  EXPECT_EQ(Message(), "");
  EXPECT_EQ(Row(23), "") << "the progress line is removed";
  EXPECT_EQ(console::headless::AttrAt(23, 1), 15);
  EXPECT_EQ(BeepCount(), 0);
  EXPECT_FALSE(host.failed);
}

TEST_F(DumptabHostCalls, NoFieldsLeftGivesOneColumnPerRecord) {
  context.FieldCount = 1;
  Export();
  EXPECT_EQ(Read("out.txt"), "\"\"\r\n\"\"\r\n\"\"\r\n");
  context.IncludeDeletedFlag = true;
  Export();
  EXPECT_EQ(Read("out.txt"), "\"\"\r\n\"*\"\r\n\"\"\r\n");
}

TEST_F(DumptabHostCalls, AHeaderWithoutRecordsIsRecountedFromTheFileSize) {
  // The header says 0 records while three follow: the recount finds them,
  // and the library refuses record 1 of a table it believes empty. A
  // notice after the error says how many records the header leaves out.
  Write("zero.dbf", TableBytes(Fields, Records, 0));
  Prepare("zero.dbf", "out.txt");
  Type("x");
  Type("y");
  Export();
  EXPECT_EQ(Message(), "3 records beyond the header's count: see --recover.  Press a key.");
  EXPECT_EQ(BeepCount(), 1) << "the error of record 1";
  EXPECT_EQ(console::headless::PendingKeys(), 0) << "each message waits for a key";
  EXPECT_FALSE(Exists("out.txt")) << "a failed export creates no file";
  EXPECT_EQ(host.untouched, "OUT.TXT was not created.");
}

TEST_F(DumptabHostCalls, RecoverExportsEveryWholeRecordAndSaysSo) {
  Write("zero.dbf", TableBytes(Fields, Records, 0));
  Prepare("zero.dbf", "out.txt");
  host.options.recover = true;
  Type("x");
  Export();
  EXPECT_EQ(Read("out.txt"), "\"ALPHA\",\"  1\"\r\n\"BETA\",\"  2\"\r\n\"GAMMA\",\"  3\"\r\n");
  EXPECT_EQ(Message(), "Recovered 3 records; the header counts 0.  Press a key.");
  EXPECT_EQ(BeepCount(), 0);
  EXPECT_EQ(console::headless::PendingKeys(), 0);
}

TEST_F(DumptabHostCalls, ATableCutShortStopsAtTheMissingRecord) {
  std::string bytes = TableBytes(Fields, Records);
  Write("cut.dbf", bytes.substr(0, bytes.size() - 6));
  Prepare("cut.dbf", "out.txt");
  Export();
  EXPECT_EQ(Message(), "Error 118 occurred.  Press a key.");
  EXPECT_FALSE(Exists("out.txt")) << "a failed export creates no file";
}

// On the screen a failed export that would have replaced a file says, after
// its error, that the old file stays.
TEST_F(DumptabHostCalls, AFailedExportLeavesTheOldFileAndSaysSo) {
  std::string bytes = TableBytes(Fields, Records);
  Write("cut.dbf", bytes.substr(0, bytes.size() - 6));
  Write("out.txt", "old");
  Prepare("cut.dbf", "out.txt");
  Type("x");
  Type("x");
  Export();
  EXPECT_EQ(Message(), "OUT.TXT was left as it was.  Press a key.");
  EXPECT_EQ(console::headless::PendingKeys(), 0);
  EXPECT_EQ(Read("out.txt"), "old");
}

TEST_F(DumptabHostCalls, AnEmptyTableGivesAnEmptyFile) {
  Write("empty.dbf", TableBytes(Fields, {}));
  Prepare("empty.dbf", "out.txt");
  Write("out.txt", "old");
  Export();
  EXPECT_EQ(Read("out.txt"), "");
  EXPECT_EQ(Message(), "");
}

TEST_F(DumptabHostCalls, AFailedOpenLeavesTheAsciiFileAlone) {
  Write("out.txt", "old");
  std::filesystem::remove("t.dbf");
  Export();
  EXPECT_EQ(Message(), "Error 2 occurred.  Press a key.");
  EXPECT_EQ(Read("out.txt"), "old");
}

TEST_F(DumptabHostCalls, AFullDiskIsReported) {
  std::filesystem::create_symlink("/dev/full", "full.txt");
  Prepare("t.dbf", "full.txt");
  Export();
  EXPECT_EQ(Message(), "Error 28 occurred.  Press a key.");
  EXPECT_TRUE(host.failed);
  EXPECT_EQ(BeepCount(), 1);

  console::headless::Reset();
  Define();
  EXPECT_EQ(Message(), "") << "the definition file full.def is an ordinary file";
}

TEST_F(DumptabHostCalls, AFailedDefinitionWriteIsReported) {
  {
    // The export fits, the definition does not.
    testsupport::FileSizeLimit limit(100);
    Export();
    Define();
  }
  EXPECT_EQ(Message(), "Error 27 occurred.  Press a key.");
  EXPECT_TRUE(host.failed);
  EXPECT_EQ(Read("out.txt").size(), 44u);
}

// The file fills while the writer thread is buffers behind the lines: the
// export fails with the write's error, and counts the lines in the file.
TEST_F(DumptabHostCalls, AWriteFailingBehindTheLinesFailsTheExport) {
  const std::vector<std::string> records(40000, " " + std::string(100, 'x'));
  Write("wide.dbf", TableBytes({{"TEXT", 'C', 100}}, records));
  Prepare("wide.dbf", "out.txt");
  const std::size_t line = 100 + 4;  // quoted, CR LF
  {
    testsupport::FileSizeLimit limit(2500000);
    Export();
  }
  EXPECT_EQ(Message(), "Error 27 occurred.  Press a key.");
  EXPECT_TRUE(host.failed);
  EXPECT_FALSE(Exists("out.txt")) << "a failed export creates no file";
  EXPECT_EQ(host.records_written, static_cast<std::int64_t>(2500000 / line));
}

TEST_F(DumptabHostCalls, ACreateThatFailsIsReported) {
  Prepare("t.dbf", "no/such/dir/out.txt");
  Export();
  EXPECT_EQ(Message(), "Error 2 occurred.  Press a key.");
}

TEST_F(DumptabHostCalls, TheTableIsNeverTheOutput) {
  const std::string table = Read("t.dbf");
  Prepare("t.dbf", "t.dbf");
  Export();
  EXPECT_EQ(Message(), "The ASCII file is the dBase file itself.  Press a key.");
  EXPECT_EQ(Read("t.dbf"), table);

  // A table typed without its extension is opened as T.DBF.
  std::filesystem::rename("t.dbf", "T.DBF");
  Write("T", "");
  Prepare("T", "T.DBF");
  console::headless::Reset();
  Export();
  EXPECT_EQ(Message(), "The ASCII file is the dBase file itself.  Press a key.");
  EXPECT_EQ(Read("T.DBF"), table);
}

// The definition file written after an export on the screen is checked as
// the batch run checks it at its start: never the structure file named.
TEST_F(DumptabHostCalls, TheDefinitionFileIsNeverTheStructureFile) {
  Write("out.def", "the structure file");
  host.structure_path = "./out.def";
  Export();
  Type("x");
  Define();
  EXPECT_EQ(Message(), "No definition file: it would replace the structure file.");
  EXPECT_TRUE(host.failed);
  EXPECT_EQ(Read("out.def"), "the structure file");
}

TEST_F(DumptabHostCalls, DefinitionErrorsNameTheEntry) {
  struct Case {
    const char* what;
    int entry;
    std::uint8_t width;
    char type;
    std::string message;
    std::string last_bytes;
  } cases[] = {
      {"width 0", 3, 0, 'N', "The width of field #  3 is invalid ( 0 ?).", "NAME      \r\n"},
      {"blank type", 3, 3, ' ',
       "Field #:  3.  Type not specified.  Enter N, D, L, M or the generic C.", "     3 , "},
  };
  for (const Case& c : cases) {
    Prepare("t.dbf", "out.txt");
    console::headless::Reset();
    context.FieldTable[c.entry].width = c.width;
    context.FieldTable[c.entry].type = c.type;
    Type("x");
    Define();
    EXPECT_EQ(Message(), c.message) << c.what;
    EXPECT_EQ(console::headless::PendingKeys(), 0) << c.what;
    EXPECT_EQ(BeepCount(), 0) << c.what;
    std::string text = Read("out.def");
    EXPECT_EQ(text.substr(text.size() - c.last_bytes.size()), c.last_bytes) << c.what;
  }
}

TEST_F(DumptabHostCalls, ADefinitionFileNeverReplacesTheExportOrTheTable) {
  for (const char* ascii : {"out.def", "OUT.DEF", "Out.Def"}) {
    Prepare("t.dbf", ascii);
    console::headless::Reset();
    Write(ascii, "export");
    Define();
    EXPECT_EQ(Message(), "No definition file: it would replace the ASCII file just written.")
        << ascii;
    EXPECT_EQ(Read(ascii), "export");
  }
  std::filesystem::rename("t.dbf", "same.def");
  Prepare("same.def", "same.txt");
  console::headless::Reset();
  Define();
  EXPECT_EQ(Message(), "No definition file: it would replace the dBase file.");
  EXPECT_EQ(Read("same.def").substr(0, 1), "\x03");
}

TEST_F(DumptabHostCalls, AnOldDefinitionFileIsReplaced) {
  Write("out.def", std::string(2000, '~'));
  Define();
  EXPECT_EQ(Read("out.def").substr(0, 21), "Definition file for: ");
  EXPECT_EQ(Read("out.def").find('~'), std::string::npos);
}

TEST_F(DumptabHostCalls, TheMessageLineIsBlankedAfterEachMessage) {
  host.ShowMessage("hello");
  EXPECT_EQ(Message(), "hello");
  EXPECT_EQ(console::headless::AttrAt(21, 5), 0x70);
  EXPECT_EQ(context.MessageLine, std::string(70, ' '));
}

}  // namespace
}  // namespace dumptab::testing
