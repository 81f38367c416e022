// The field rules in words, and the table library refusing exactly the
// fields they say break a rule.
#include "platform/tablelib/field_rules.h"

#include <string>

#include "test_tables.h"

namespace tablelib::testing {
namespace {

// Runs each case down two paths: BrokenFieldRule must give the expected words, and DbAddField on a
// new table must give the expected error code. A rule changed on one side alone therefore fails
// here. A second test pins the decimals limit by type and width.
class FieldRules : public TableTest {};

TEST_F(FieldRules, TheRuleBrokenIsTheRuleTheLibraryRefuses) {
  const struct {
    const char* name;
    const char* type;
    int width;
    int decimals;
    const char* broken;
    int error;
  } cases[] = {
      {"AMOUNT", "N", 10, 2, "", Ok},
      {"amount", "n", 19, 15, "", Ok},
      // A table of a GIS tool holds N 20 to N 24; the width byte holds 254.
      {"AMOUNT", "N", 24, 15, "", Ok},
      {"AMOUNT", "N", 254, 253, "", Ok},
      {"AMOUNT", "N", 255, 0, "N width 255 is above 254", InvalidFieldWidth},
      {"AMOUNT", "N", 24, 24, "N width 24 cannot hold 24 decimals", InvalidDecimals},
      {"AMOUNT", "N", 0, 0, "N width 0 is below 1", InvalidFieldWidth},
      {"AMOUNT", "N", 5, 5, "N width 5 cannot hold 5 decimals", InvalidDecimals},
      {"AMOUNT", "N", 19, 16, "", Ok},
      {"AMOUNT", "N", 5, -1, "N width 5 cannot hold -1 decimals", InvalidDecimals},
      {"TEXT", "C", 254, 0, "", Ok},
      {"TEXT", "C", 255, 0, "C width 255 is above 254", InvalidFieldWidth},
      {"TEXT", "C", 10, 3, "", Ok},  // decimals of other types are stored as 0
      {"WHEN", "D", 7, 0, "D width 7 is not 8", InvalidFieldWidth},
      {"FLAG", "L", 2, 0, "L width 2 is not 1", InvalidFieldWidth},
      {"NOTES", "M", 3, 0, "", Ok},  // always 10 wide
      {"", "C", 10, 0, "the name is empty", InvalidFieldName},
      {"1ST", "C", 10, 0, "name 1ST does not begin with a letter", InvalidFieldName},
      {"A-B", "C", 10, 0, "name A-B holds a character other than A-Z, 0-9 and _", InvalidFieldName},
      {"ABCDEFGHIJK", "C", 10, 0, "name ABCDEFGHIJK is longer than 10 characters",
       InvalidFieldName},
      {"first name", "C", 10, 0, "", Ok},  // blanks are removed
      {"X", "Q", 10, 0, "type Q is none of C, N, L, D and M", InvalidFieldType},
      {"X", "CN", 10, 0, "type CN is none of C, N, L, D and M", InvalidFieldType},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.type + " " + std::to_string(c.width) + "." +
                 std::to_string(c.decimals));
    const FieldCheck check = CheckNewField(c.name, c.type, c.width, c.decimals);
    EXPECT_EQ(check.words, c.broken);
    EXPECT_EQ(check.error, c.error);
    int error = 0;
    const int handle = Open("rules", CreateReplacingExisting, error);
    ASSERT_EQ(error, Ok);
    DbAddField(handle, error, 0, c.name, c.type, c.width, c.decimals);
    EXPECT_EQ(error, c.error);
    Close(handle, error);
  }
}

TEST_F(FieldRules, MostDecimals) {
  EXPECT_EQ(MostDecimalsOf('N', 10), 9);
  EXPECT_EQ(MostDecimalsOf('N', 19), MostDecimals);
  EXPECT_EQ(MostDecimalsOf('N', 1), 0);
  EXPECT_EQ(MostDecimalsOf('N', 0), 0);
  EXPECT_EQ(MostDecimalsOf('C', 3), MostDecimals);
  // What the library creates: fewer decimals than the width, for N alone.
  EXPECT_EQ(MostCreatedDecimalsOf('N', 24), 23);
  EXPECT_EQ(MostCreatedDecimalsOf('N', 1), 0);
  EXPECT_EQ(MostCreatedDecimalsOf('N', 0), 0);
  EXPECT_EQ(MostCreatedDecimalsOf('C', 10), 0);
}

}  // namespace
}  // namespace tablelib::testing
