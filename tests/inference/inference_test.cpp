#include "inference/inference.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "definition/format.h"
#include "definition/names.h"
#include "fields/text.h"
#include "platform/tablelib/names.h"
#include "typed/typed.h"

namespace inference {
namespace {

struct ColumnCase {
  const char* what;
  std::vector<std::string> values;
  char type;
  int width;
  int decimals;
};

InferredField InferOne(const std::vector<std::string>& values) {
  DefinitionInference inference(false);
  for (const std::string& value : values) {
    inference.Item(0, value);
    inference.RecordEnd();
  }
  std::vector<InferredField> fields = inference.Fields();
  return fields.empty() ? InferredField{} : fields[0];
}

TEST(Inference, TypeAndWidthOfAColumn) {
  const ColumnCase cases[] = {
      {"integers", {"1", "-42", "300"}, 'N', 3, 0},
      {"negative decimals", {"-1.5", "12.25", "-0.125"}, 'N', 6, 3},
      {"decimals without integer digits", {".5", "-.25"}, 'N', 5, 2},
      {"blanks around numbers", {"  7 ", "", "12"}, 'N', 2, 0},
      {"19 digits", {"1234567890123456789"}, 'N', 19, 0},
      {"20 digits are too wide", {"12345678901234567890"}, 'C', 20, 0},
      {"16 decimals are too many", {"0.1234567890123456"}, 'C', 18, 0},
      {"a leading zero keeps its text", {"00501", "12345"}, 'C', 5, 0},
      {"a zero before the point is a number", {"0.5", "0"}, 'N', 3, 1},
      {"one word among numbers", {"1", "n/a", "3"}, 'C', 3, 0},
      {"exponents are text", {"1e5"}, 'C', 3, 0},
      {"ISO dates", {"2024-01-31", "1999-12-01", ""}, 'D', 8, 0},
      {"dates of both forms", {"2024-01-31", "19991201"}, 'D', 8, 0},
      {"YYYYMMDD alone is a number", {"20240131", "19991201"}, 'N', 8, 0},
      {"an impossible date", {"2024-01-31", "2023-02-29"}, 'C', 10, 0},
      {"logicals", {"T", "false", "Yes", "n"}, 'L', 1, 0},
      {"0 and 1 are numbers", {"0", "1", "1"}, 'N', 1, 0},
      {"text", {"Main Street 1", "x"}, 'C', 13, 0},
      {"trailing blanks do not count", {"abc     ", "  ab"}, 'C', 4, 0},
      {"UTF-8 counts its bytes", {"Caf\xC3\xA9"}, 'C', 5, 0},
      {"empty", {"", "  ", ""}, 'C', 1, 0},
      {"254 bytes", {std::string(254, 'x')}, 'C', 254, 0},
      {"beyond 254 is a memo", {"a", std::string(255, 'x')}, 'M', 10, 0},
  };
  for (const ColumnCase& c : cases) {
    InferredField field = InferOne(c.values);
    EXPECT_EQ(field.type, c.type) << c.what;
    EXPECT_EQ(field.width, c.width) << c.what;
    EXPECT_EQ(field.decimals, c.decimals) << c.what;
    // What the inference chose, the typed import stores: no value refused.
    std::string record(field.width, ' ');
    for (const std::string& value : c.values)
      EXPECT_TRUE(
          typed::ToField(field.type, static_cast<std::uint8_t>(field.decimals), value, record))
          << c.what << ": " << value;
  }
}

TEST(Inference, NamesMadeValid) {
  const std::pair<const char*, const char*> cases[] = {
      {"Name", "NAME"},
      {"First Name", "FIRST_NAME"},
      {"unit price (EUR)", "UNIT_PRICE"},
      {"  _id_  ", "ID"},
      {"2020 sales", "F2020_SALE"},
      {"Stra\xC3\x9Fname", "STRA_NAME"},
      {"\xE5\x90\x8D\xE5\x89\x8D", "F3"},
      {"---", "F3"},
      {"customer_number", "CUSTOMER_N"},
      {"abcdefghi jk", "ABCDEFGHI"},
  };
  for (const auto& [header, name] : cases) {
    std::string made = definition::ValidName(header, 2);
    EXPECT_EQ(made, name) << header;
    EXPECT_TRUE(tablelib::IsValidFieldName(made)) << made;
  }
}

TEST(Inference, NamesMadeUnique) {
  std::vector<InferredField> fields;
  for (const char* name : {"CITY", "CITY", "CITY", "CITY_2", "ABCDEFGHIJ", "ABCDEFGHIJ", "F7"})
    fields.push_back({name, 'C', 1, 0});
  fields.push_back({"F7", 'C', 1, 0});
  MakeUnique(fields);
  std::vector<std::string> names;
  for (const InferredField& field : fields) names.push_back(field.name);
  EXPECT_EQ(names, (std::vector<std::string>{"CITY", "CITY_2", "CITY_3", "CITY_2_2", "ABCDEFGHIJ",
                                             "ABCDEFGH_2", "F7", "F7_2"}));
}

// A header of 30 columns, some names missing, doubled or invalid, and records
// of varying length: every column gets a valid, unique name.
TEST(Inference, ManyColumnsFromAHeader) {
  DefinitionInference inference(true);
  std::vector<std::string> header;
  for (int i = 0; i < 28; ++i) header.push_back(i % 10 == 3 ? "" : "col " + std::to_string(i % 7));
  for (std::size_t i = 0; i < header.size(); ++i) inference.Item(i, header[i]);
  inference.RecordEnd();
  for (int record = 0; record < 50; ++record) {
    std::size_t columns = record % 2 ? 30 : 25;
    for (std::size_t i = 0; i < columns; ++i) inference.Item(i, std::to_string(record * i));
    inference.RecordEnd();
  }
  std::vector<InferredField> fields = inference.Fields();
  ASSERT_EQ(fields.size(), 30u);
  EXPECT_EQ(inference.Records(), 50);
  EXPECT_EQ(fields[0].name, "COL_0");
  EXPECT_EQ(fields[3].name, "F4");
  EXPECT_EQ(fields[7].name, "COL_0_2");
  EXPECT_EQ(fields[29].name, "F30");
  std::unordered_set<std::string> names;
  for (const InferredField& field : fields) {
    EXPECT_TRUE(tablelib::IsValidFieldName(field.name)) << field.name;
    EXPECT_TRUE(names.insert(field.name).second) << field.name;
    EXPECT_EQ(field.type, 'N');
  }
  EXPECT_EQ(fields[1].width, 2);   // 49 * 1
  EXPECT_EQ(fields[29].width, 4);  // 49 * 29
}

TEST(Inference, NoHeaderNamesByPositionAndHeaderAloneGivesEmptyColumns) {
  DefinitionInference plain(false);
  plain.Item(0, "a");
  plain.Item(1, "1");
  plain.RecordEnd();
  std::vector<InferredField> fields = plain.Fields();
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].name, "F1");
  EXPECT_EQ(fields[1].name, "F2");

