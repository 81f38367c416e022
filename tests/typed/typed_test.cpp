#include "typed/typed.h"

#include <gtest/gtest.h>

#include <cstdio>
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
               bool& stored, Dialect dialect = {}) {
  const std::string terminated = item + '\0';
  const std::string_view value(terminated.data(), item.size());
  switch (KindOf(type)) {
    case FieldKind::Number:
      stored = NumberIntoBlank(static_cast<std::uint8_t>(decimals), value, field, dialect);
      return true;
    case FieldKind::Date:
      stored = DateIntoBlank(value, field, dialect);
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
// among them, in every dialect: the import's way and ToField give the same
// bytes and verdict.
TEST(IntoBlank, AgreesWithToFieldOnRandomItems) {
  std::mt19937 random(20261222);
  const std::string number_bytes = "0123456789999.-+ \te,";
  const std::string date_bytes = "0123456789-- 1120/.";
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
    const Dialect dialect{round % 3 == 0, static_cast<DateOrder>(round / 5 % 4)};
    std::string expected(width, '#');
    const bool expected_stored = ToField(type, static_cast<std::uint8_t>(decimals), item,
                                         std::span<char>(expected), dialect);
    std::string field(width, ' ');
    bool stored = false;
    ASSERT_TRUE(IntoBlank(type, decimals, item, std::span<char>(field), stored, dialect));
    ASSERT_EQ(field, expected) << type << ' ' << width << '.' << decimals << " [" << item << "]";
    ASSERT_EQ(stored, expected_stored) << type << " [" << item << "]";
    if (type == 'N') {
      // Where the kernel tells of the digits rounding drops, it tells what
      // the number read by the rule has past the field's decimals.
      const std::string terminated = item + '\0';
      std::string again(width, ' ');
      Dropped dropped = Dropped::Unknown;
      NumberIntoBlank(static_cast<std::uint8_t>(decimals), {terminated.data(), item.size()},
                      std::span<char>(again), dialect, &dropped);
      Number number;
      if (dropped != Dropped::Unknown) {
        ASSERT_TRUE(ParseNumber(item, number, dialect.decimal_comma)) << item;
        const std::string_view past =
            number.fraction.substr(std::min<std::size_t>(decimals, number.fraction.size()));
        ASSERT_EQ(dropped == Dropped::Some, past.find_first_not_of('0') != past.npos) << item;
      }
    }
  }
}

// Every month and day of four digits, in years that are leap, not leap and
// none, both ways a date is written: the inline word checks and ToField
// agree at each month's and day's border.
TEST(IntoBlank, DatesAgreeWithToFieldOnEveryMonthAndDay) {
  for (const char* year : {"2024", "2023", "1900", "0000", "0001", "9999"}) {
    for (int month_day = 0; month_day < 10000; ++month_day) {
      char digits[5];
      std::snprintf(digits, sizeof digits, "%04d", month_day);
      const std::string md(digits, 4);
      for (const std::string& item :
           {std::string(year) + md,
            std::string(year) + "-" + md.substr(0, 2) + "-" + md.substr(2)}) {
        std::string expected(8, '#');
        const bool expected_stored = ToField('D', 0, item, expected);
        std::string field(8, ' ');
        bool stored = false;
        ASSERT_TRUE(IntoBlank('D', 0, item, field, stored));
        ASSERT_EQ(field, expected) << item;
        ASSERT_EQ(stored, expected_stored) << item;
      }
    }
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
        ToCase{'N', 6, 0, "", "      ", true}, ToCase{'N', 6, 0, "1,000", "      ", false},
        ToCase{'N', 6, 0, "-", "      ", false}, ToCase{'N', 6, 0, ".", "      ", false},
        ToCase{'N', 6, 0, "12 3", "      ", false}, ToCase{'N', 6, 0, "abc", "      ", false},
        // Blanks and tabs around a value, never inside it.
        ToCase{'N', 6, 1, "\t-1.25 \t", "  -1.3", true}, ToCase{'N', 6, 0, " \t ", "      ", true},
        ToCase{'N', 6, 0, "- 1", "      ", false}, ToCase{'N', 6, 0, "1\t2", "      ", false},
        ToCase{'N', 6, 0, "+ ", "      ", false}, ToCase{'N', 6, 0, " . ", "      ", false},
        // An exponent, as the typed export writes doubles: the point moved,
        // then the same rounding and fitting.
        ToCase{'N', 6, 0, "1e3", "  1000", true}, ToCase{'N', 12, 9, "1e-07", " 0.000000100", true},
        ToCase{'N', 8, 1, "-2.5E+3", " -2500.0", true},
        ToCase{'N', 8, 2, "1.25e1", "   12.50", true},
        ToCase{'N', 10, 3, " 12.3456E-1 ", "     1.235", true},
        ToCase{'N', 6, 0, "0.5e1", "     5", true}, ToCase{'N', 6, 0, "00.05e2", "     5", true},
        ToCase{'N', 6, 0, "-0.0001e2", "     0", true}, ToCase{'N', 6, 2, "1e-300", "  0.00", true},
        ToCase{'N', 6, 2, "0e400", "  0.00", true}, ToCase{'N', 5, 0, "1E4", "10000", true},
        ToCase{'N', 4, 0, "1E4", "    ", false}, ToCase{'N', 6, 0, "1e300", "      ", false},
        ToCase{'N', 6, 0, "1e999999", "      ", false}, ToCase{'N', 6, 0, "1e", "      ", false},
        ToCase{'N', 6, 0, "1e+", "      ", false}, ToCase{'N', 6, 0, "e5", "      ", false},
        ToCase{'N', 6, 0, ".e5", "      ", false}, ToCase{'N', 6, 0, "1e2.5", "      ", false},
        ToCase{'N', 6, 0, "1 e2", "      ", false}));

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

// A file's own dialect: each case read by ToField and by the import's way
// with the dialect set, and without it (ISO dates and points alone).
struct DialectCase {
  Dialect dialect;
  char type;
  int width;
  int decimals;
  std::string item;
  std::string field;  // in the dialect
  bool plain_stored;  // without it
};

TEST(Dialects, NumbersAndDatesInTheFilesOwnForms) {
  const Dialect comma{true, DateOrder::Iso};
  const Dialect dmy{false, DateOrder::Dmy};
  const Dialect mdy{false, DateOrder::Mdy};
  const Dialect ymd{false, DateOrder::Ymd};
  const DialectCase cases[] = {
      {comma, 'N', 6, 2, "12,5", " 12.50", false},
      {comma, 'N', 6, 2, "-0,125", " -0.13", false},
      {comma, 'N', 6, 2, "12.5", " 12.50", true},  // a point still is one
      {comma, 'N', 6, 0, "1,5e2", "   150", false},
      {comma, 'N', 8, 2, "1.234,50", "        ", false},  // no thousands separators
      {comma, 'N', 6, 2, "12,", " 12.00", false},
      {comma, 'N', 6, 2, ",", "      ", false},
      {dmy, 'D', 8, 0, "31/01/2024", "20240131", false},
      {dmy, 'D', 8, 0, "1.2.2024", "20240201", false},
      {dmy, 'D', 8, 0, "29-02-2024", "20240229", false},
      {dmy, 'D', 8, 0, "29-02-2023", "        ", false},
      {dmy, 'D', 8, 0, "2024-01-31", "20240131", true},  // ISO in every order
      {dmy, 'D', 8, 0, "20240131", "20240131", true},
      {dmy, 'D', 8, 0, "31/01-2024", "        ", false},  // two separators
      {dmy, 'D', 8, 0, "31/01/24", "        ", false},    // no century
      {dmy, 'D', 8, 0, "01/31/2024", "        ", false},
      {mdy, 'D', 8, 0, "01/31/2024", "20240131", false},
      {mdy, 'D', 8, 0, "3/1/2024", "20240301", false},
      {mdy, 'D', 8, 0, "31/01/2024", "        ", false},
      {ymd, 'D', 8, 0, "2024/1/31", "20240131", false},
      {ymd, 'D', 8, 0, "2024.12.01", "20241201", false},
      {ymd, 'D', 8, 0, "31.12.2024", "        ", false},
      {dmy, 'D', 8, 0, " 1/2/2024 ", "20240201", false},
  };
  for (const DialectCase& c : cases) {
    SCOPED_TRACE(c.item);
    for (const bool in_dialect : {true, false}) {
      const Dialect dialect = in_dialect ? c.dialect : Dialect{};
      const bool stored_expected =
          in_dialect ? c.field != std::string(c.width, ' ') : c.plain_stored;
      std::string field(c.width, ' ');
      EXPECT_EQ(ToField(c.type, static_cast<std::uint8_t>(c.decimals), c.item, field, dialect),
                stored_expected);
      if (in_dialect) {
        EXPECT_EQ(field, c.field);
      }
      std::string blank(c.width, ' ');
      bool stored = false;
      ASSERT_TRUE(IntoBlank(c.type, c.decimals, c.item, blank, stored, dialect));
      EXPECT_EQ(stored, stored_expected);
      EXPECT_EQ(blank, field);
    }
  }
  // The parse side that the inference uses.
  Number number;
  EXPECT_TRUE(ParseNumber("-3,25", number, true));
  EXPECT_EQ(number.fraction, "25");
  EXPECT_FALSE(ParseNumber("-3,25", number));
  char digits[8];
  EXPECT_TRUE(ParseDate("31.01.2024", digits, DateOrder::Dmy));
  EXPECT_EQ(std::string(digits, 8), "20240131");
  EXPECT_FALSE(ParseDate("31.01.2024", digits));
}

struct FromCase {
  char type;
  std::string stored;
  std::string text;
  bool valid = true;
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
      {'D', "20240229", "2024-02-29"},
      // Bytes that are no value of the type are written empty.
      {'D', "1992", "", false},
      {'D', "20240230", "", false},
      {'D', "00001231", "", false},
      {'D', "00000101", "", false},
      {'D', "2024-1-1", "", false},
      {'N', "*********", "", false},
      {'N', "    .", "", false},
      {'N', "   12,50", "", false},
      {'N', "     -", "", false},
      {'N', "  1.2.3", "", false},
      {'F', " 1.5E+05", "1.5E+05"},
      {'N', "   1e-07", "1e-07"},
      {'N', "   1e-", "", false},
      {'N', std::string("\0\0\0", 3), ""},
      {'L', "x", "", false},
      {'L', "1", "", false},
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
    bool valid = !c.valid;
    std::size_t size = FromField(c.type, c.stored, out, valid);
    EXPECT_EQ(out.substr(0, size), c.text) << c.type << " [" << c.stored << "]";
    EXPECT_EQ(valid, c.valid) << c.type << " [" << c.stored << "]";
  }
}

