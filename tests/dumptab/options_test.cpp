// The export's options: --header, --delimiter, --typed, --encoding (a name
// and auto), and "-" for standard output in batch mode.
#include "program_fixture.h"

namespace dumptab::testing {
namespace {

using console::headless::BatchOutput;
using namespace std::string_literals;

const std::vector<Field> Fields = {
    {"NAME", 'C', 8}, {"AMOUNT", 'N', 8, 2}, {"DUE", 'D', 8}, {"OK", 'L', 1}};
// Zürich in the code pages 1252 and 437 (0xFC is "ⁿ" in 437, "³" in 850),
// a quotation mark, blank values and a logical never set.
std::string Record(char flag, std::vector<std::string> values) {
  std::string record(1, flag);
  for (std::size_t i = 0; i < Fields.size(); ++i) {
    values[i].resize(static_cast<std::size_t>(Fields[i].width), ' ');
    record += values[i];
  }
  return record;
}
const std::vector<std::string> Records = {
    Record(' ', {"Z\xfcrich", "   12.50", "19920315", "T"}),
    Record('*', {"say \"x\"", "   -3.00", "", "?"}),
    Record(' ', {"Z\x81rich", "    0.00", "", "f"}),
};

class DumptabOptions : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    Write("t.dbf", TableBytes(Fields, Records));
  }
  // The table with header byte 29 set.
  static void WriteMarked(std::uint8_t mark) {
    std::string bytes = TableBytes(Fields, Records);
    bytes[29] = static_cast<char>(mark);
    Write("t.dbf", bytes);
  }
};

TEST_F(DumptabOptions, EachOptionShapesTheLines) {
  const struct {
    std::vector<std::string> options;
    std::string expected;
  } cases[] = {
      {{"--header"},
       "\"NAME\",\"AMOUNT\",\"DUE\",\"OK\"\r\n"
       "\"Z\xfcrich\",\"   12.50\",\"19920315\",\"T\"\r\n"
       "\"say \"\"x\"\"\",\"   -3.00\",\"\",\"?\"\r\n"
       "\"Z\x81rich\",\"    0.00\",\"\",\"f\"\r\n"},
      {{"--header", "--deleted-flag"},
       "\"Deleted Fl\",\"NAME\",\"AMOUNT\",\"DUE\",\"OK\"\r\n"
       "\"\",\"Z\xfcrich\",\"   12.50\",\"19920315\",\"T\"\r\n"
       "\"*\",\"say \"\"x\"\"\",\"   -3.00\",\"\",\"?\"\r\n"
       "\"\",\"Z\x81rich\",\"    0.00\",\"\",\"f\"\r\n"},
      {{"--delimiter", ";"},
       "\"Z\xfcrich\";\"   12.50\";\"19920315\";\"T\"\r\n"
       "\"say \"\"x\"\"\";\"   -3.00\";\"\";\"?\"\r\n"
       "\"Z\x81rich\";\"    0.00\";\"\";\"f\"\r\n"},
      {{"--delimiter=tab", "--deleted-flag", "--header"},
       "\"Deleted Fl\"\t\"NAME\"\t\"AMOUNT\"\t\"DUE\"\t\"OK\"\r\n"
       "\"\"\t\"Z\xfcrich\"\t\"   12.50\"\t\"19920315\"\t\"T\"\r\n"
       "\"*\"\t\"say \"\"x\"\"\"\t\"   -3.00\"\t\"\"\t\"?\"\r\n"
       "\"\"\t\"Z\x81rich\"\t\"    0.00\"\t\"\"\t\"f\"\r\n"},
      {{"--typed"},
       "\"Z\xfcrich\",\"12.50\",\"1992-03-15\",\"T\"\r\n"
       "\"say \"\"x\"\"\",\"-3.00\",\"\",\"\"\r\n"
       "\"Z\x81rich\",\"0.00\",\"\",\"F\"\r\n"},
      {{"--encoding", "cp437"},
       "\"Z\xe2\x81\xbfrich\",\"   12.50\",\"19920315\",\"T\"\r\n"
       "\"say \"\"x\"\"\",\"   -3.00\",\"\",\"?\"\r\n"
       "\"Z\xc3\xbcrich\",\"    0.00\",\"\",\"f\"\r\n"},
      {{"--encoding=cp850", "--typed", "--delimiter", "|"},
       "\"Z\xc2\xb3rich\"|\"12.50\"|\"1992-03-15\"|\"T\"\r\n"
       "\"say \"\"x\"\"\"|\"-3.00\"|\"\"|\"\"\r\n"
       "\"Z\xc3\xbcrich\"|\"0.00\"|\"\"|\"F\"\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options[0]);
    console::headless::Reset();
    std::vector<std::string> args = {"--batch", "--overwrite"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"t.dbf", "out.txt"});
    EXPECT_EQ(Run(args), 0) << BatchOutput();
    EXPECT_EQ(Read("out.txt"), c.expected);
  }
}

