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

// Room for MaxFields + 2 entries and MaxFields columns, 1-based, emptied.
TEST(Context, TheTablesAreSizedForTheLimit) {
  for (int limit : {25, 40, 128, 1024}) {
    Context context;
    context.FieldTable[1].width = 9;
    context.FieldCount = 1;
    context.SetMaxFields(limit);
    EXPECT_EQ(context.MaxFields, limit);
    EXPECT_EQ(context.FieldTable.size(), static_cast<std::size_t>(limit) + 3);
    EXPECT_EQ(context.ColumnTable.size(), static_cast<std::size_t>(limit) + 1);
    EXPECT_EQ(context.FieldTable[1].width, 0);
    EXPECT_EQ(context.FieldCount, 0);
    context.FieldTable[limit + 2].width = 5;
    context.ClearTables();
    EXPECT_EQ(context.FieldTable.size(), static_cast<std::size_t>(limit) + 3) << "kept";
    EXPECT_EQ(context.FieldTable[limit + 2].width, 0);
  }
}

}  // namespace
}  // namespace fields