  DefinitionInference header_only(true);
  header_only.Item(0, "Amount");
  header_only.RecordEnd();
  fields = header_only.Fields();
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].name, "AMOUNT");
  EXPECT_EQ(fields[0].type, 'C');
  EXPECT_EQ(fields[0].width, 1);
  EXPECT_EQ(header_only.Records(), 0);
}

TEST(Inference, ColumnsBeyondTheLimitAreNotKept) {
  DefinitionInference inference(false, 3);
  for (std::size_t i = 0; i < 5; ++i) inference.Item(i, "x");
  inference.RecordEnd();
  EXPECT_EQ(inference.Fields().size(), 3u);
  EXPECT_TRUE(inference.TooManyColumns());
}

TEST(Inference, DefinitionTextInTheReadersLayout) {
  const InferredField fields[] = {
      {"BALANCE", 'N', 10, 2}, {"COUNT", 'N', 5, 0},  {"OPENED", 'D', 8, 0},
      {"ACTIVE", 'L', 1, 0},   {"NOTES", 'M', 10, 0}, {"CITY", 'C', 30, 0},
  };
  std::string text = DefinitionText(fields, "DATA.CSV");
  EXPECT_EQ(text,
            "Definition file for: DATA.CSV.  Use with LOADTAB to create dBase files.\r\n"
            "Lines 1-4 (instructions to you) are REQUIRED.  On line #5, begin defining\r\n"
            "each field.  Each line MUST have 3 parts (separated by 2 commas):  the\r\n"
            "field's WIDTH, TYPE (CNDLM) and NAME.  For example:   30, C, Address \r\n"
            "  10.2 , N , BALANCE   \r\n"
            "     5 , N , COUNT     \r\n"
            "     8 , D , OPENED    \r\n"
            "     1 , L , ACTIVE    \r\n"
            "    10 , M , NOTES     \r\n"
            "    30 , C , CITY      \r\n");
  // LOADTAB's reader takes every field line (a width of "10.2" is width 10
  // whether or not it reads the decimals).
  std::size_t start = 0;
  for (int line = 0; line < 4; ++line) start = text.find("\r\n", start) + 2;
  for (const InferredField& field : fields) {
    std::size_t end = text.find("\r\n", start);
    std::string line = text.substr(start, end - start);
    start = end + 2;
    fields::FieldDescriptor entry{};
    EXPECT_EQ(definition::ReadFieldLine(fields::TrimBlanks(line), "CNLMD", entry), "") << line;
    EXPECT_EQ(fields::NameOf(entry), field.name);
    EXPECT_EQ(entry.type, field.type);
    EXPECT_EQ(entry.width, field.width);
  }
}

}  // namespace
}  // namespace inference