// Where the code page comes from, and what the user is told.
TEST_F(DumptabOptions, EncodingNamesOrFindsTheCodePage) {
  const std::string converted =
      "\"Z\xc3\xbcrich\",\"   12.50\",\"19920315\",\"T\"\r\n"
      "\"say \"\"x\"\"\",\"   -3.00\",\"\",\"?\"\r\n"
      "\"Z?rich\",\"    0.00\",\"\",\"f\"\r\n";
  const std::string unconverted =
      "\"Z\xfcrich\",\"   12.50\",\"19920315\",\"T\"\r\n"
      "\"say \"\"x\"\"\",\"   -3.00\",\"\",\"?\"\r\n"
      "\"Z\x81rich\",\"    0.00\",\"\",\"f\"\r\n";
  const std::string replaced = "1 byte sequence not valid in CP1252 was written as ?.\n";
  const std::string summary = "3 records of t.dbf written to out.txt";
  const struct {
    const char* what;
    std::string encoding;
    std::uint8_t mark;
    const char* cpg;  // nullptr: no .cpg file
    std::string ascii;
    std::string output;
  } cases[] = {
      {"a name", "cp1252", 0, nullptr, converted,
       replaced + summary + ", text converted from CP1252.\n"},
      {"auto: header byte 29", "auto", 0x03, nullptr, converted,
       replaced + summary + ", text converted from CP1252.\n"},
      {"auto: the .cpg file before byte 29", "AUTO", 0x01, "1252", converted,
       replaced + summary + ", text converted from CP1252.\n"},
      {"auto: nothing names one", "auto", 0, nullptr, unconverted,
       "No code page found: the text is not converted.  (header byte 29 "
       "names none and there is no t.cpg)\n" +
           summary + ".\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    console::headless::Reset();
    std::filesystem::remove("t.cpg");
    WriteMarked(c.mark);
    if (c.cpg != nullptr) Write("t.cpg", c.cpg);
    EXPECT_EQ(Run({"--batch", "--overwrite", "--encoding", c.encoding, "t.dbf", "out.txt"}), 0);
    EXPECT_EQ(Read("out.txt"), c.ascii);
    EXPECT_EQ(BatchOutput(), c.output);
  }
}

// The conversion takes the names of the header and the memo text too, and
// leaves numbers alone.
TEST_F(DumptabOptions, EncodingConvertsNamesAndMemoText) {
  Write("m.dbt", MemoFile("caf\xe9 cr\xe8me"));
  Write("m.dbf",
        TableBytes({{"\xc4RA", 'N', 4}, {"NOTES", 'M', 10}}, {" 1999         1"}, -1, {}, 0x83));
  EXPECT_EQ(Run({"--batch", "--header", "--encoding", "cp1252", "m.dbf", "out.txt"}), 0)
      << BatchOutput();
  EXPECT_EQ(Read("out.txt"),
            "\"\xc3\x84RA\",\"NOTES\"\r\n\"1999\",\"caf\xc3\xa9 cr\xc3\xa8me\"\r\n");
}

TEST_F(DumptabOptions, AnUnknownCodePageEndsTheRunBeforeAnything) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Run({"--batch", "--encoding", "no-such-page", "t.dbf", "out.txt"}), 2);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said.rfind("dumptab: --encoding no-such-page: ", 0), 0u) << said;
  EXPECT_FALSE(Exists("out.txt"));
}

