#include <gtest/gtest.h>

#include "editor/cells.h"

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

}  // namespace
}  // namespace editor
