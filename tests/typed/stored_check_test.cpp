#include "typed/stored_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "typed/typed.h"

namespace typed {
namespace {

// A field of stored bytes as a record holds it, digits after it, which a
// kernel must not take for its own.
std::string InRecord(std::string_view stored) {
  return std::string(stored) + std::string(CommonNumberWidth, '9');
}

// Each kernel takes a field only where the rule does.
void ExpectNumberKernelsKeepToTheRule(std::string_view stored) {
  const std::string record = InRecord(stored);
  const bool valid = IsValidStored('N', stored);
  ASSERT_TRUE(valid || !CommonStoredNumberWords(record.data(), stored.size()))
      << "words [" << stored << "]";
#if defined(__SSE2__)
  ASSERT_EQ(CommonStoredNumberSse2(record.data(), stored.size()),
            CommonStoredNumberWords(record.data(), stored.size()))
      << "[" << stored << "]";
#endif
}

// Every field of 1 to 6 bytes of the bytes a number is made of and some it
// is not.
TEST(StoredCheck, NumberKernelsKeepToTheRuleOnAllShortFields) {
  const std::string bytes("07-. \0e,", 8);
  for (std::size_t width = 1; width <= 6; ++width) {
    std::string stored(width, '0');
    std::size_t combinations = 1;
    for (std::size_t i = 0; i < width; ++i) combinations *= bytes.size();
    for (std::size_t n = 0; n < combinations; ++n) {
      std::size_t rest = n;
      for (char& c : stored) {
        c = bytes[rest % bytes.size()];
        rest /= bytes.size();
      }
      ExpectNumberKernelsKeepToTheRule(stored);
    }
  }
}

TEST(StoredCheck, NumberKernelsKeepToTheRuleOnRandomWideFields) {
  std::mt19937 random(20270102);
  const std::string bytes = "0123456789-. .  ";
  for (int round = 0; round < 200000; ++round) {
    std::string stored(7 + random() % (CommonNumberWidth - 6), ' ');
    for (char& c : stored) c = bytes[random() % bytes.size()];
    ExpectNumberKernelsKeepToTheRule(stored);
  }
}

// The forms the import stores most are taken at once.
TEST(StoredCheck, NumberKernelsTakeTheCommonForms) {
  for (std::string_view stored : {"1       ", "-4999.63    ", "999999", "0.5 ", "          ",
                                  "1234567890123456", "-1.0000000000000"}) {
    const std::string record = InRecord(stored);
    EXPECT_TRUE(CommonStoredNumberWords(record.data(), stored.size())) << "[" << stored << "]";
    EXPECT_TRUE(CommonStoredNumber(record.data(), stored.size())) << "[" << stored << "]";
  }
}

TEST(StoredCheck, DateKernelKeepsToTheRule) {
  std::mt19937 random(20270103);
  const auto expect = [](const std::string& stored) {
    ASSERT_TRUE(IsValidStored('D', stored) || !CommonStoredDate(stored.data())) << stored;
  };
  for (std::string_view year : {"0000", "0001", "1999", "2024", "9999"})
    for (int month = 0; month <= 19; ++month)
      for (int day = 0; day <= 39; ++day) {
        char stored[9];
        std::snprintf(stored, sizeof stored, "%.4s%02d%02d", year.data(), month, day);
        expect(stored);
      }
  const std::string bytes = "0123456789 -/:";
  for (int round = 0; round < 200000; ++round) {
    std::string stored(8, ' ');
    for (char& c : stored) c = bytes[random() % bytes.size()];
    expect(stored);
  }
  for (std::string_view stored : {"19810202", "20241228", "        "})
    EXPECT_TRUE(CommonStoredDate(stored.data())) << stored;
}

// The import's table and the rule are one: a one-byte logical is one of the
// letters, blank or "?"; a tab or a 0 byte is none.
TEST(StoredCheck, LogicalKernelIsTheRuleOnEveryByte) {
  for (int byte = 0; byte < 256; ++byte) {
    const char stored = static_cast<char>(byte);
    EXPECT_EQ(IsValidStored('L', {&stored, 1}), CommonStoredLogical(stored)) << byte;
  }
  for (char stored : std::string_view(" ?TtYyFfNn")) EXPECT_TRUE(CommonStoredLogical(stored));
  for (char stored : {'\t', '\0', 'x', '1'}) EXPECT_FALSE(CommonStoredLogical(stored));
}

TEST(StoredCheck, WiderLogicalsTakeBlanksAroundTheLetter) {
  const struct {
    std::string stored;
    bool valid;
  } cases[] = {
      {"   ", true},
      {" T ", true},
      {"?  ", true},
      {"  n", true},
      {"TF ", false},
      {"\tT ", false},
      {std::string("T\0 ", 3), false},
      {"x  ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidStored('L', c.stored), c.valid) << c.stored;
}

}  // namespace
}  // namespace typed
