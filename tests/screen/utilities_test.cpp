#include "screen/utilities.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console/headless.h"

namespace screen {
namespace {

TEST(AscCode, Cases) {
  EXPECT_EQ(AscCode(""), -1);
  EXPECT_EQ(AscCode("A"), 65);
  EXPECT_EQ(AscCode("\xFF"
                    "abc"),
            255);
  EXPECT_EQ(AscCode(std::string(1, '\0')), 0);
}

TEST(CountMatches, Cases) {
  const struct {
    const char* text;
    const char* pattern;
    int expected;
  } cases[] = {
      {"a,b,c", ",", 2}, {"aaaa", "aa", 2}, {"aaa", "aa", 1},  {"abc", "a?c", 1},
      {"ab", "abc", 0},  {"", ",", 0},      {"abc", "", 0},    {"a?c", "?", 3},
      {"abc", "?", 3},   {"AbA", "a", 0},   {"x,y,,", ",", 3}, {"a??", "a?", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CountMatches(c.text, c.pattern), c.expected) << c.text << " / " << c.pattern;
}

TEST(Beep, SoundsTheConsoleSignal) {
  console::headless::Reset();
  Beep();
  Beep();
  EXPECT_EQ(console::headless::BeepCount(), 2);
}

}  // namespace
}  // namespace screen
