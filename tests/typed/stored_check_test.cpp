#include "typed/stored_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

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

// The record kernels of this machine.
std::vector<RecordKernel> RecordKernels() {
  std::vector<RecordKernel> kernels{CommonRecordWords};
#if defined(__SSE2__)
  kernels.push_back(CommonRecordSse2);
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi"))
    kernels.push_back(CommonRecordAvx2);
#endif
  return kernels;
}

// A record of the fields given, laid out by LayOut: a layout for each
// kernel, to take its shapes, and one that has taken none. The record has
// the slack the windows may read past the last field.
struct Laid {
  std::vector<StoredField> fields;
  std::vector<bool> held;
  CommonLayout fresh;
  std::vector<CommonLayout> layouts;
  std::size_t length = 0;

  explicit Laid(std::vector<StoredField> given) : fields(std::move(given)) {
    fresh = LayOut(fields, held);
    layouts.assign(RecordKernels().size(), fresh);
    for (const StoredField& f : fields) length = std::max(length, f.offset + f.width);
  }
  std::string Record(char fill = '7') const {
    return std::string(length, fill) + std::string(2 * WindowBytes, fill);
  }
};

// Every record kernel gives the verdict on record that a layout with no
// shape taken gives, whatever shapes it has taken; where the fields are
// common, each is valid by the rule.
void ExpectRecordKernelsKeepToTheRule(Laid& laid, const std::string& record) {
  CommonLayout none = laid.fresh;
  const bool common = CommonRecordWords(none, record.data());
  const std::vector<RecordKernel> kernels = RecordKernels();
  for (std::size_t k = 0; k < kernels.size(); ++k)
    ASSERT_EQ(kernels[k](laid.layouts[k], record.data()), common) << "kernel " << k;
  if (!common) return;
  for (std::size_t f = 0; f < laid.fields.size(); ++f) {
    const StoredField& field = laid.fields[f];
    if (!laid.held[f]) continue;
    ASSERT_TRUE(IsValidStored(field.type, {record.data() + field.offset, field.width}))
        << field.type << " [" << record.substr(field.offset, field.width) << "]";
  }
}

// Every number of 1 to 6 bytes of the bytes a number is made of and some
// it is not, at the start of a group's first window, before an N field of
// one digit, and at the end of its second, after one.
TEST(StoredCheck, RecordKernelsKeepToTheRuleOnAllShortNumbers) {
  const std::string bytes("07-. \0e,", 8);
  for (std::size_t width = 1; width <= 6; ++width) {
    Laid first({{'N', 0, width}, {'N', width, 1}});
    Laid last({{'N', 0, 1}, {'N', 40, 1}, {'N', 40 + WindowBytes - width, width}});
    ASSERT_EQ(first.fresh.groups.size(), 1u);
    ASSERT_EQ(last.fresh.groups.size(), 1u);
    std::size_t combinations = 1;
    for (std::size_t i = 0; i < width; ++i) combinations *= bytes.size();
    for (std::size_t n = 0; n < combinations; ++n) {
      std::string stored(width, ' ');
      std::size_t rest = n;
      for (char& c : stored) {
        c = bytes[rest % bytes.size()];
        rest /= bytes.size();
      }
      std::string record = first.Record();
      record.replace(0, width, stored);
      ExpectRecordKernelsKeepToTheRule(first, record);
      record = last.Record();
      record.replace(40 + WindowBytes - width, width, stored);
      ExpectRecordKernelsKeepToTheRule(last, record);
    }
  }
}

// Dates at each place of a window, across its halves too, of every month
// and day from 00 to 39, and some that are no date.
TEST(StoredCheck, RecordKernelsKeepToTheRuleOnDates) {
  for (std::size_t at = 1; at + 8 <= WindowBytes; ++at) {
    Laid laid({{'N', 0, 1}, {'D', at, 8}});
    std::vector<std::string> dates = {"00000101", "00990101", "01000101", "        ",
                                      "2024 101", "1999-1-1", "20240229", "99991231"};
    for (int month = 0; month <= 19; ++month)
      for (int day = 0; day <= 39; ++day) {
        char text[16];
        std::snprintf(text, sizeof text, "2024%02d%02d", month, day);
        dates.push_back(text);
      }
    for (const std::string& date : dates) {
      std::string record = laid.Record();
      record.replace(at, 8, date);
      ExpectRecordKernelsKeepToTheRule(laid, record);
    }
  }
  for (std::string_view date : {"19810202", "20241228", "01000101"})
    EXPECT_TRUE(CommonDateDigits(date.data())) << date;
  for (std::string_view date : {"00990101", "20240001", "20241300", "20241229", "20240100"})
    EXPECT_FALSE(CommonDateDigits(date.data())) << date;
}

