#include <gtest/gtest.h>

#include "editor/cells.h"
#include "platform/tablelib/field_rules.h"
#include "platform/tablelib/tablelib.h"

namespace editor {
namespace {

TEST(WidthRules, ByTypeLetterCaseSensitive) {
  const struct {
    char type;
    int largest;
    bool fixed;
  } cases[] = {
      // Upper and lower case are different rows.
      {'C', 254, false},
      {'c', 32767, false},
      {'D', 8, true},
      {'d', 8, false},
      {'L', 1, true},
      {'l', 4, false},
      {'$', 8, false},
      // Letters without a row get the limit of "C".
      {' ', 254, false},
      {'\0', 254, false},
      {'n', 254, false},
      {'m', 254, false},
      {'X', 254, false},
  };
  for (const auto& c : cases) {
    WidthRule rule = WidthRuleFor(c.type);
    EXPECT_EQ(rule.largest, c.largest) << "'" << c.type << "'";
    EXPECT_EQ(rule.fixed, c.fixed) << "'" << c.type << "'";
  }
}

TEST(WidthRules, Messages) {
  const struct {
    char type;
    const char* message;
  } cases[] = {
      {'D', "dBase DATE fields must be 8 characters wide."},
      {'M', "dBase MEMO fields must be 10 characters wide."},
      {'L', "dBase LOGICAL fields must be 1 character wide."},
      {'C', "Error:  this number must be > 0 and < 255   ctrl-D = Delete Field"},
      {'N', "Error:  this number must be > 0 and < 20   ctrl-D = Delete Field"},
      {'c', "Error:  this number must be > 0 and < 32768   ctrl-D = Delete Field"},
      {'d', "Error:  this number must be > 0 and < 9   ctrl-D = Delete Field"},
      {' ', "Error:  this number must be > 0 and < 255   ctrl-D = Delete Field"},
  };
  for (const auto& c : cases) EXPECT_EQ(WidthMessage(c.type), c.message) << "'" << c.type << "'";
  EXPECT_EQ(RangeMessage(15), "Error:  this number must be > 0 and < 16   ctrl-D = Delete Field");
  EXPECT_EQ(WidthHint(254), "Enter 1 - 254");
  EXPECT_EQ(WidthHint(32767), "Enter 1 - 32767");
}

// The kinds' own types take the widths the library creates them with; the
// letters a kind lacks keep the dBASE III rows.
TEST(WidthRules, EachKindsOwnTypes) {
  const struct {
    int kind;
    char type;
    int largest;
    bool fixed;
    const char* message;
  } cases[] = {
      {tablelib::TableKindDbase3, 'M', 10, true, "dBase MEMO fields must be 10 characters wide."},
      {tablelib::TableKindDbase3, 'I', 254, false,
       "Error:  this number must be > 0 and < 255   ctrl-D = Delete Field"},
      {tablelib::TableKindDbase4, 'F', 20, false,
       "Error:  this number must be > 0 and < 21   ctrl-D = Delete Field"},
      {tablelib::TableKindFoxPro, 'N', 20, false,
       "Error:  this number must be > 0 and < 21   ctrl-D = Delete Field"},
      {tablelib::TableKindFoxPro, 'G', 10, true, "FoxPro 2 G fields must be 10 bytes wide."},
      {tablelib::TableKindVisualFoxPro, 'M', 4, true,
       "Visual FoxPro M fields must be 4 bytes wide."},
      {tablelib::TableKindVisualFoxPro, 'I', 4, true,
       "Visual FoxPro I fields must be 4 bytes wide."},
      {tablelib::TableKindVisualFoxPro, 'L', 1, true,
       "Visual FoxPro L fields must be 1 byte wide."},
      {tablelib::TableKindVisualFoxPro, 'V', 254, false,
       "Error:  this number must be > 0 and < 255   ctrl-D = Delete Field"},
      {tablelib::TableKindVisualFoxPro, 'c', 32767, false,
       "Error:  this number must be > 0 and < 32768   ctrl-D = Delete Field"},
  };
  for (const auto& c : cases) {
    const WidthRule rule = WidthRuleFor(c.type, c.kind);
    EXPECT_EQ(rule.largest, c.largest) << c.kind << " '" << c.type << "'";
    EXPECT_EQ(rule.fixed, c.fixed) << c.kind << " '" << c.type << "'";
    EXPECT_EQ(WidthMessage(c.type, c.kind), c.message) << c.kind << " '" << c.type << "'";
  }
  EXPECT_EQ(tablelib::MostDecimalsOf(tablelib::TableKindDbase4, 'F', 10), 9);
  EXPECT_EQ(tablelib::MostDecimalsOf(tablelib::TableKindVisualFoxPro, 'B', 8), 18);
  EXPECT_EQ(tablelib::MostDecimalsOf(tablelib::TableKindVisualFoxPro, 'N', 8), 7);
}

}  // namespace
}  // namespace editor