namespace inference {
namespace {

TEST(FindDelimiter, TheSeparatorThatSplitsTheLinesAlike) {
  const std::pair<std::string, char> cases[] = {
      {"a,b,c\n1,2,3\n", ','},
      {"a;b;c\n1,5;2,5;3\n", ';'},    // decimal commas among semicolons
      {"a\tb\n\"x, y\"\t2\n", '\t'},  // a comma inside quotation marks
      {"a|b|c\r\n1|2|3\r\n", '|'},
      {"name\nAlice\n", ','},  // one column: the comma
      {"a;b\n\"1;2\";3\n4;5\n", ';'},
      {"a,b;c\n1,2;3\n4,5;6\n", ';'},             // equal splits: semicolon before comma
      {"a;b\n1;2\n3;4\n5,6,7,8\n", ';'},          // the most lines alike win
      {"a,b,c\n1,2,3\n4,5,6\nx;y;z;w;v;u", ','},  // a line cut by the sample's end
      {"", ','},
  };
  for (const auto& [sample, delimiter] : cases)
    EXPECT_EQ(FindDelimiter(sample), delimiter) << sample;
}

TEST(InferenceDialect, DecimalCommaAndDateOrderFromTheValues) {
  using typed::DateOrder;
  const struct {
    std::vector<std::string> values;
    bool comma;
    DateOrder order;
    bool ambiguous;
    char type;  // in the dialect found
  } cases[] = {
      {{"12,50", "-3", "0,125"}, true, DateOrder::Iso, false, 'N'},
      {{"12.50", "3"}, false, DateOrder::Iso, false, 'N'},
      {{"1,5", "x"}, false, DateOrder::Iso, false, 'C'},
      {{"31/01/2024", "13/12/1999"}, false, DateOrder::Dmy, false, 'D'},
      {{"01/31/2024", "12/13/1999"}, false, DateOrder::Mdy, false, 'D'},
      {{"01/02/2024", "03/04/2024"}, false, DateOrder::Dmy, true, 'D'},
      {{"2024/01/31", "2024-02-01"}, false, DateOrder::Ymd, false, 'D'},
      {{"2024-01-31", "20240201"}, false, DateOrder::Iso, false, 'D'},
      {{"31.01.2024", "01/31/2024"}, false, DateOrder::Iso, false, 'C'},
  };
  for (const auto& c : cases) {
    DefinitionInference inference(false);
    for (const std::string& value : c.values) {
      inference.Item(0, value);
      inference.RecordEnd();
    }
    const FoundDialect found = inference.Dialect();
    EXPECT_EQ(found.dialect.decimal_comma, c.comma) << c.values[0];
    EXPECT_EQ(found.dialect.date_order, c.order) << c.values[0];
    EXPECT_EQ(found.order_ambiguous, c.ambiguous) << c.values[0];
    EXPECT_EQ(inference.Fields(found.dialect)[0].type, c.type) << c.values[0];
  }
}

}  // namespace
}  // namespace inference
