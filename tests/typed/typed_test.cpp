#include "typed/typed.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

namespace typed {
namespace {

struct ToCase {
  char type;
  int width;
  int decimals;
  std::string item;
  std::string field;  // the record bytes; all blanks for a refusal
  bool stored;
};

class ToFieldTest : public ::testing::TestWithParam<ToCase> {};

TEST_P(ToFieldTest, ConvertsOrRefuses) {
  const ToCase& c = GetParam();
  std::string buffer(c.width + 2, '#');
  bool stored = ToField(c.type, static_cast<std::uint8_t>(c.decimals), c.item,
                        std::span<char>(buffer.data() + 1, c.width));
  EXPECT_EQ(buffer.substr(1, c.width), c.field);
  EXPECT_EQ(stored, c.stored);
  EXPECT_EQ(buffer.front(), '#');
  EXPECT_EQ(buffer.back(), '#');
}

// The import's way, one conversion per column into a blank field, the item
// followed by a 0; true when the type has one (the text types do not).
bool IntoBlank(char type, int decimals, const std::string& item, std::span<char> field,
               bool& stored) {
  const std::string terminated = item + '\0';
  const std::string_view value(terminated.data(), item.size());
  switch (KindOf(type)) {
    case FieldKind::Number:
      stored = NumberIntoBlank(static_cast<std::uint8_t>(decimals), value, field);
      return true;
    case FieldKind::Date:
      stored = DateIntoBlank(value, field);
      return true;
    case FieldKind::Logical:
      stored = LogicalIntoBlank(value, field);
      return true;
    case FieldKind::Text:
      break;
  }
  return false;
}

TEST_P(ToFieldTest, TheImportsWayAgrees) {
  const ToCase& c = GetParam();
  std::string buffer(c.width + 2, ' ');
  buffer.front() = buffer.back() = '#';
  bool stored = false;
  if (!IntoBlank(c.type, c.decimals, c.item, std::span<char>(buffer.data() + 1, c.width), stored))
    return;
  EXPECT_EQ(buffer.substr(1, c.width), c.field);
  EXPECT_EQ(stored, c.stored);
  EXPECT_EQ(buffer.front(), '#');
  EXPECT_EQ(buffer.back(), '#');
}

// Numbers, dates and logicals of every shape the rules know, near misses
// among them: the import's way and ToField give the same bytes and verdict.
TEST(IntoBlank, AgreesWithToFieldOnRandomItems) {
  std::mt19937 random(20261222);
  const std::string number_bytes = "0123456789999.-+ \te,";
  const std::string date_bytes = "0123456789-- 1120";
  const std::string logical_words[] = {"T", "f", "yes", "No", "TRUE", "false", "1",
                                       "0", "",  " y ", "tr", "2",    "\tN",   "nO "};
  for (int round = 0; round < 20000; ++round) {
    const char type = "NNNDL"[round % 5];
    const int width = type == 'D' ? 8 : type == 'L' ? 1 : 1 + static_cast<int>(random() % 20);
    const int decimals = type == 'N' && width > 2 ? static_cast<int>(random() % (width - 1)) : 0;
    std::string item;
    if (type == 'L') {
      item = logical_words[random() % std::size(logical_words)];
    } else {
      const std::string& bytes = type == 'N' ? number_bytes : date_bytes;
      item.resize(random() % (type == 'N' ? 24 : 12));
      for (char& c : item) c = bytes[random() % bytes.size()];
      if (type == 'D' && round % 3 == 0) item = std::to_string(10000000 + random() % 90000000);
      if (type == 'N' && round % 2 == 0) {
        // A well-formed number: sign, digits heavy in 9s (carries), point.
        item = round % 4 == 0 ? "-" : "";
        const std::string digits = "0123456789999999";
        for (auto n = random() % 12; n > 0; --n) item += digits[random() % digits.size()];
        if (random() % 2 == 0) item += '.';
        for (auto n = random() % 8; n > 0; --n) item += digits[random() % digits.size()];
      }
    }
    std::string expected(width, '#');
    const bool expected_stored =
        ToField(type, static_cast<std::uint8_t>(decimals), item, std::span<char>(expected));
    std::string field(width, ' ');
    bool stored = false;
    ASSERT_TRUE(IntoBlank(type, decimals, item, std::span<char>(field), stored));
    ASSERT_EQ(field, expected) << type << ' ' << width << '.' << decimals << " [" << item << "]";
    ASSERT_EQ(stored, expected_stored) << type << " [" << item << "]";
  }
}

INSTANTIATE_TEST_SUITE_P(Dates, ToFieldTest,
                         ::testing::Values(ToCase{'D', 8, 0, "1971-01-31", "19710131", true},
                                           ToCase{'D', 8, 0, " 19710131 ", "19710131", true},
                                           ToCase{'d', 8, 0, "2024-02-29", "20240229", true},
                                           ToCase{'D', 8, 0, "", "        ", true},
                                           ToCase{'D', 8, 0, "2023-02-29", "        ", false},
                                           ToCase{'D', 8, 0, "1900-02-29", "        ", false},
                                           ToCase{'D', 8, 0, "2000-02-29", "20000229", true},
                                           ToCase{'D', 8, 0, "2024-13-01", "        ", false},
                                           ToCase{'D', 8, 0, "2024-04-31", "        ", false},
                                           ToCase{'D', 8, 0, "0000-01-01", "        ", false},
                                           ToCase{'D', 8, 0, "2024-00-10", "        ", false},
                                           ToCase{'D', 8, 0, "20240100", "        ", false},
                                           ToCase{'D', 8, 0, "2024-1-1", "        ", false},
                                           ToCase{'D', 8, 0, "31.01.1971", "        ", false},
                                           ToCase{'D', 8, 0, "2024/01/01", "        ", false},
                                           ToCase{'D', 10, 0, "2024-01-01", "20240101  ", true},
                                           ToCase{'D', 7, 0, "2024-01-01", "       ", false},
                                           // Bytes just past '9' and just before '0'.
                                           ToCase{'D', 8, 0, "2024:101", "        ", false},
                                           ToCase{'D', 8, 0, "2024-0?-01", "        ", false},
                                           ToCase{'D', 8, 0, "20240/01", "        ", false},
                                           ToCase{'D', 8, 0, "\t2024-02-29\t ", "20240229", true},
                                           ToCase{'D', 8, 0, " \t ", "        ", true}));

INSTANTIATE_TEST_SUITE_P(
    Numbers, ToFieldTest,
    ::testing::Values(
        ToCase{'N', 8, 2, "12.5", "   12.50", true}, ToCase{'N', 8, 2, "-12.345", "  -12.35", true},
        ToCase{'N', 8, 2, "12.344", "   12.34", true},
        ToCase{'N', 8, 2, "-0.005", "   -0.01", true},
        ToCase{'N', 8, 2, "-0.004", "    0.00", true}, ToCase{'N', 5, 0, "2.5", "    3", true},
        ToCase{'N', 5, 0, "-2.5", "   -3", true}, ToCase{'N', 5, 0, "+007", "    7", true},
        ToCase{'n', 6, 2, "99.995", "100.00", true}, ToCase{'N', 5, 2, "99.995", "     ", false},
        ToCase{'N', 3, 2, ".5", ".50", true}, ToCase{'N', 4, 2, "-.5", "-.50", true},
        ToCase{'N', 5, 2, "0.5", " 0.50", true}, ToCase{'N', 3, 0, "1234", "   ", false},
        ToCase{'N', 4, 0, "-999", "-999", true}, ToCase{'N', 3, 0, "-999", "   ", false},
        ToCase{'N', 6, 0, "5.", "     5", true}, ToCase{'N', 6, 0, "  42  ", "    42", true},
        ToCase{'N', 6, 0, "", "      ", true}, ToCase{'N', 6, 0, "1e3", "      ", false},
        ToCase{'N', 6, 0, "1,000", "      ", false}, ToCase{'N', 6, 0, "-", "      ", false},
        ToCase{'N', 6, 0, ".", "      ", false}, ToCase{'N', 6, 0, "12 3", "      ", false},
        ToCase{'N', 6, 0, "abc", "      ", false},
        // Blanks and tabs around a value, never inside it.
        ToCase{'N', 6, 1, "\t-1.25 \t", "  -1.3", true}, ToCase{'N', 6, 0, " \t ", "      ", true},
        ToCase{'N', 6, 0, "- 1", "      ", false}, ToCase{'N', 6, 0, "1\t2", "      ", false},
        ToCase{'N', 6, 0, "+ ", "      ", false}, ToCase{'N', 6, 0, " . ", "      ", false}));

INSTANTIATE_TEST_SUITE_P(
    Logicals, ToFieldTest,
    ::testing::Values(ToCase{'L', 1, 0, "T", "T", true}, ToCase{'L', 1, 0, "yes", "T", true},
                      ToCase{'L', 1, 0, "True", "T", true}, ToCase{'L', 1, 0, "1", "T", true},
                      ToCase{'L', 1, 0, "y", "T", true}, ToCase{'L', 1, 0, "f", "F", true},
                      ToCase{'L', 1, 0, " NO ", "F", true}, ToCase{'L', 1, 0, "false", "F", true},
                      ToCase{'L', 1, 0, "0", "F", true}, ToCase{'L', 1, 0, "", " ", true},
                      ToCase{'L', 1, 0, "maybe", " ", false}, ToCase{'L', 1, 0, "TR", " ", false},
                      ToCase{'L', 1, 0, "2", " ", false}, ToCase{'L', 3, 0, "\tyes ", "T  ", true},
                      ToCase{'L', 1, 0, " \t", " ", true}));

INSTANTIATE_TEST_SUITE_P(TextAsBefore, ToFieldTest,
                         ::testing::Values(ToCase{'C', 5, 0, " ab", " ab  ", true},
                                           ToCase{'C', 3, 0, "abcdef", "abc", true},
                                           ToCase{'M', 10, 0, "a memo", "a memo    ", true}));

struct FromCase {
  char type;
  std::string stored;
  std::string text;
};

TEST(FromField, ExportsByType) {
  const FromCase cases[] = {
      {'N', "   12.50", "12.50"},
      {'N', "     -3", "-3"},
      {'N', "        ", ""},
      {'N', "  .50", ".50"},
      {'D', "19920315", "1992-03-15"},
      {'D', "        ", ""},
      {'D', "00000000", ""},
      {'D', "1992", "1992"},
      {'L', "T", "T"},
      {'L', "y", "T"},
      {'L', "N", "F"},
      {'L', "f", "F"},
      {'L', "?", ""},
      {'L', " ", ""},
      {'C', " a b  ", " a b"},
      {'C', std::string("ab\0\0", 4), "ab"},
      {'C', std::string("\0\0", 2), ""},
      {'M', "        12", "        12"},
  };
  for (const FromCase& c : cases) {
    std::string out(c.stored.size() + 2, '#');
    std::size_t size = FromField(c.type, c.stored, out);
    EXPECT_EQ(out.substr(0, size), c.text) << c.type << " [" << c.stored << "]";
  }
}

TEST(Refusals, CountedPerFieldWithTheFirstRecord) {
  RefusalTally tally;
  tally.Reset(3);
  tally.Note(1, 17);
  tally.Note(1, 20);
  tally.Note(1, 99);
  tally.Note(2, 5);
  EXPECT_EQ(tally.Total(), 4);
  EXPECT_EQ(tally.fields[0].count, 0);
  EXPECT_EQ(RefusalText("BALANCE", tally.fields[1]),
            "BALANCE: 3 values refused, the first in record 17");
  EXPECT_EQ(RefusalText("OPENED", tally.fields[2]), "OPENED: 1 value refused in record 5");
}

}  // namespace
}  // namespace typed