// FromField's ways for the usual values give the plain rule's verdict, and
// a valid number is its stored text without the blanks around it.
TEST(FromField, AgreesWithThePlainRuleOnRandomFields) {
  std::mt19937 random(20270102);
  const std::string number_bytes = "0123456789.-  \0eE+*,";
  const std::string date_bytes = "0123456789012345678900-";
  const std::string logical_bytes = "TtYyFfNn? x1";
  for (int round = 0; round < 30000; ++round) {
    const char type = "NNNFDDL"[round % 7];
    const std::size_t width = type == 'D' ? 8 : type == 'L' ? 1 : 1 + random() % 20;
    const std::string& bytes = type == 'D'   ? date_bytes
                               : type == 'L' ? logical_bytes
                                             : number_bytes;
    std::string stored(width, ' ');
    for (char& c : stored) c = bytes[random() % bytes.size()];
    if (type != 'L' && round % 3 == 0) {
      // A well-formed value, right-aligned as writers store them.
      std::string value = type == 'D' ? std::to_string(10000000 + random() % 90000000)
                                      : std::to_string(random() % 100000);
      if (type != 'D' && random() % 2 == 0) value = "-" + value;
      if (type != 'D' && random() % 2 == 0)
        value.insert(value.size() - random() % value.size(), ".");
      if (value.size() > width) value.resize(width);
      stored.replace(width - value.size(), value.size(), value);
      stored.replace(0, width - value.size(), width - value.size(), ' ');
    }
    std::string out(width + 2, '#');
    bool valid = !IsValidStored(type, stored);
    const std::size_t size = FromField(type, stored, out, valid);
    ASSERT_EQ(valid, IsValidStored(type, stored)) << type << " [" << stored << "]";
    if (!valid) {
      ASSERT_EQ(size, 0u) << type << " [" << stored << "]";
    } else if (type != 'D' && type != 'L') {
      std::string expected = stored;
      while (!expected.empty() && (expected.back() == ' ' || expected.back() == '\0'))
        expected.pop_back();
      expected.erase(0, expected.find_first_not_of(std::string(" \0", 2)));
      ASSERT_EQ(out.substr(0, size), expected) << type << " [" << stored << "]";
    }
  }
}

