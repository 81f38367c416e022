// The options for files written elsewhere, through whole batch runs: how
// each shapes the records, and what it reports.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "scenario.h"

namespace loadtab::testing {
namespace {

namespace headless = console::headless;

// The records of a table's bytes, each without its deletion flag.
std::vector<std::string> Records(const std::string& table) {
  if (table.size() < 32) return {};
  auto number = [&](int at) {
    return static_cast<unsigned char>(table[at]) | static_cast<unsigned char>(table[at + 1]) << 8;
  };
  const std::size_t header = number(8);
  const std::size_t length = number(10);
  std::vector<std::string> records;
  for (std::size_t at = header; at + length <= table.size(); at += length)
    records.push_back(table.substr(at + 1, length - 1));
  return records;
}

struct OptionCase {
  std::string what;
  std::vector<std::string> options;
  std::string data;
  std::vector<std::string> records;
  std::string warnings;  // stderr before the summary line
};

class LoadtabOptions : public Scenario {
 protected:
  void Check(const std::string& definition, const OptionCase& c) {
    headless::Reset();
    dir.Write("t.def", definition);
    dir.Write("t.txt", c.data);
    std::vector<std::string> words{"--batch", "--overwrite"};
    words.insert(words.end(), c.options.begin(), c.options.end());
    for (const char* name : {"t.def", "t.txt", "t.dbf"}) words.push_back(name);
    EXPECT_EQ(RunMain(loadtab::Main, "loadtab", words), 0) << c.what;
    EXPECT_EQ(Records(dir.Read("t.dbf")), c.records) << c.what;
    const std::string written = std::to_string(c.records.size()) +
                                (c.records.size() == 1 ? " record" : " records") +
                                " written to t.dbf.\n";
    EXPECT_EQ(headless::BatchOutput(), c.warnings + written) << c.what;
  }
};

TEST_F(LoadtabOptions, HeaderLinesAndDelimiterShapeTheRecords) {
  const OptionCase cases[] = {
      {"the stream of items, told once where records leave the line starts",
       {},
       "a,b\r\nc\r\nd,e\r\nf,g,h\r\n",
       {"a b ", "c d ", "e f ", "g h "},
       "Record 2 does not end at a line end of t.txt, so the records after it do not begin "
       "at line starts: --lines reads one record per line.\n"},
      {"--header skips a first line whose quoted names hold the separator and a line end",
       {"--header"},
       "\"x,\r\ny\",z\r\na,b\r\n",
       {"a b "},
       ""},
      {"--header on a file of one line", {"--header"}, "x,y", {}, ""},
      {"--lines: short lines blank, long lines cut, both counted, empty lines skipped",
       {"--lines"},
       "a\r\nb,c,d,e\r\n\"q,q\",r\r\n\r\nf,g",
       {"a   ", "b c ", "q,r ", "f g "},
       "A: 1 value cut to the field's width of 2 in record 3.\n"
       "1 line with fewer items than the 2 columns, the first in record 1: the missing "
       "fields are blank.\n"
       "1 line with more items than the 2 columns, the first in record 2: the extra items "
       "were dropped.\n"},
      {"--lines: empty lines at the start and the end hold no record",
       {"--lines"},
       "\r\n\na,b\r\n\r\n\nc,d\r\n\r\n\r",
       {"a b ", "c d "},
       ""},
      {"a UTF-8 byte-order mark is no part of the first value",
       {},
       "\xEF\xBB\xBF"
       "a,b\r\n",
       {"a b "},
       ""},
      {"a byte-order mark before the header line",
       {"--header"},
       "\xEF\xBB\xBF"
       "x,y\r\na,b\r\n",
       {"a b "},
       ""},
      {"--lines with --header",
       {"--lines", "--header"},
       "h\r\na,b,c\r\n",
       {"a b "},
       "1 line with more items than the 2 columns, the first in record 1: the extra items "
       "were dropped.\n"},
      {"--delimiter ;",
       {"--delimiter", ";"},
       "a,1;\"b;2\"\nc;d\n",
       {"a,b;", "c d "},
       "A: 1 value cut to the field's width of 2 in record 1.\n"
       "B: 1 value cut to the field's width of 2 in record 1.\n"},
      {"--delimiter tab keeps commas",
       {"--delimiter=tab"},
       "a,b\tc\n",
       {"a,c "},
       "A: 1 value cut to the field's width of 2 in record 1.\n"},
      {"--delimiter with --lines",
       {"--lines", "--delimiter", "|"},
       "a|b|c\nd\n",
       {"a b ", "d   "},
       "1 line with fewer items than the 2 columns, the first in record 2: the missing "
       "fields are blank.\n"
       "1 line with more items than the 2 columns, the first in record 1: the extra items "
       "were dropped.\n"},
  };
  for (const OptionCase& c : cases) Check(Definition({"2,C,A", "2,C,B"}), c);
}

TEST_F(LoadtabOptions, TypedConvertsByTypeAndCountsRefusals) {
  const std::string fields = Definition({"8,D,SINCE", "7.2,N,AMOUNT", "1,L,OK", "3,C,NAME"});
  const OptionCase cases[] = {
      {"without --typed the text stands",
       {},
       "1999-12-31,-1.5,yes,abcd\r\n",
       {"1999-12--1.5   yabc"},
       "SINCE: 1 value cut to the field's width of 8 in record 1.\n"
       "SINCE: 1 value not valid for a D field (stored as read; --typed converts) in record 1.\n"
       "OK: 1 value cut to the field's width of 1 in record 1.\n"
       "NAME: 1 value cut to the field's width of 3 in record 1.\n"},
      {"dates, numbers and logicals converted",
       {"--typed"},
       "1999-12-31,-1.5,yes,abcd\r\n20240229, 1234.567 ,F,x\r\n,,,\r\n2000-01-01,2.5E+2,n,y\r\n",
       {"19991231  -1.50Tabc", "202402291234.57Fx  ", "                   ", "20000101 250.00Fy  "},
       "AMOUNT: 1 value rounded to 2 decimals in record 2.\n"
       "NAME: 1 value cut to the field's width of 3 in record 1.\n"},
      {"refused values blank and counted per field with the first record",
       {"--typed"},
       "2023-02-29,12345.5,maybe,a\r\n1971-01-01,1e,T,b\r\n31/12/1999,x,0,c\r\n",
       {"        "
        "       "
        " "
        "a  ",
        "19710101       Tb  ", "               Fc  "},
       "SINCE: 2 values refused, the first in record 1.\n"
       "AMOUNT: 3 values refused, the first in record 1.\n"
       "OK: 1 value refused in record 1.\n"},
      // Separators that a number is read through: the conversion ends at
      // the item's end, not at the separator.
      {"--delimiter tab after a number with blanks",
       {"--typed", "--delimiter=tab"},
       "1999-12-31\t 1.5\t yes\tabcd\r\n",
       {"19991231   1.50Tabc"},
       "NAME: 1 value cut to the field's width of 3 in record 1.\n"},
      {"--delimiter . after a number with blanks",
       {"--typed", "--delimiter", "."},
       "19991231. 7.T.abcd\r\n",
       {"19991231   7.00Tabc"},
       "NAME: 1 value cut to the field's width of 3 in record 1.\n"},
  };
  for (const OptionCase& c : cases) Check(fields, c);
}

// Every change the import makes to a value, counted per field with its
// first record, in both modes: cut to the width (between characters with
// --encoding utf-8), refused and rounded by --typed, and without it N, D
// and L values stored as they stand that are no value of their type.
TEST_F(LoadtabOptions, EveryValueChangedIsCountedWithItsFirstRecord) {
  const std::string data =
      "Al,1.5,20240301,T\r\n"
      "Bartholomew,\"12,50\",2024-03-01,maybe\r\n"
      "Alexander,123456.78,19991231,x\r\n"
      "Bo,4.999,20240301,T\r\n";
  const std::string untyped = " (stored as read; --typed converts)";
  const OptionCase cases[] = {
      {"without --typed: cut, and not valid as stored",
       {},
       data,
       {"Al 1.5   20240301T", "Bar12,50 2024-03-m", "Ale12345619991231x", "Bo 4.999 20240301T"},
       "NAME: 2 values cut to the field's width of 3, the first in record 2.\n"
       "AMOUNT: 1 value cut to the field's width of 6 in record 3.\n"
       "AMOUNT: 1 value not valid for an N field" +
           untyped +
           " in record 2.\n"
           "SINCE: 1 value cut to the field's width of 8 in record 2.\n"
           "SINCE: 1 value not valid for a D field" +
           untyped +
           " in record 2.\n"
           "OK: 1 value cut to the field's width of 1 in record 2.\n"
           "OK: 2 values not valid for an L field" +
           untyped + ", the first in record 2.\n"},
      {"--typed: cut, refused and rounded",
       {"--typed"},
       data,
       {"Al   1.5020240301T", "Bar      20240301 ", "Ale      19991231 ", "Bo   5.0020240301T"},
       "NAME: 2 values cut to the field's width of 3, the first in record 2.\n"
       "AMOUNT: 2 values refused, the first in record 2.\n"
       "AMOUNT: 1 value rounded to 2 decimals in record 4.\n"
       "OK: 2 values refused, the first in record 2.\n"},
      {"--typed --decimal-comma: a comma's decimals rounded",
       {"--typed", "--decimal-comma"},
       "Bo,\"4,999\",20240301,T\r\n",
       {"Bo   5.0020240301T"},
       "AMOUNT: 1 value rounded to 2 decimals in record 1.\n"},
      {"bytes as they are: cut anywhere",
       {},
       "\xc5\xbc\xc3\xb3\xc5\x82w,1,20240301,T\r\n",
       {"\xc5\xbc\xc3"
        "1     20240301T"},
       "NAME: 1 value cut to the field's width of 3 in record 1.\n"},
      {"UTF-8: cut between characters",
       {"--encoding", "utf-8", "--typed"},
       "x,1,20240301,T\r\n\xc5\xbc\xc3\xb3\xc5\x82w,1,20240301,T\r\n",
       {"x    1.0020240301T", "\xc5\xbc   1.0020240301T"},
       "NAME: 1 value cut to the field's width of 3 in record 2.\n"},
  };
  for (const OptionCase& c : cases)
    Check(Definition({"3,C,NAME", "6.2,N,AMOUNT", "8,D,SINCE", "1,L,OK"}), c);
}

// Without --lines the option imports read each record in parts, with it
// item by item: records that each fill their line give both the same
// table, memo file and words, across blocks, with the items the reading in
// parts leaves to the stores among them (text above ASCII, doubled marks,
// blanks before an item, memos, numbers of other shapes).
TEST_F(LoadtabOptions, RecordsReadInPartsAsItemByItem) {
  std::mt19937 random(20270102);
  const auto one_of = [&](std::initializer_list<const char*> items) {
    return std::string(items.begin()[random() % items.size()]);
  };
  std::string data;
  while (data.size() < 200000) {
    std::string name =
        one_of({"Al", "\"Bo, Ltd\"", "\"Say \"\"hi\"\"\"", " padded", "\xc5\xbc\xc3\xb3\xc5\x82w",
                "Z\xc3\xbcrich", "\"\xc3\xa9t\xc3\xa9 \"\"\xc3\xa9\"\"\"", "abcdefghijklmnopq"});
    if (name[0] != '"' && random() % 5 == 0) name.append(random() % 40, 'x');
    data += name + ',' +
            one_of({"12.5", "-4999.63", "0.004", "1e3", "\"12,5\"", "x", "", "99999.999", " 7 ",
                    "123456789", "\"3.25\""}) +
            ',' +
            one_of({"20240301", "2024-02-29", "20230229", "", "31/01/2024", " 19991231", "x"}) +
            ',' + one_of({"T", "f", "yes", "", "?", "2", "\"N\""}) + ',' +
            one_of({"\"\"", "a memo", "\"a \"\"quoted\"\" memo\"", "\xc3\xa9"}) + ',' +
            one_of({"1", "42", "-3", "100000", "0"}) + (random() % 2 == 0 ? "\r\n" : "\n");
  }
  dir.Write("t.def", Definition({"12,C,NAME", "8.2,N,AMOUNT", "8,D,SINCE", "1,L,OK", "10,M,NOTES",
                                 "5,N,QTY"}));
  dir.Write("t.txt", data);
  const std::vector<std::vector<std::string>> option_sets = {
      {},
      {"--typed"},
      {"--encoding", "cp1252"},
      {"--encoding", "utf-8"},
      {"--typed", "--encoding", "cp1252"},
      {"--typed", "--decimal-comma", "--date-order", "DMY"},
  };
  for (const std::vector<std::string>& options : option_sets) {
    std::string said[2], table[2], memo[2];
    for (int lines = 0; lines < 2; ++lines) {
      headless::Reset();
      std::vector<std::string> words{"--batch", "--overwrite"};
      words.insert(words.end(), options.begin(), options.end());
      if (lines == 1) words.push_back("--lines");
      for (const char* name : {"t.def", "t.txt", "t.dbf"}) words.push_back(name);
      EXPECT_EQ(RunMain(loadtab::Main, "loadtab", words), 0);
      said[lines] = headless::BatchOutput();
      table[lines] = dir.Read("t.dbf");
      memo[lines] = dir.Read("t.dbt");
    }
    const std::string shown = options.empty() ? "plain" : options[0] + " ...";
    EXPECT_EQ(said[0], said[1]) << shown;
    EXPECT_TRUE(table[0] == table[1]) << shown;
    EXPECT_TRUE(memo[0] == memo[1]) << shown;
    EXPECT_GT(table[0].size(), 100000u) << shown;
  }
}

// Without --typed, the values that are no value of their type as stored,
// counted the same whichever way the check takes a record: records of one
// shape after another, forms the rule takes that the fast way leaves to it
// (".5", a blank before a number, "12.", an exponent, a blank date), and
// a tab or a 0 byte in a logical, which is none.
TEST_F(LoadtabOptions, ValuesNotValidAsStoredAreCountedHoweverTheRecordIsChecked) {
  const std::string data = std::string(
                               "1,-49.63,19810202,T\r\n"
                               "2,-48.26,19820303,F\r\n"
                               "3,.5,20240230,t\r\n"
                               "\" 4\",1.2.3,\"        \",\"\t\"\r\n"
                               "5,12.,00000000,?\r\n"
                               "6,1e5,19830229,\"") +
                           '\0' + "\"\r\n7,-,19991231,x\r\n";
  const std::string untyped = " (stored as read; --typed converts), the first in record ";
  const OptionCase c{
      "plain",
      {},
      data,
      {"1  -49.6319810202T", "2  -48.2619820303F", "3  .5    20240230t", " 4 1.2.3         \t",
       "5  12.   00000000?", "6  1e5   19830229" + std::string(1, '\0'), "7  -     19991231x"},
      "AMT: 2 values not valid for an N field" + untyped + "4.\n" +
          "SINCE: 2 values not valid for a D field" + untyped + "3.\n" +
          "OK: 3 values not valid for an L field" + untyped + "4.\n"};
  Check(Definition({"3,N,ID", "6,N,AMT", "8,D,SINCE", "1,L,OK"}), c);
}

// The stores of the other kinds' types count what they change as the
// dBASE III ones do: refused values, texts cut to the width, currency
// rounded to its 4 decimals, G memos that are no hexadecimal text. With a
// nullable field every field goes through them, with its NULL bit.
TEST_F(LoadtabOptions, TheKindsStoresCountWhatTheyChange) {
  const std::string data = "12,Bartholomew,1.23456,4142\r\nx,Al,2,zz\r\n,,,\r\n";
  const std::string warnings =
      "QTY: 1 value refused in record 2.\n"
      "NAME: 1 value cut to the field's width of 3 in record 1.\n"
      "COST: 1 value rounded to 4 decimals in record 1.\n"
      "PIC: 1 value refused in record 2.\n";
  const std::string zeros(8, '\0');
  const std::string r1 =
      std::string("\x0c\0\0\0", 4) + "Bar" + std::string("\x3a\x30\0\0\0\0\0\0", 8);
  const std::string r2 = std::string(4, '\0') + "Al " + std::string("\x20\x4e\0\0\0\0\0\0", 8);
  const std::string r3 = std::string(4, '\0') + "   " + zeros;
  // The memo in the first block behind the memo file's header, the
  // refused and the empty one none.
  const std::string memo("\x08\0\0\0", 4);
  const std::string none(4, '\0');
  const struct {
    std::string name_line;
    OptionCase c;
  } cases[] = {
      {"3,C,NAME", {"without _NullFlags", {}, data, {r1 + memo, r2 + none, r3 + none}, warnings}},
      // NAME's NULL bit the first of _NullFlags.
      {"3,C null,NAME",
       {"with _NullFlags",
        {},
        data,
        {r1 + memo + '\0', r2 + none + '\0', r3 + none + '\x01'},
        warnings}},
  };
  for (const auto& [name_line, c] : cases) {
    Check(Definition({"--kind vfp", "4,I,QTY", name_line, "8,Y,COST", "4,G,PIC"}), c);
    EXPECT_EQ(dir.Read("t.fpt").substr(8 * 64 + 8, 2), "AB") << c.what;
  }
}

// The dialect of the command line reaches each way a value is stored: the
// dBASE III stores and, for a table with a nullable field, the kinds' own.
TEST_F(LoadtabOptions, TheDialectReachesEveryStore) {
  const std::vector<std::string> dialect = {"--typed", "--decimal-comma", "--date-order", "DMY"};
  const std::string data = "\"12,5\",31/01/2024\r\n\"-0,125\",1.2.2024\r\n";
  const std::string rounded = "AMOUNT: 1 value rounded to 2 decimals in record 2.\n";
  const struct {
    std::string definition;
    OptionCase c;
  } cases[] = {
      {Definition({"6.2,N,AMOUNT", "8,D,SINCE"}),
       {"dBASE III", dialect, data, {" 12.5020240131", " -0.1320240201"}, rounded}},
      {Definition({"--kind vfp", "6.2,N null,AMOUNT", "8,D,SINCE"}),
       {"a nullable field",
        dialect,
        data,
        {std::string(" 12.5020240131") + '\0', std::string(" -0.1320240201") + '\0'},
        rounded}},
  };
  for (const auto& [definition, c] : cases) Check(definition, c);
}

// A quotation mark never closed takes the rest of the file into one value:
// said with the line where it opened, at the start, in the middle and at
// the end of the file; a closed one at the end is none.
TEST_F(LoadtabOptions, AQuotationMarkNeverClosedIsSaidWithItsLine) {
  const std::string said =
      " is never closed, so the rest of the file became one value: close "
      "it, or double it where it is part of a value.\n";
  const std::string in_line =
      " is not closed on its line, so the value ends at the line end: close it, or double it "
      "where it is part of a value.\n";
  const OptionCase cases[] = {
      {"at the start",
       {},
       "\"a,b\r\nc,d\r\n",
       {"a,          "},
       "A: 1 value cut to the field's width of 2 in record 1.\n"
       "A quotation mark opened in line 1 of t.txt" +
           said},
      {"in the middle",
       {"--typed"},
       "a,b\r\nc,d\r\ne,\"f\r\ng,h\r\n",
       {"a b         ", "c d         ", "e f\r\ng,h\r\n  "},
       "A quotation mark opened in line 3 of t.txt" + said},
      {"at the end",
       {},
       "a,b\r\nc,\"",
       {"a b         ", "c           "},
       "A quotation mark opened in line 2 of t.txt" + said},
      {"closed at the end", {}, "a,\"b\"", {"a b         "}, ""},
      // With one record per line the value ends at its line end instead,
      // and each mark not closed on its line is counted.
      {"--lines: at the start",
       {"--lines"},
       "a,\"b\r\nc,d\r\n",
       {"a b         ", "c d         "},
       "A quotation mark opened in line 1 of t.txt" + in_line},
      {"--lines: in the middle, twice",
       {"--lines", "--typed"},
       "a,b\r\nc,\"d\r\ne,\"f\r\ng,h\r\n",
       {"a b         ", "c d         ", "e f         ", "g h         "},
       "2 quotation marks are not closed on their line, the first opened in line 2 of t.txt, so "
       "each such value ends at its line end: close them, or double them where they are part "
       "of a value.\n"},
      {"--lines: at the end",
       {"--lines"},
       "a,b\r\nc,\"",
       {"a b         ", "c           "},
       "A quotation mark opened in line 2 of t.txt" + in_line},
      {"--lines: closed on a later line",
       {"--lines"},
       "a,\"b\nc\",d\n",
       {"a b         ", "c\"d         "},
       "A quotation mark opened in line 1 of t.txt" + in_line},
  };
  for (const OptionCase& c : cases) Check(Definition({"2,C,A", "10,C,B"}), c);
}

TEST_F(LoadtabOptions, EncodingConvertsMarksAndCutsBetweenCharacters) {
  // "café,€1" and "łódź,ééé": 5 and 4 bytes, then 7 and 6 in UTF-8.
  const std::string data =
      "caf\xc3\xa9,\xe2\x82\xac"
      "1\r\n\xc5\x82\xc3\xb3"
      "d\xc5\xba,\xc3\xa9\xc3\xa9\xc3\xa9\r\n";
  const std::string long_items =
      "abcde\xd0\x96,\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xd0\x96\r\n";
  const OptionCase cases[] = {
      {"bytes as they are, cut anywhere",
       {},
       data,
       {"caf\xc3\xa9\xe2\x82\xac"
        "1 ",
        "\xc5\x82\xc3\xb3"
        "d\xc3\xa9\xc3\xa9\xc3"},
       "NAME: 1 value cut to the field's width of 5 in record 2.\n"
       "OTHER: 1 value cut to the field's width of 5 in record 2.\n"},
      {"cp1252: held characters converted, the others stored as ? and counted",
       {"--encoding", "cp1252"},
       data,
       {"caf\xe9 \x80"
        "1   ",
        "?\xf3"
        "d? \xe9\xe9\xe9  "},
       "2 characters that CP1252 cannot hold were stored as ?.\n"},
      {"utf-8: cut at a character boundary",
       {"--encoding=utf-8"},
       data,
       {"caf\xc3\xa9\xe2\x82\xac"
        "1 ",
        "\xc5\x82\xc3\xb3"
        "d\xc3\xa9\xc3\xa9 "},
       "NAME: 1 value cut to the field's width of 5 in record 2.\n"
       "OTHER: 1 value cut to the field's width of 5 in record 2.\n"},
      // Items longer than their fields, cut and counted: an ASCII start cut
      // at the width, a character that cannot be held after the cut not
      // counted; a value converted from more bytes than the width.
      {"cp1252: longer items",
       {"--encoding", "cp1252"},
       long_items,
       {"abcde\xe9\xe9\xe9\xe9\xe9"},
       "NAME: 1 value cut to the field's width of 5 in record 1.\n"
       "OTHER: 1 value cut to the field's width of 5 in record 1.\n"},
      {"utf-8: longer items",
       {"--encoding", "utf-8"},
       long_items,
       {"abcde\xc3\xa9\xc3\xa9 "},
       "NAME: 1 value cut to the field's width of 5 in record 1.\n"
       "OTHER: 1 value cut to the field's width of 5 in record 1.\n"},
  };
  for (const OptionCase& c : cases) Check(Definition({"5,C,NAME", "5,C,OTHER"}), c);
}

TEST_F(LoadtabOptions, EncodingMarksTheTableAndWritesItsCodePageFile) {
  dir.Write("t.def", Definition({"5,C,NAME"}));
  dir.Write("t.txt", "x\r\n");
  dir.Write("T.CPG", "old");
  // An old .cpg beside a new table is replaced only with --overwrite.
  EXPECT_EQ(Run({"--batch", "--encoding", "cp850", "t.def", "t.txt", "T"}), 1);
  EXPECT_EQ(dir.Read("T.CPG"), "old");
  EXPECT_FALSE(std::filesystem::exists(dir.File("T.DBF")));
  EXPECT_EQ(Run({"--batch", "--overwrite", "--encoding", "cp850", "t.def", "t.txt", "T"}), 0);
  EXPECT_EQ(static_cast<unsigned char>(dir.Read("T.DBF")[29]), 0x02);
  EXPECT_EQ(dir.Read("T.CPG"), "850");
  EXPECT_EQ(Run({"--batch", "--overwrite", "--encoding", "utf-8", "t.def", "t.txt", "t.dbf"}), 0);
  EXPECT_EQ(static_cast<unsigned char>(dir.Read("t.dbf")[29]), 0);
  EXPECT_EQ(dir.Read("t.cpg"), "UTF-8");
  // Without the option the table is unmarked and no .cpg is written.
  EXPECT_EQ(Run({"--batch", "t.def", "t.txt", "u.dbf"}), 0);
  EXPECT_EQ(dir.Read("u.dbf")[29], 0);
  EXPECT_FALSE(std::filesystem::exists(dir.File("u.cpg")));
}

TEST_F(LoadtabOptions, StandardInputInBatchMode) {
  dir.Write("t.def", Definition({"2,C,A", "2,C,B"}));
  dir.Write("in.txt", "a,b\r\nc,d\r\n");
  const int saved = ::dup(STDIN_FILENO);
  const int file = ::open(dir.File("in.txt").c_str(), O_RDONLY);
  ASSERT_GE(file, 0);
  ::dup2(file, STDIN_FILENO);
  ::close(file);
  const int status = Run({"--batch", "t.def", "-", "t.dbf"});
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Records(dir.Read("t.dbf")), (std::vector<std::string>{"a b ", "c d "}));
  EXPECT_EQ(headless::BatchOutput(), "2 records written to t.dbf.\n");
}

// --strict: a run with any warning fails, the warnings said first; a run
// without one is as without the option.
TEST_F(LoadtabOptions, StrictFailsARunWithWarnings) {
  const std::string failed = "Failed by --strict: the run gave ";
  const std::string accept = " (run without --strict to accept them).\n";
  const std::string left = "t.dbf was left as it was.\n";
  const struct {
    std::string what;
    std::vector<std::string> options;
    std::string data;
    int status;
    std::string output;
  } cases[] = {
      {"no warning", {"--typed"}, "1e2,T\r\n", 0, "1 record written to t.dbf.\n"},
      {"a refused value",
       {"--typed"},
       "x,T\r\n",
       1,
       "N: 1 value refused in record 1.\n" + failed + "1 warning" + accept + left},
      {"short and long lines",
       {"--lines"},
       "1\r\n1,T,x\r\n",
       1,
       "1 line with fewer items than the 2 columns, the first in record 1: the missing fields "
       "are blank.\n"
       "1 line with more items than the 2 columns, the first in record 2: the extra items were "
       "dropped.\n" +
           failed + "2 warnings" + accept + left},
      {"records that leave the line starts",
       {},
       "1,T,2\r\n",
       1,
       "Record 1 does not end at a line end of t.txt, so the records after it do not begin at "
       "line starts: --lines reads one record per line.\n" +
           failed + "1 warning" + accept + left},
      {"a value cut",
       {},
       "123456,T\r\n",
       1,
       "N: 1 value cut to the field's width of 5 in record 1.\n" + failed + "1 warning" + accept +
           left},
      {"a quotation mark not closed on its line",
       {"--lines"},
       "1,\"T\r\n2,T\r\n",
       1,
       "A quotation mark opened in line 1 of t.txt is not closed on its line, so the value ends "
       "at the line end: close it, or double it where it is part of a value.\n" +
           failed + "1 warning" + accept + left},
      {"a character the code page lacks", {"--encoding", "cp437"}, "1,\xe2\x82\xac\r\n", 1, ""},
  };
  const std::string old_table = "an older table";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    headless::Reset();
    dir.Write("t.def", Definition({"5,N,N", "1,L,L"}));
    dir.Write("t.txt", c.data);
    dir.Write("t.dbf", old_table);
    std::vector<std::string> words{"--batch", "--overwrite", "--strict"};
    words.insert(words.end(), c.options.begin(), c.options.end());
    for (const char* name : {"t.def", "t.txt", "t.dbf"}) words.push_back(name);
    EXPECT_EQ(RunMain(loadtab::Main, "loadtab", words), c.status);
    if (!c.output.empty()) {
      EXPECT_EQ(headless::BatchOutput(), c.output);
    } else {
      EXPECT_TRUE(headless::BatchOutput().ends_with(failed + "1 warning" + accept + left))
          << headless::BatchOutput();
    }
    if (c.status != 0) {
      EXPECT_EQ(dir.Read("t.dbf"), old_table);
    }
  }
}

