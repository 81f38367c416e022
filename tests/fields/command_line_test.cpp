#include "fields/command_line.h"

#include <gtest/gtest.h>

namespace fields {
namespace {

TEST(ParseCommandLine, OptionsAnywhereBeforeTheNamesAndDoubleDashEndsThem) {
  const char* argv[] = {"loadtab", "a.def", "--batch", "b.txt", "--", "--c.dbf", "--overwrite"};
  CommandLine line = ParseCommandLine(7, argv, {"--batch", "--overwrite"});
  EXPECT_TRUE(line.batch);
  EXPECT_FALSE(line.overwrite);
  EXPECT_EQ(line.tail, "a.def b.txt --c.dbf --overwrite");
  EXPECT_EQ(line.unknown_option, "");
}

TEST(ParseCommandLine, UnknownOptionIsReported) {
  const char* argv[] = {"dumptab", "--deleted-flag", "--frobnicate", "--help"};
  CommandLine line = ParseCommandLine(4, argv, {"--batch"});
  EXPECT_EQ(line.unknown_option, "--deleted-flag");
  EXPECT_TRUE(line.help);
}

TEST(NumberText, LeadingBlankForTheSign) {
  EXPECT_EQ(NumberText(7), " 7");
  EXPECT_EQ(NumberText(-3), "-3");
  EXPECT_EQ(PrintedNumber(1000), " 1000 ");
}

}  // namespace
}  // namespace fields