TEST_F(DumptabOptions, DashWritesToStandardOutput) {
  Write("-", "a file named -");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(Run({"--batch", "--typed", "t.dbf", "-"}), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "\"Z\xfcrich\",\"12.50\",\"1992-03-15\",\"T\"\r\n"
            "\"say \"\"x\"\"\",\"-3.00\",\"\",\"\"\r\n"
            "\"Z\x81rich\",\"0.00\",\"\",\"F\"\r\n");
  EXPECT_EQ(BatchOutput(), "3 records of t.dbf written to standard output.\n");
  EXPECT_EQ(Read("-"), "a file named -") << "no overwrite question, no file";

  // No definition file can be named after standard output.
  console::headless::Reset();
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(Run({"--batch", "--definition", "t.dbf", "-"}), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(BatchOutput(),
            "No definition file for - (standard output): name an ASCII file to use "
            "--definition.\nEnding....\n");
  EXPECT_FALSE(Exists(".def"));
}

// --typed writes a value that is no value of its type empty and counts it
// per field with the first record: GDAL's NULL numbers (all asterisks), a
// lone point, a decimal comma, a date that is not in the calendar, a
// logical of another letter. --strict makes those counts fail the run.
std::vector<std::string> InvalidRecords() {
  return {
      Record(' ', {"A", "********", "20240230", "T"}),
      Record(' ', {"B", "       .", "20240229", "x"}),
      Record(' ', {"C", "   12,50", "2024-1-1", "?"}),
      Record(' ', {"D", "   1e-07", "00000000", "n"}),
  };
}

TEST_F(DumptabOptions, TypedWritesInvalidValuesEmptyAndCountsThem) {
  Write("t.dbf", TableBytes(Fields, InvalidRecords()));
  const std::string lines =
      "\"A\",\"\",\"\",\"T\"\r\n"
      "\"B\",\"\",\"2024-02-29\",\"\"\r\n"
      "\"C\",\"\",\"\",\"\"\r\n"
      "\"D\",\"1e-07\",\"\",\"F\"\r\n";
  const std::string counts =
      "AMOUNT: 3 values not valid for type N, written empty, the first in record 1.\n"
      "DUE: 2 values not valid for type D, written empty, the first in record 1.\n"
      "OK: 1 value not valid for type L, written empty, in record 2.\n";
  EXPECT_EQ(Run({"--batch", "--typed", "t.dbf", "out.txt"}), 0);
  EXPECT_EQ(Read("out.txt"), lines);
  EXPECT_EQ(BatchOutput(), counts + "4 records of t.dbf written to out.txt.\n");

  // Without --typed the stored text stands, and nothing is counted.
  console::headless::Reset();
  EXPECT_EQ(Run({"--batch", "--overwrite", "t.dbf", "out.txt"}), 0);
  EXPECT_EQ(BatchOutput(), "4 records of t.dbf written to out.txt.\n");
  const std::string before = Read("out.txt");

  console::headless::Reset();
  EXPECT_EQ(Run({"--batch", "--overwrite", "--strict", "--typed", "t.dbf", "out.txt"}), 1);
  EXPECT_EQ(BatchOutput(), counts +
                               "Failed by --strict: the run gave 3 warnings (run without "
                               "--strict to accept them).\n"
                               "The export of t.dbf to out.txt failed.\n"
                               "out.txt was left as it was.\n");
  EXPECT_EQ(Read("out.txt"), before);
}

// On the screen the counts are one short message, as the message row holds.
TEST_F(DumptabOptions, TheScreenSaysTheInvalidValuesInShort) {
  const struct {
    std::vector<std::string> records;
    std::string message;
  } cases[] = {
      {InvalidRecords(), "6 invalid values left empty in 3 fields, from record 1  Press a key."},
      {{Record(' ', {"A", "   1.00", "", "T"}), Record(' ', {"B", "  *****", "", "F"})},
       "AMOUNT: 1 invalid value left empty, record 2  Press a key."},
  };
  for (const auto& c : cases) {
    console::headless::Reset();
    std::filesystem::remove("out.txt");
    Write("t.dbf", TableBytes(Fields, c.records));
    Save('N', 'N');
    Type(" ");
    Type({console::keys::Esc});
    EXPECT_EQ(Run({"--typed", "t.dbf", "out.txt"}), 0);
    int told = 0;
    for (const std::string& screen : console::headless::ScreensAtKeys())
      if (screen.substr(20 * 80 + 4, c.message.size()) == c.message) ++told;
    EXPECT_EQ(told, 1) << c.message;
  }
}

// --strict on a run without warnings changes nothing; it needs --batch.
TEST_F(DumptabOptions, StrictPassesARunWithoutWarnings) {
  EXPECT_EQ(Run({"--batch", "--strict", "--typed", "t.dbf", "out.txt"}), 0);
  EXPECT_EQ(BatchOutput(), "3 records of t.dbf written to out.txt.\n");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Run({"--strict", "t.dbf", "out2.txt"}), 2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "dumptab: --strict needs --batch.\nTry 'dumptab --help'.\n");
  EXPECT_FALSE(Exists("out2.txt"));
}

// --progress forces the line on any stderr, but a run this short draws
// none; both progress options need --batch.
TEST_F(DumptabOptions, ProgressOptionsAreForBatchRuns) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Run({"--batch", "--progress", "t.dbf", "out.txt"}), 0);
  const std::string stderr_text = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(stderr_text.find('\r'), std::string::npos) << stderr_text;
  EXPECT_EQ(BatchOutput(), "3 records of t.dbf written to out.txt.\n");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Run({"--progress", "t.dbf", "out2.txt"}), 2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "dumptab: --progress needs --batch.\nTry 'dumptab --help'.\n");
  EXPECT_FALSE(Exists("out2.txt"));
}

// The options work on the screen too: F2 saves with them.
TEST_F(DumptabOptions, TheEditorSavesWithTheOptions) {
  Save('N', 'N');
  Type({console::keys::Esc});
  EXPECT_EQ(Run({"--header", "--typed", "t.dbf", "out.txt"}), 0);
  EXPECT_EQ(Read("out.txt").substr(0, 50),
            "\"NAME\",\"AMOUNT\",\"DUE\",\"OK\"\r\n\"Z\xfcrich\",\"12.50\",\"1992");
}

}  // namespace
}  // namespace dumptab::testing