// A value for a field of type and width: mostly a common form, with digits
// drawn anew, sometimes one byte changed or any bytes.
std::string RandomValue(std::mt19937& random, const StoredField& field, int form) {
  const std::size_t width = field.width;
  std::string value(width, ' ');
  const auto digit = [&] { return static_cast<char>('0' + random() % 10); };
  if (field.type == 'L') {
    const std::string_view letters("TtYyFfNn? \t\0x");
    for (char& c : value) c = letters[random() % letters.size()];
    if (random() % 4 != 0) {
      value.assign(width, ' ');
      value[random() % width] = letters[random() % 10];
    }
    return value;
  }
  if (field.type == 'D') {
    for (char& c : value) c = digit();
    if (form % 3 == 0 && width == 8) value.replace(4, 4, random() % 2 ? "0228" : "1201");
    if (form % 5 == 4) value.assign(width, ' ');
  } else {
    // Digits, the form's length of them, a point and a minus at its places.
    const std::size_t length = 1 + static_cast<std::size_t>(form) % width;
    for (std::size_t i = 0; i < length; ++i) value[i] = digit();
    if (form % 2 == 1 && length >= 2) value[0] = '-';
    if (form % 3 == 1 && length >= 3) value[length - 2] = '.';
  }
  if (random() % 8 == 0) value[random() % width] = " -.0x\0"[random() % 6];
  return value;
}

// Records of random layouts of N, D and L fields (some wider than a group
// holds) among other bytes, their values of a few forms each, so that the
// shapes the kernels take are met again, and any bytes now and then.
TEST(StoredCheck, RecordKernelsKeepToTheRuleOnRandomRecords) {
  std::mt19937 random(20270104);
  for (int round = 0; round < 300; ++round) {
    std::vector<StoredField> fields;
    std::size_t offset = random() % 4;
    const int count = 1 + static_cast<int>(random() % 8);
    for (int f = 0; f < count; ++f) {
      const char type = "NNNDDL"[random() % 6];
      std::size_t width = type == 'N' ? 1 + random() % 20 : type == 'D' ? 8 : 1;
      if (random() % 10 == 0) width = type == 'N' ? 30 + random() % 6 : 3;
      fields.push_back({type, offset, width});
      offset += width + (random() % 3 == 0 ? random() % 40 : 0);
    }
    Laid laid(fields);
    std::vector<int> forms(fields.size());
    for (int& form : forms) form = static_cast<int>(random() % 40);
    for (int r = 0; r < 300; ++r) {
      std::string record = laid.Record(static_cast<char>('0' + random() % 10));
      for (std::size_t f = 0; f < fields.size(); ++f) {
        if (random() % 20 == 0) forms[f] = static_cast<int>(random() % 40);
        record.replace(fields[f].offset, fields[f].width, RandomValue(random, fields[f], forms[f]));
      }
      if (random() % 50 == 0)
        for (char& c : record) c = static_cast<char>(random());
      ExpectRecordKernelsKeepToTheRule(laid, record);
    }
  }
}

// The groups LayOut makes: windows from a field's start, fields whole in
// them, two windows a group, the fields it cannot hold left out.
TEST(StoredCheck, LayOutGroupsNearFields) {
  std::vector<bool> held;
  const StoredField fields[] = {{'N', 1, 8},   {'C', 9, 100}, {'N', 111, 12}, {'N', 123, 6},
                                {'D', 129, 8}, {'L', 137, 1}, {'N', 138, 40}, {'D', 178, 6}};
  const CommonLayout layout = LayOut(fields, held);
  ASSERT_EQ(layout.groups.size(), 1u);
  EXPECT_EQ(layout.groups[0].at[0], 1u);
  EXPECT_EQ(layout.groups[0].at[1], 111u);
  EXPECT_EQ(layout.groups[0].numbers, 0xFFULL | 0x3FFFFULL << 32);
  EXPECT_EQ(layout.groups[0].dates, 0xFFULL << 50);
  EXPECT_EQ(layout.dates, std::vector<std::size_t>{129});
  EXPECT_TRUE(layout.ungathered_dates.empty());
  EXPECT_EQ(layout.logicals, std::vector<std::size_t>{137});
  EXPECT_EQ(held, (std::vector<bool>{true, false, true, true, true, true, false, false}));
}

}  // namespace
}  // namespace typed
