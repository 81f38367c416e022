#include "definition/reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "definition/format.h"
#include "platform/tablelib/field_rules.h"
#include "platform/tablelib/tablelib.h"
#include "tests/support/scratch_dir.h"

namespace definition {
namespace {

using testsupport::ScratchDir;
using namespace std::string_literals;

constexpr std::string_view TypeList = "CNLMD";

struct LineCase {
  std::string line;
  std::string fault;  // empty: accepted
  int width;
  char type;
  std::string name;  // the 10 stored characters
};

const LineCase LineCases[] = {
    {"30, C, Address", "", 30, 'C', "Address   "},
    {"30     ,C,    ADDRESS", "", 30, 'C', "ADDRESS   "},
    {"10,c,name", "", 10, 'c', "name      "},
    {"1,L,Active", "", 1, 'L', "Active    "},
    {"10.4,C,A", "", 10, 'C', "A         "},
    {"10.5,C,A", "", 10, 'C', "A         "},
    {"11.5,C,A", "", 12, 'C', "A         "},
    {"1e1,N,A", "", 10, 'N', "A         "},
    {"2D1,N,A", "", 20, 'N', "A         "},
    {"12abc,C,A", "", 12, 'C', "A         "},
    {"254.5,C,A", "", 254, 'C', "A         "},
    {"254.6,C,A", "Column width is > 254 or < 1.", 0, 0, ""},
    {"0,C,A", "Column width is > 254 or < 1.", 0, 0, ""},
    {"255,C,A", "Column width is > 254 or < 1.", 0, 0, ""},
    {"WORD,C,A", "Column width is > 254 or < 1.", 0, 0, ""},
    {"-2,C,A", "Column width is > 254 or < 1.", 0, 0, ""},
    {"0,X,A", "Column width is > 254 or < 1.", 0, 0, ""},
    // A skipped column: type and name are not looked at.
    {"-1,Q,whatever", "", 0, 0, ""},
    {"-1,,", "", 0, 0, ""},
    {"-1.4,C,A", "", 0, 0, ""},
    {"10,C,ABCDEFGHIJKL", "", 10, 'C', "ABCDEFGHIJ"},
    {"10,C,", "", 10, 'C', "          "},
    {"1,C,Deleted Fl", "", 1, 'C', "Deleted Fl"},
    {"10,C,NAME,X", "This line doesn't have 3 fields.", 0, 0, ""},
    {"10,C NAME", "This line doesn't have 3 fields.", 0, 0, ""},
    {"10 C NAME", "This line doesn't have 3 fields.", 0, 0, ""},
    {",C,NAME", "Column width is > 254 or < 1.", 0, 0, ""},
    {"10,,NAME", "Invalid field type: ,NAME.  It must be one of these: CNLMD", 10, 0, ""},
    {"10,X,NAME", "Invalid field type: X.  It must be one of these: CNLMD", 10, 0, ""},
    {"10,CC,NAME", "Invalid field type: CC.  It must be one of these: CNLMD", 10, 0, ""},
    {"10,\"C\",NAME", "Invalid field type: \"C\".  It must be one of these: CNLMD", 10, 0, ""},
};

TEST(LoadtabFieldLine, AcceptsOrNamesTheFault) {
  for (const LineCase& c : LineCases) {
    fields::FieldDescriptor entry{};
    EXPECT_EQ(ReadFieldLine(c.line, TypeList, entry), c.fault) << c.line;
    EXPECT_EQ(entry.width, c.width) << c.line;
    EXPECT_EQ(entry.type, c.type) << c.line;
    if (!c.name.empty()) {
      EXPECT_EQ(fields::RawName(entry), c.name) << c.line;
    }
  }
}

// An N field's width part "w.d" gives its decimals; anything else, or
// another type, keeps the rounding of a plain width.
TEST(LoadtabFieldLine, NumericWidthsWithAPointGiveDecimals) {
  struct Case {
    std::string line;
    int width;
    int decimals;
  } cases[] = {
      {"10.2,N,BALANCE", 10, 2}, {"  10.2 , N , BALANCE", 10, 2},
      {"10.2,n,A", 10, 2},       {"10.25,N,A", 10, 25},
      {"10.5,N,A", 10, 5},       {"254.99,N,A", 254, 99},
      {"10.123,N,A", 10, 0},     {"10.,N,A", 10, 0},
      {"+10.2,N,A", 10, 0},      {"10.2e1,N,A", 102, 0},
      {"10.2,C,A", 10, 0},       {"10.5,C,A", 10, 0},
      {"11.5,D,A", 12, 0},       {"10,N,A", 10, 0},
  };
  for (const Case& c : cases) {
    fields::FieldDescriptor entry{};
    EXPECT_EQ(ReadFieldLine(c.line, TypeList, entry), "") << c.line;
    EXPECT_EQ(entry.width, c.width) << c.line;
    EXPECT_EQ(entry.decimals, c.decimals) << c.line;
  }
  fields::FieldDescriptor entry{};
  EXPECT_EQ(ReadFieldLine("255.1,N,A", TypeList, entry), "Column width is > 254 or < 1.");
  EXPECT_EQ(ReadFieldLine(".5,N,A", TypeList, entry), "Column width is > 254 or < 1.");
}

std::string Header() { return "line 1\r\nline 2\r\nline 3\r\nline 4\r\n"; }

std::string FieldLines(int count, std::string_view prefix = "F") {
  std::string lines;
  for (int i = 1; i <= count; ++i)
    lines += "5,C," + std::string(prefix) + std::to_string(i) + "\r\n";
  return lines;
}

struct FileCase {
  std::string what;
  std::string content;
  DefinitionOutcome outcome;
  int field_count;
  std::vector<std::string> names;  // of the first entries, trimmed
  int fault_line;
  std::string faulty_line;
};

FileCase Reads(std::string what, std::string content, DefinitionOutcome outcome, int field_count,
               std::vector<std::string> names = {}) {
  return {std::move(what), std::move(content), outcome, field_count, std::move(names), 0, ""};
}

FileCase Faults(std::string what, std::string content, int field_count, int line,
                std::string text) {
  return {std::move(what), std::move(content), DefinitionOutcome::Fault, field_count, {}, line,
          std::move(text)};
}

std::vector<FileCase> FileCases() {
  using enum DefinitionOutcome;
  std::string long_header(65535, 'h');
  return {
      Reads("header only", Header(), Read, 0),
      Reads("header without a final line end", "1\r\n2\r\n3\r\n4", Read, 0),
      Reads("fewer than four lines", "1\r\n2\r\n", Read, 0),
      Reads("three fields", Header() + "10,C,NAME\r\n8,D,SINCE\r\n1,L,OK", Read, 3,
            {"NAME", "SINCE", "OK"}),
      Reads("header lines are never read", "10,X\r\n,,,\r\n\r\nQ\r\n4,N,N", Read, 1, {"N"}),
      Reads("blanks and NULs around a line", Header() + " \0 4,C,A \0\r\n   \r\n"s, Read, 1, {"A"}),
      Reads("LF alone ends a line", "1\n2\n3\n4\n5,C,A\n6,C,B", Read, 2, {"A", "B"}),
      Reads("CR, CR LF and LF mixed", "1\r\n2\n3\r4\n5,C,A\n\r\n6,C,B\r", Read, 2, {"A", "B"}),
      Reads("lone CR lines", "1\r2\r3\r4\r5,C,A\r\r5,C,B", Read, 2, {"A", "B"}),
      Reads("Ctrl-Z ends the file",
            Header() + "5,C,A\r\n\x1a"
                       "5,C,B\r\n",
            Read, 1, {"A"}),
      Reads("Ctrl-Z inside a line", Header() + "5,C,A\x1a,junk", Read, 1, {"A"}),
      Reads("CR LF across a block boundary", long_header + "\r\n2\r\n3\r\n4\r\n5,C,A\r\n", Read, 1,
            {"A"}),
      Reads("skipped columns count as fields", Header() + "-1,?,x\r\n5,C,A\r\n-1,,\r\n", Read, 3,
            {"", "A", ""}),
      Reads("25 field lines", Header() + FieldLines(25), Read, 25),
      Reads("26 field lines", Header() + FieldLines(26), LimitReached, 25),
      // Empty lines use up line numbers: line 30 is reached with 24 fields read.
      Reads("25 field lines with an empty one among them",
            Header() + FieldLines(12) + "\r\n" + FieldLines(13, "G"), LimitReached, 24),
      Reads("an empty 30th line", Header() + FieldLines(25) + "\r\n", LimitReached, 25),
      Reads("a faulty 30th line", Header() + FieldLines(25) + "nonsense", LimitReached, 25),
      Faults("fault on line 7 after an empty line",
             Header() + "5,C,A\r\n\r\n  10 , X , NAME  \r\n5,C,B\r\n", 2, 7, "10 , X , NAME"),
      Faults("fault on line 5", Header() + "5,C\r\n", 1, 5, "5,C"),
      Reads("tabs are blanks", Header() + "\t10\t,\tC ,\tNAME\t\r\n8,\tD,\tSINCE", Read, 2,
            {"NAME", "SINCE"}),
      Faults("a tab inside a part stays in it", Header() + "5,C\tX,A\r\n", 1, 5, "5,C X,A"),
  };
}

// A file written without its four instruction lines loses its first
// fields: the lines among the first four that read as field lines are said.
TEST(LoadtabDefinitionFile, FieldLinesAmongTheInstructionLines) {
  const struct {
    std::string content;
    std::vector<int> lines;
  } cases[] = {
      {Header() + "5,C,A\r\n", {}},
      {"Definition file for: A,B.TXT.  Use with LOADTAB to create dBase files.\r\n"
       "Lines 1-4 (instructions to you) are REQUIRED.  On line #5, begin defining\r\n"
       "each field.  Each line MUST have 3 parts (separated by 2 commas):  the\r\n"
       "field's WIDTH, TYPE (CNDLM) and NAME.  For example:   30, C, Address \r\n",
       {}},
      {"10,C,NAME\r\n8,D,SINCE\r\n-1,C,NOTES\r\n1,L,OK\r\n5,C,A\r\n", {1, 2, 3, 4}},
      {"title\r\n\t10\t,\tN,\tX\r\n10,X,NAME\r\n", {2}},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    fields::Context context;
    context.TypeList = "CNLMD";
    DefinitionResult result = ReadDefinitionFile(dir.Write("h.def", c.content), context);
    EXPECT_EQ(result.field_lines_in_header, c.lines) << c.content;
  }
}

TEST(LoadtabDefinitionFile, ReadsFieldLinesInFileOrder) {
  ScratchDir dir;
  for (const FileCase& c : FileCases()) {
    std::string path = dir.Write("test.def", c.content);
    fields::Context context;
    context.RecordLength = 99;
    DefinitionResult result = ReadDefinitionFile(path, context);
    EXPECT_EQ(result.outcome, c.outcome) << c.what;
    EXPECT_EQ(context.FieldCount, c.field_count) << c.what;
    EXPECT_EQ(context.RecordLength, 1) << c.what;
    for (std::size_t i = 0; i < c.names.size(); ++i)
      EXPECT_EQ(fields::NameOf(context.FieldTable[i + 1]), c.names[i])
          << c.what << " entry " << i + 1;
    EXPECT_EQ(result.line_number, c.fault_line) << c.what;
    EXPECT_EQ(result.line, c.faulty_line) << c.what;
  }
}

TEST(LoadtabDefinitionFile, TheLimitKeepsTheFieldsBeforeIt) {
  ScratchDir dir;
  fields::Context context;
  std::string path = dir.Write("many.def", Header() + FieldLines(30));
  ASSERT_EQ(ReadDefinitionFile(path, context).outcome, DefinitionOutcome::LimitReached);
  EXPECT_EQ(fields::NameOf(context.FieldTable[25]), "F25");
  EXPECT_EQ(context.FieldTable[26].width, 0);
}

// The line whose existence stops the reading is line 4 + N + 1 for the
// limit N; past it the lines left are counted, not checked, up to a cap.
TEST(LoadtabDefinitionFile, TheLimitIsTheContextsMaxFields) {
  using enum DefinitionOutcome;
  const struct {
    int limit;
    std::string content;
    DefinitionOutcome outcome;
    int field_count;
    int lines_after_header;  // with LimitReached
    int field_lines;
    std::string last;  // the name of the last entry read
  } cases[] = {
      {25, Header() + FieldLines(25), Read, 25, 0, 0, "F25"},
      {25, Header() + FieldLines(26), LimitReached, 25, 26, 26, "F25"},
      {25, Header() + FieldLines(12) + "\r\n" + FieldLines(13, "G"), LimitReached, 24, 26, 25,
       "G12"},
      {25, Header() + FieldLines(25) + "nonsense\r\n\r\n5,C", LimitReached, 25, 28, 27, "F25"},
      {40, Header() + FieldLines(40), Read, 40, 0, 0, "F40"},
      {40, Header() + FieldLines(43), LimitReached, 40, 43, 43, "F40"},
      {128, Header() + FieldLines(128), Read, 128, 0, 0, "F128"},
      {128, Header() + FieldLines(145), LimitReached, 128, 145, 145, "F128"},
      {1, Header() + FieldLines(2000), LimitReached, 1, CountedLines + 1, CountedLines + 1, "F1"},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.limit) + " " + std::to_string(c.lines_after_header));
    std::string path = dir.Write("limit.def", c.content);
    fields::Context context;
    context.SetMaxFields(c.limit);
    DefinitionResult result = ReadDefinitionFile(path, context);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(context.FieldCount, c.field_count);
    EXPECT_EQ(fields::NameOf(context.FieldTable[c.field_count]), c.last);
    EXPECT_EQ(result.lines_after_header, c.lines_after_header);
    EXPECT_EQ(result.field_lines, c.field_lines);
  }
}

