// Each program opens the files named on its command line, in the case typed,
// and no other: in batch mode and through the editor's save alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/console/headless.h"
#include "tests/reliability/fixture.h"

namespace reliability {
namespace {

// Most kinds carry the file's own name in their content, so the output of a run tells which of
// several similar names was really opened.
enum class Kind {
  Table,       // a table whose one record holds the file's name
  Text,        // an unrelated file
  Ascii,       // an ASCII file whose one item is the file's name
  Definition,  // the definition file of one field, NAME C 10
  OtherDefinition,
};

struct Present {
  std::string name;
  Kind kind;
};

// One run of DUMPTAB, or of LOADTAB when loadtab is true. A second name in written also steers the
// run: for DUMPTAB it means that the definition file is asked for.
struct NameCase {
  const char* what;
  bool loadtab;
  std::vector<Present> present;
  std::vector<std::string> typed;
  std::string source;                // the file whose data must arrive
  std::vector<std::string> written;  // the files the run writes, the output first
};

// Brings a name to exactly the 10 bytes of the field NAME: "cust.dbf" gets two blanks, a longer
// name would be cut. The width must agree with the definition and the table in BytesOf.
std::string Padded(const std::string& text) {
  std::string padded = text.substr(0, 10);
  padded.resize(10, ' ');
  return padded;
}

// "name" and its line end: the item that holds the name.
std::string QuotedLine(const std::string& name) {
  // Serves both directions, as the input LOADTAB reads and as the output expected of DUMPTAB. The
  // name is not padded here, so DUMPTAB has to drop the blanks that fill the field.
  std::string line = "\"";
  line.append(name).append("\"\r\n");
  return line;
}

std::string BytesOf(const Present& file) {
  switch (file.kind) {
    case Kind::Table:
      // The blank in front is the deletion flag of a record that is not deleted.
      return TableBytes({{"NAME", 'C', 10}}, {' ' + Padded(file.name)});
    case Kind::Text:
      return std::string("unrelated ").append(file.name);
    case Kind::Ascii:
      return QuotedLine(file.name);
    case Kind::Definition:
      return Definition({"10, C, NAME"});
    case Kind::OtherDefinition:
      return Definition({"10, C, WRONG"});
  }
  return {};
}

std::set<std::string> Listing() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The present files often differ from the typed names in case alone, so the cases need a file
// system that tells case apart. An added extension follows the case of the name: sales opens
// sales.dbf, SALES opens SALES.DBF, and the plain file of the bare name is passed over.
const NameCase Cases[] = {
    {"a table and an unrelated file of the ASCII name in other case",
     false,
     {{"cust.dbf", Kind::Table}, {"cust", Kind::Text}},
     {"cust", "CUST"},
     "cust.dbf",
     {"CUST"}},
    {"the ASCII name is the table's in capitals",
     false,
     {{"cust.dbf", Kind::Table}},
     {"cust.dbf", "CUST.DBF"},
     "cust.dbf",
     {"CUST.DBF"}},
    {"two tables and an ASCII file that differ in case only",
     false,
     {{"Cust.dbf", Kind::Table}, {"CUST.DBF", Kind::Table}, {"cust.txt", Kind::Text}},
     {"CUST.DBF", "Cust.txt"},
     "CUST.DBF",
     {"Cust.txt"}},
    {"a table typed without its extension, lower case",
     false,
     {{"sales", Kind::Text}, {"sales.dbf", Kind::Table}, {"SALES.DBF", Kind::Table}},
     {"sales", "out"},
     "sales.dbf",
     {"out"}},
    {"a table typed without its extension, capitals",
     false,
     {{"SALES", Kind::Text}, {"SALES.DBF", Kind::Table}, {"sales.dbf", Kind::Table}},
     {"SALES", "Out.txt"},
     "SALES.DBF",
     {"Out.txt"}},
    {"the definition file beside an ASCII file without extension",
     false,
     {{"t.dbf", Kind::Table}, {"OUT", Kind::Text}, {"OUT.DEF", Kind::Text}},
     {"t.dbf", "out"},
     "t.dbf",
     {"out", "out.def"}},
    {"a table name without extension beside an unrelated file of that name",
     true,
     {{"x.def", Kind::Definition},
      {"x.txt", Kind::Ascii},
      {"cust", Kind::Text},
      {"CUST.DBF", Kind::Table}},
     {"x.def", "x.txt", "cust"},
     "x.txt",
     {"cust.dbf"}},
    {"a table name in capitals beside a table of that name in lower case",
     true,
     {{"x.def", Kind::Definition}, {"x.txt", Kind::Ascii}, {"cust.dbf", Kind::Table}},
     {"x.def", "x.txt", "CUST"},
     "x.txt",
     {"CUST.DBF"}},
    {"ASCII files and definition files that differ in case only",
     true,
     {{"X.DEF", Kind::Definition},
      {"x.def", Kind::OtherDefinition},
      {"X.TXT", Kind::Ascii},
      {"x.txt", Kind::Ascii}},
     {"X.DEF", "X.TXT", "T.dbf"},
     "X.TXT",
     {"T.dbf"}},
};

class FileNames : public Run {
 protected:
  // Runs the case in batch mode or through one save on the screen.
  int RunCase(const NameCase& c, bool batch) {
    std::vector<std::string> args;
    if (batch) {
      args.push_back("--batch");
      // Matches the answer Y in the key sequence below, so both ways of running write the same
      // files.
      if (!c.loadtab && c.written.size() > 1) args.push_back("--definition");
    }
    args.insert(args.end(), c.typed.begin(), c.typed.end());
    if (batch) return c.loadtab ? Loadtab(args) : Dumptab(args);
    // The keys are queued before the program starts and read by it as it runs. After F2, DUMPTAB
    // asks two questions, the second of them about the definition file; LOADTAB asks none here.
    Type({console::keys::F2});
    if (!c.loadtab) Type(c.written.size() > 1 ? "NY" : "NN");
    Type({console::keys::Esc});
    return c.loadtab ? Loadtab(args) : Dumptab(args);
  }
};

TEST_F(FileNames, EachProgramWritesTheFileNamedAndNoOther) {
  for (const NameCase& c : Cases) {
    for (bool batch : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (batch ? " (batch)" : " (save)"));
      // Listing returns a finished set, so removing files does not disturb a directory walk in
      // progress. Each run starts from an empty directory, without the output of the run before.
      for (const auto& name : Listing()) std::filesystem::remove(name);
      console::headless::Reset();
      std::map<std::string, std::string> before;
      for (const Present& file : c.present) {
        before[file.name] = BytesOf(file);
        Write(file.name, before[file.name]);
      }

      EXPECT_EQ(RunCase(c, batch), 0) << Stderr();

      const std::string output = Read(c.written.front());
      if (c.loadtab) {
        // An assertion and not an expectation, since the next check reads the first byte.
        ASSERT_GT(output.size(), 1u);
        // The first byte of a dBase III table without a memo file.
        EXPECT_EQ(output[0], '\x03');
        EXPECT_NE(output.find("NAME"), std::string::npos) << "the definition file named";
        // The blank is the deletion flag and the padded name the field. For typed X.TXT the record
        // must hold "X.TXT" and five blanks; "x.txt" would show that the other file was read.
        EXPECT_NE(output.find(' ' + Padded(c.source)), std::string::npos) << "data of " << c.source;
      } else {
        EXPECT_EQ(output, QuotedLine(c.source));
      }
      // Expected are the files from before and those the run writes. Comparing the whole set finds
      // a file too many, such as a temporary one left behind, as well as one that is missing.
      std::set<std::string> expected;
      for (const auto& [name, bytes] : before) {
        expected.insert(name);
        bool written = false;
        for (const std::string& w : c.written) written = written || w == name;
        // Files the run may write are exempt from the comparison; the rest must keep their bytes
        // exactly.
        if (!written) {
          EXPECT_EQ(Read(name), bytes) << name << " changed";
        }
      }
      expected.insert(c.written.begin(), c.written.end());
      EXPECT_EQ(Listing(), expected);
    }
  }
}

}  // namespace
}  // namespace reliability
