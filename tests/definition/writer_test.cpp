#include "definition/writer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/tablelib/tablelib.h"

namespace definition {
namespace {

TEST(DumptabDefinitionName, ReplacesTheExtensionAfterTheLastPeriod) {
  struct Case {
    const char* ascii;
    const char* definition;
  } cases[] = {
      {"OUT.TXT", "OUT.DEF"},
      {"OUT", "OUT.DEF"},
      {"out.txt", "out.def"},
      {"Out.TXT", "Out.def"},
      {"OUT.txt", "OUT.def"},
      {"OUT.TAR.GZ", "OUT.TAR.DEF"},
      {"report.2024.txt", "report.2024.def"},
      {"../out.txt", "../out.def"},
      {"../OUT.TXT", "../OUT.DEF"},
      {"/data/my.dir/OUT.TXT", "/data/my.dir/OUT.DEF"},
      {"/data/my.dir/OUT", "/data/my.dir/OUT.DEF"},
      {"lower/OUT.TXT", "lower/OUT.DEF"},
      {".HIDDEN", ".DEF"},
  };
  for (const Case& c : cases) EXPECT_EQ(DefinitionFileName(c.ascii), c.definition) << c.ascii;
}

TEST(DumptabDefinitionName, NamesEndingInDefAreTheirOwnDefinition) {
  for (const char* name : {"OUT.DEF", "out.def", "a/b.DeF", "x.y.def"}) {
    EXPECT_TRUE(EndsInDefinitionExtension(name)) << name;
  }
  for (const char* name : {"OUT.TXT", "DEF", "out.defs", "def/out.txt", ".de", ""}) {
    EXPECT_FALSE(EndsInDefinitionExtension(name)) << name;
  }
}

void SetEntry(fields::Context& context, int i, const char* name, char type, int width) {
  fields::SetName(context.FieldTable[i], name);
  context.FieldTable[i].type = type;
  context.FieldTable[i].width = static_cast<std::uint8_t>(width);
}

class DumptabDefinitionText : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEntry(context, 1, "Deleted Fl", 'C', 1);
    SetEntry(context, 2, "ADDRESS", 'C', 30);
    SetEntry(context, 3, "DATE1", 'D', 8);
    SetEntry(context, 4, "AMOUNT", 'N', 10);
    context.FieldTable[4].decimals = 2;
    context.FieldCount = 4;
  }
  DefinitionText Build() { return BuildDefinition(context, "OUT.TXT"); }

  fields::Context context;
  const std::string header =
      "Definition file for: OUT.TXT.  Use with LOADTAB to create dBase files.\r\n"
      "Lines 1-4 (instructions to you) are REQUIRED.  On line #5, begin defining\r\n"
      "each field.  Each line MUST have 3 parts (separated by 2 commas):  the\r\n"
      "field's WIDTH, TYPE (CNDLM) and NAME.  For example:   30, C, Address \r\n";
};

TEST_F(DumptabDefinitionText, WritesTheHeaderAndFixedFieldLines) {
  DefinitionText text = Build();
  EXPECT_EQ(text.text, header +
                           "    30 , C , ADDRESS   \r\n"
                           "     8 , D , DATE1     \r\n"
                           "  10.2 , N , AMOUNT    \r\n");
  EXPECT_EQ(text.width_error, 0);
  EXPECT_EQ(text.type_error, 0);
}

TEST_F(DumptabDefinitionText, TheFlagEntryComesFirstWhenExported) {
  context.IncludeDeletedFlag = true;
  EXPECT_EQ(Build().text, header +
                              "     1 , C , Deleted Fl\r\n"
                              "    30 , C , ADDRESS   \r\n"
                              "     8 , D , DATE1     \r\n"
                              "  10.2 , N , AMOUNT    \r\n");
}

TEST_F(DumptabDefinitionText, WidthZeroStopsBeforeItsLine) {
  context.FieldTable[3].width = 0;
  DefinitionText text = Build();
  EXPECT_EQ(text.text, header + "    30 , C , ADDRESS   \r\n");
  EXPECT_EQ(text.width_error, 3);
  EXPECT_EQ(WidthErrorMessage(3), "The width of field #  3 is invalid ( 0 ?).");
}