// Counting fields: skipped columns and empty lines are read without bound,
// and the entry tables grow for them; a field past the limit stops the
// reading and the fields left are counted (skipped columns not among them).
TEST(LoadtabDefinitionFile, TheFieldLimitCountsStoredFieldsOnly) {
  using enum DefinitionOutcome;
  auto skipped = [](int count) {
    std::string lines;
    for (int i = 0; i < count; ++i) lines += "-1,C,S\r\n";
    return lines;
  };
  const struct {
    int limit;
    std::string content;
    DefinitionOutcome outcome;
    int field_count;  // entries read, skipped columns included
    int field_lines;  // with LimitReached
  } cases[] = {
      {25, Header() + FieldLines(25), Read, 25, 0},
      {25, Header() + FieldLines(12) + "\r\n" + FieldLines(13, "G"), Read, 25, 0},
      {25, Header() + FieldLines(25) + skipped(200), Read, 225, 0},
      {25, Header() + skipped(30) + FieldLines(25) + skipped(30), Read, 85, 0},
      {25, Header() + FieldLines(26), LimitReached, 25, 26},
      {25, Header() + FieldLines(25) + skipped(5) + FieldLines(3, "G") + skipped(5), LimitReached,
       30, 28},
      {25, Header() + FieldLines(25) + "nonsense\r\n\r\n5,C", LimitReached, 25, 27},
      {1, Header() + FieldLines(2000), LimitReached, 1, CountedLines + 1},
      {1, Header() + FieldLines(2) + skipped(2000) + FieldLines(5, "G"), LimitReached, 1, 7},
      // A skipped column may be nullable where the kind has NULL.
      {1, Header() + "--kind vfp\r\n" + FieldLines(1) + "-1,C NULL,S\r\n", Read, 2, 0},
      {1, Header() + "--kind vfp\r\n" + FieldLines(2) + "-1,C NULL,S\r\n" + FieldLines(1, "G"),
       LimitReached, 1, 3},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.limit) + " " + std::to_string(c.field_count));
    std::string path = dir.Write("limit.def", c.content);
    fields::Context context;
    context.SetMaxFields(c.limit);
    DefinitionResult result = ReadDefinitionFile(path, context, FieldLimit::Fields);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(context.FieldCount, c.field_count);
    EXPECT_GE(context.FieldTable.size(), static_cast<std::size_t>(c.field_count) + 3);
    if (c.outcome == LimitReached) {
      EXPECT_EQ(result.field_lines, c.field_lines);
    }
  }
}

