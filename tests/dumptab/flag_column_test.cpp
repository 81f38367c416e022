// The deletion-flag column over every value the flag byte may hold: "*" for
// a record flagged "*", empty for any other byte, whatever a writer put there.
#include "program_fixture.h"

namespace dumptab::testing {
namespace {

TEST_F(ProgramTest, TheFlagColumnOfEveryFlagByte) {
  std::vector<std::string> records;
  std::string expected;
  for (int flag = 0; flag < 256; ++flag) {
    records.push_back(std::string(1, static_cast<char>(flag)) + "ab");
    expected += std::string("\"") + (flag == '*' ? "*" : "") + "\",\"ab\"\r\n";
  }
  Write("t.dbf", TableBytes({{"A", 'C', 2}}, records));
  EXPECT_EQ(Run({"--batch", "--deleted-flag", "t.dbf", "out.txt"}), 0);
  const std::string got = Read("out.txt");
  EXPECT_EQ(got, expected);
  if (got != expected) {
    std::size_t line = 0;
    for (std::size_t at = 0; at < got.size() && at < expected.size() && got[at] == expected[at]; ++at)
      line += got[at] == '\n';
    ADD_FAILURE() << "the first wrong line is that of flag byte " << line;
  }
}

}  // namespace
}  // namespace dumptab::testing