// The export's inline ways agree with FromField wherever they answer: every
// byte of a logical, and dates of every day of leap and other years, with
// days and months out of range and bytes that are no digits.
TEST(FromField, TheExportsWaysAgree) {
  for (int b = 0; b < 256; ++b) {
    const char stored = static_cast<char>(b);
    char fast[2] = {'#', '#'};
    const int size = LogicalText(stored, fast);
    std::string out(3, '#');
    bool valid = true;
    const std::size_t rule = FromField('L', std::string_view(&stored, 1), out, valid);
    ASSERT_EQ(size < 0, !valid) << b;
    if (size >= 0) {
      EXPECT_EQ(std::string(fast, size), out.substr(0, rule)) << b;
    }
  }
  std::vector<std::string> dates = {
      "00000000", "        ", "0000010a", "2024-1-1", "1999123a", "20240230",        "20230229",
      "20000229", "19000229", "00010101", "99991231", "2024 101", "\0\0\0\0\0\0\0\0"};
  for (int year : {1, 1900, 1999, 2000, 2023, 2024, 9999}) {
    for (int month = 0; month <= 13; ++month) {
      for (int day = 0; day <= 32; ++day) {
        char text[16];
        std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
        dates.push_back(text);
      }
    }
  }
  int fast_ones = 0;
  for (const std::string& stored : dates) {
    char fast[10];
    const int size = CommonDateText(stored.data(), fast);
    std::string out(10, '#');
    bool valid = true;
    const std::size_t rule = FromField('D', stored, out, valid);
    if (size < 0) continue;
    ++fast_ones;
    ASSERT_TRUE(valid) << stored;
    EXPECT_EQ(std::string(fast, size), out.substr(0, rule)) << stored;
  }
  EXPECT_EQ(fast_ones, 7 * 12 * 28 + 1);  // and 00010101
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
  EXPECT_EQ(ChangeText("BALANCE", tally.fields[1], "refused"),
            "BALANCE: 3 values refused, the first in record 17");
  EXPECT_EQ(ChangeText("OPENED", tally.fields[2], "refused"),
            "OPENED: 1 value refused in record 5");
  EXPECT_EQ(InvalidText("AREA", 'N', tally.fields[1]),
            "AREA: 3 values not valid for type N, written empty, the first in record 17");
  EXPECT_EQ(InvalidText("OPENED", 'D', tally.fields[2]),
            "OPENED: 1 value not valid for type D, written empty, in record 5");
}

}  // namespace
}  // namespace typed
