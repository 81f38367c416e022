/*
 * Checks the text helpers against tables of inputs and expected results: splitting into a caller's
 * array, trimming, reading and rounding a leading number, and upper-casing. The cases share no
 * state, and a failing table case prints its input.
 */
#include "fields/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fields {
namespace {

struct SplitCase {
  std::string text;
  std::string delimiters;
  int upper_bound;
  std::vector<std::string> expected;  // elements 1..upper_bound; "?" marks an untouched one
};

TEST(SplitString, Cases) {
  // When the text has more pieces than the array, the last element takes what follows its own
  // piece: in three elements "A B C D" ends in "D".
  const SplitCase cases[] = {
      {"ONE  TWO", " ", 4, {"ONE", "TWO", "?", "?"}},
      {"10,,NAME", ",", 3, {"10", ",NAME", "?"}},
      {"A B C D E", " ", 4, {"A", "B", "C", "E"}},
      {"", " ", 3, {"", "?", "?"}},
      {"  A.DEF   B.TXT C.DBF ", " ", 4, {"A.DEF", "B.TXT", "C.DBF", ""}},
      {" 30 , C , Address ", ",", 3, {"30", "C", "Address"}},
      {",C,NAME", ",", 3, {",C", "NAME", "?"}},
      {"A B C D", " ", 3, {"A", "B", "D"}},
      {"A B C D E", " ", 3, {"A", "B", "D E"}},
      // A full array's last piece stays when only blanks or a delimiter follow.
      {"A B C ", " ", 3, {"A", "B", "C"}},
      {"A B C   ", " ", 3, {"A", "B", "C"}},
  };
  for (const SplitCase& c : cases) {
    // Pieces count from 1, hence the extra element; element 0 must keep its "?".
    std::vector<std::string> pieces(c.upper_bound + 1, "?");
    SplitString(c.text, c.delimiters, pieces);
    EXPECT_EQ(pieces[0], "?") << c.text;
    for (int k = 1; k <= c.upper_bound; ++k)
      EXPECT_EQ(pieces[k], c.expected[k - 1]) << "'" << c.text << "' element " << k;
  }
}

TEST(TrimBlanks, Cases) {
  // The length 7 carries the NUL into the string, where a plain literal would end.
  EXPECT_EQ(TrimBlanks(std::string("  A B\0 ", 7)), "A B");
  EXPECT_EQ(TrimBlanks(std::string(3, '\0')), "");
  EXPECT_EQ(TrimBlanks(""), "");
  EXPECT_EQ(TrimBlanks("\tA\t"), "\tA\t");
  EXPECT_EQ(TrimBlanks(std::string(" A\0B ", 5)), std::string("A\0B", 3));
}

TEST(LeadingNumber, RoundedHalfToEven) {
  // Ties go to the even neighbour: 10.5 gives 10, 11.5 gives 12. D works as an exponent letter
  // like E.
  const struct {
    const char* text;
    long long rounded;
  } cases[] = {
      {"10", 10},    {"10.4", 10},  {"10.5", 10},  {"11.5", 12},  {"254.5", 254}, {"254.6", 255},
      {"1e1", 10},   {"1E1", 10},   {"1d1", 10},   {"2.5D0", 2},  {"-1", -1},     {"+7", 7},
      {"12abc", 12}, {"abc", 0},    {"", 0},       {".5", 0},     {"1.5", 2},     {"3e", 3},
      {"  8", 8},    {"1e+2", 100}, {"5e-1", 0},   {"-0.5", 0},   {"1e999999999", 2147483648LL},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RoundHalfEven(LeadingNumber(c.text)), c.rounded) << c.text;
}

TEST(UpperCase, OnlyAsciiLetters) {
  EXPECT_EQ(UpperCase("abc.dbf/\x82z"), "ABC.DBF/\x82Z");
}

}  // namespace
}  // namespace fields
