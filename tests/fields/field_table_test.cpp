#include "fields/field_table.h"

#include <gtest/gtest.h>

namespace fields {
namespace {

TEST(FieldDescriptor, NameIsPaddedCutAndReadBackTrimmed) {
  FieldDescriptor entry{};
  EXPECT_EQ(NameOf(entry), "");
  EXPECT_EQ(entry.width, 0);
  SetName(entry, "ADDRESS");
  EXPECT_EQ(RawName(entry), "ADDRESS   ");
  EXPECT_EQ(entry.name[10], '\0');
  EXPECT_EQ(NameOf(entry), "ADDRESS");
  SetName(entry, "TWELVECHARSX");
  EXPECT_EQ(RawName(entry), "TWELVECHAR");
  SetName(entry, " Deleted Fl");
  EXPECT_EQ(NameOf(entry), "Deleted F");
}

TEST(Context, MessageLineIsAlwaysSeventyCharacters) {
  Context context;
  EXPECT_EQ(context.MessageLine, std::string(70, ' '));
  context.SetMessage("Hello");
  EXPECT_EQ(context.MessageLine, "Hello" + std::string(65, ' '));
  context.SetMessage(std::string(80, 'x'));
  EXPECT_EQ(context.MessageLine, std::string(70, 'x'));
  EXPECT_EQ(context.FieldTable.size(), 28u);
  EXPECT_EQ(context.ColumnTable.size(), 26u);
}

}  // namespace
}  // namespace fields