// A table's field of width 0 is a column LOADTAB reads and skips.
TEST_F(DumptabDefinitionText, SkippedEntriesHaveTheWidthMinusOne) {
  context.FieldTable[3].width = 0;
  context.FieldTable[3].type = 'C';
  DefinitionText text = BuildDefinition(context, "OUT.TXT", {false, false, false, true});
  EXPECT_EQ(text.text, header +
                           "    30 , C , ADDRESS   \r\n"
                           "    -1 , C , DATE1     \r\n"
                           "  10.2 , N , AMOUNT    \r\n");
  EXPECT_EQ(text.width_error, 0);
}

TEST_F(DumptabDefinitionText, BlankTypeStopsAfterTheWidth) {
  for (char blank : {' ', '\0'}) {
    context.FieldTable[3].type = blank;
    DefinitionText text = Build();
    EXPECT_EQ(text.text, header + "    30 , C , ADDRESS   \r\n     8 , ") << int(blank);
    EXPECT_EQ(text.type_error, 3);
  }
  EXPECT_EQ(TypeErrorMessage(3),
            "Field #:  3.  Type not specified.  Enter N, D, L, M or the generic C.");
}

// A name LOADTAB would refuse is made into one it takes, unique; a name it
// takes stays as the entry holds it.
TEST_F(DumptabDefinitionText, NamesAreWrittenSoThatLoadtabTakesThem) {
  const char* names[] = {"ADDRESS", "address", "Address 2",  "ADDRESS_2", "FIRST-NAME",
                         "1ST",     "",        "ABCDEFGHIJ", "abcdefghij"};
  context.FieldCount = 1;
  for (const char* name : names) SetEntry(context, ++context.FieldCount, name, 'C', 5);
  const std::string text = Build().text.substr(header.size());
  EXPECT_EQ(text,
            "     5 , C , ADDRESS   \r\n"
            "     5 , C , ADDRESS_2 \r\n"
            "     5 , C , Address 2 \r\n"
            "     5 , C , ADDRESS_3 \r\n"
            "     5 , C , FIRST_NAME\r\n"
            "     5 , C , F1ST      \r\n"
            "     5 , C , F7        \r\n"
            "     5 , C , ABCDEFGHIJ\r\n"
            "     5 , C , ABCDEFGH_2\r\n");
}

TEST_F(DumptabDefinitionText, NumericWidthsCarryTheirDecimals) {
  const struct {
    char type;
    int width;
    int decimals;
    const char* part;
  } cases[] = {{'N', 10, 2, "  10.2"}, {'N', 19, 18, " 19.18"}, {'N', 254, 99, "254.99"},
               {'N', 10, 0, "    10"}, {'C', 10, 2, "    10"},  {'n', 8, 3, "   8.3"}};
  for (const auto& c : cases) {
    SetEntry(context, 4, "AMOUNT", c.type, c.width);
    context.FieldTable[4].decimals = static_cast<std::uint8_t>(c.decimals);
    EXPECT_EQ(Build().text.substr(Build().text.size() - 25),
              std::string(c.part) + " , " + c.type + " , AMOUNT    \r\n")
        << c.part;
  }
}

// A table of another kind: the kind line first, each field's own type, and
// NULL after the type of a nullable field.
TEST_F(DumptabDefinitionText, OtherKindsNameTheirKindAndNulls) {
  context.TableKind = tablelib::TableKindVisualFoxPro;
  context.FieldTable[4].type = 'B';
  SetEntry(context, 5, "QTY", 'I', 4);
  fields::SetNullable(context.FieldTable[5], true);
  context.FieldCount = 5;
  EXPECT_EQ(Build().text, header +
                              "--kind vfp\r\n"
                              "    30 , C , ADDRESS   \r\n"
                              "     8 , D , DATE1     \r\n"
                              "  10.2 , B , AMOUNT    \r\n"
                              "     4 , I NULL , QTY       \r\n");
}

TEST_F(DumptabDefinitionText, NoFieldsLeavesTheHeaderAlone) {
  context.FieldCount = 1;
  EXPECT_EQ(Build().text, header);
  context.IncludeDeletedFlag = true;
  EXPECT_EQ(Build().text, header + "     1 , C , Deleted Fl\r\n");
}

}  // namespace
}  // namespace definition
