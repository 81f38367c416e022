#include "typed/number_kernel.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace typed {
namespace {

// Holds the kernel against NumberIntoBlank for one item: the item lies at
// the start of 32 bytes with the comma that ended it after it and digits
// behind that, which the kernel loads but must not read as the item's.
void ExpectSameAsRule(const std::string& item, int decimals, int width) {
  SCOPED_TRACE("item \"" + item + "\", decimals " + std::to_string(decimals) + ", width " +
               std::to_string(width));
  std::string block(32 + item.size(), '9');
  block.replace(0, item.size(), item);
  block[item.size()] = ',';
  const std::string_view value(block.data(), item.size());
  std::string rule_field(static_cast<std::size_t>(width) + 2, ' ');
  std::string kernel_field = rule_field;
  rule_field.front() = rule_field.back() = kernel_field.front() = kernel_field.back() = '#';
  Dropped rule_dropped = Dropped::Unknown;
  Dropped kernel_dropped = Dropped::Unknown;
  const auto places = static_cast<std::uint8_t>(decimals);
  const bool rule = NumberIntoBlank(places, value, {rule_field.data() + 1, std::size_t(width)},
                                    Dialect{}, &rule_dropped);
  const bool kernel = NumberIntoBlankWide(
      places, value, {kernel_field.data() + 1, std::size_t(width)}, Dialect{}, &kernel_dropped);
  ASSERT_EQ(kernel, rule);
  ASSERT_EQ(kernel_field, rule_field);
  ASSERT_EQ(kernel_dropped, rule_dropped);
}

// Every item of up to five bytes from the bytes the shapes turn on (a
// minus, a point, 0, the digits that round down and up, 9 for carries, and
// one that is none of them), in fields narrower and wider than the value.
TEST(NumberKernel, AgreesWithTheRuleOnAllShortItems) {
  const std::string bytes = "-.01459x";
  for (std::size_t size = 0; size <= 5; ++size) {
    std::size_t combinations = 1;
    for (std::size_t i = 0; i < size; ++i) combinations *= bytes.size();
    for (std::size_t n = 0; n < combinations; ++n) {
      std::string item;
      for (std::size_t rest = n, i = 0; i < size; ++i, rest /= bytes.size())
        item += bytes[rest % bytes.size()];
      for (int decimals = 0; decimals <= 3; ++decimals)
        for (int width : {1, 3, 4, 6, 20}) ExpectSameAsRule(item, decimals, width);
    }
  }
}

// Items up to the kernel's reach and past it, mostly of the usual shape:
// the masks at their widest, carries through many 9s, rounding far right.
TEST(NumberKernel, AgreesWithTheRuleOnLongItems) {
  std::mt19937 random(20270102);
  const std::string bytes = "0123456789999.-";
  for (int round = 0; round < 200000; ++round) {
    const std::size_t size = 6 + random() % 14;
    std::string item = random() % 2 ? "-" : "";
    item += static_cast<char>('1' + random() % 9);
    while (item.size() < size) {
      const char c = bytes[random() % bytes.size()];
      item += (c == '.' || c == '-') && random() % 4 != 0 ? '9' : c;
    }
    ExpectSameAsRule(item, static_cast<int>(random() % 8), 1 + static_cast<int>(random() % 20));
  }
}

}  // namespace
}  // namespace typed