TEST(LoadtabDefinitionFile, ReportsFilesThatCannotBeRead) {
  ScratchDir dir;
  fields::Context context;
  DefinitionResult missing = ReadDefinitionFile(dir.File("none.def"), context);
  EXPECT_EQ(missing.outcome, DefinitionOutcome::Unreadable);
  EXPECT_EQ(missing.error, ENOENT);
  DefinitionResult directory = ReadDefinitionFile(dir.path(), context);
  EXPECT_EQ(directory.outcome, DefinitionOutcome::Unreadable);
  EXPECT_EQ(directory.error, EISDIR);
}

}  // namespace
}  // namespace definition

namespace definition {
namespace {

// A kind line sets the kind and its types for the field lines after it; it
// is no field line, and it stands only before them and with a --kind that
// agrees.
TEST(LoadtabDefinitionFile, TheKindLineChoosesTheKindAndItsTypes) {
  const std::string header = "1\r\n2\r\n3\r\n4\r\n";
  const struct {
    const char* what;
    std::string body;
    int given;  // --kind on the command line, 0: none
    int kind;
    std::string fault;
    int fault_line;
  } cases[] = {
      {"vfp types and NULL", "--kind vfp\r\n4,I,QTY\r\n8.2,B,PRICE\r\n5,C null,NOTE\r\n", 0,
       tablelib::TableKindVisualFoxPro, "", 0},
      {"with an equals sign", "--kind=foxpro\r\n10,G,PICTURE\r\n", 0, tablelib::TableKindFoxPro, "",
       0},
      {"agrees with --kind", "--kind dbase4\r\n10.3,F,RATE\r\n", tablelib::TableKindDbase4,
       tablelib::TableKindDbase4, "", 0},
      {"no kind line: dBASE III", "4,I,QTY\r\n", 0, tablelib::TableKindDbase3,
       "Invalid field type: I.  It must be one of these: CNLMD", 5},
      {"a type the kind lacks", "--kind dbase4\r\n4,I,QTY\r\n", 0, tablelib::TableKindDbase4,
       "Invalid field type: I.  It must be one of these: CNFLDM", 6},
      {"NULL outside Visual FoxPro", "--kind foxpro\r\n5,C NULL,A\r\n", 0,
       tablelib::TableKindFoxPro, "Invalid field type: C NULL.  It must be one of these: CNFLDMG",
       6},
      {"an unknown kind", "--kind dbase5\r\n", 0, tablelib::TableKindDbase3,
       "Unknown table kind.  Write one of dbase3, dbase4, foxpro, vfp.", 5},
      {"no kind named, lines ending in bare CRs", "\r--kind\r\r))))\r", 0,
       tablelib::TableKindDbase3,
       "No table kind after --kind.  Write one of dbase3, dbase4, foxpro, vfp.", 6},
      {"no kind after the equals sign", "--kind= \r\n5,C,A\r\n", 0, tablelib::TableKindDbase3,
       "No table kind after --kind.  Write one of dbase3, dbase4, foxpro, vfp.", 5},
      {"after a field line", "5,C,A\r\n--kind vfp\r\n", 0, tablelib::TableKindDbase3,
       "The --kind line must come before the field lines.", 6},
      {"contradicts --kind", "--kind vfp\r\n", tablelib::TableKindDbase4, tablelib::TableKindDbase4,
       "This file is for --kind vfp tables, not --kind dbase4.", 5},
      {"two kind lines", "--kind vfp\r\n\r\n--kind=dbase4\r\n5,C,A\r\n", 0,
       tablelib::TableKindVisualFoxPro,
       "A second --kind line (the first is line 5).  Keep one of the two.", 7},
      {"the same kind twice", "--kind foxpro\r\n--kind foxpro\r\n", 0, tablelib::TableKindFoxPro,
       "A second --kind line (the first is line 5).  Keep one of the two.", 6},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    const std::string path = dir.Write("kind.def", header + c.body);
    fields::Context context;
    if (c.given != 0) {
      context.TableKind = c.given;
      context.TableKindGiven = true;
      context.TypeList = std::string(tablelib::CreatedTypes(c.given));
    }
    const DefinitionResult result = ReadDefinitionFile(path, context);
    EXPECT_EQ(result.fault, c.fault) << c.what;
    EXPECT_EQ(result.line_number, c.fault_line) << c.what;
    EXPECT_EQ(context.TableKind, c.kind) << c.what;
    // A fault is shown on the message row, cut at its width.
    EXPECT_LE(result.fault.size(), static_cast<std::size_t>(fields::MessageWidth)) << c.what;
  }
  const std::string path = dir.Write("vfp.def", header + cases[0].body);
  fields::Context context;
  ReadDefinitionFile(path, context);
  ASSERT_EQ(context.FieldCount, 3);
  EXPECT_EQ(context.FieldTable[1].type, 'I');
  EXPECT_FALSE(fields::IsNullable(context.FieldTable[1]));
  EXPECT_EQ(context.FieldTable[2].decimals, 2);
  EXPECT_EQ(context.FieldTable[3].type, 'C');
  EXPECT_TRUE(fields::IsNullable(context.FieldTable[3]));
}

// The kind line counts for no field under the editor's line limit.
TEST(LoadtabDefinitionFile, TheKindLineIsNoFieldLine) {
  ScratchDir dir;
  std::string body = "1\r\n2\r\n3\r\n4\r\n--kind vfp\r\n";
  for (int i = 1; i <= 25; ++i) body += "4,I,F" + std::to_string(i) + "\r\n";
  fields::Context context;
  const DefinitionResult result = ReadDefinitionFile(dir.Write("full.def", body), context);
  EXPECT_EQ(result.outcome, DefinitionOutcome::Read);
  EXPECT_EQ(context.FieldCount, 25);
}

}  // namespace
}  // namespace definition