TEST_F(LoadtabOptions, UsageFaultsOfTheOptions) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--batch", "--encoding", "no-such-page", "a", "b", "c"},
       "loadtab: --encoding no-such-page: "},
      {{"a.def", "-", "c.dbf"}, "loadtab: - (standard input) as the ASCII file needs --batch.\n"},
      {{"--delimiter", "\"", "a", "b", "c"}, "loadtab: --delimiter needs one character"},
      {{"--make-definition", "only.csv"},
       "loadtab: --make-definition needs two names: the ASCII file and the definition file.\n"},
      {{"--strict", "a.def", "b.txt", "c.dbf"}, "loadtab: --strict needs --batch.\n"},
      {{"--quiet", "a.def", "b.txt", "c.dbf"}, "loadtab: --quiet needs --batch.\n"},
      {{"--batch", "--progress", "--quiet", "a.def", "b.txt", "c.dbf"},
       "loadtab: --progress and --quiet cannot be used together.\nTry 'loadtab --help'.\n"},
  };
  for (const auto& [words, start] : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunMain(loadtab::Main, "loadtab", words), 2) << start;
    EXPECT_TRUE(::testing::internal::GetCapturedStderr().starts_with(start)) << start;
  }
}

}  // namespace
}  // namespace loadtab::testing
