#include "editor/host.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/console/headless.h"
#include "tests/editor/fake_host.h"

namespace editor::testing {
namespace {

using console::headless::AttrAt;
using console::headless::TextAt;

TEST(FormatNumber, RightAlignsIntoTheMask) {
  const struct {
    long value;
    const char* format;
    const char* text;
  } cases[] = {
      {5, "###", "  5"},
      {0, "##", " 0"},
      {15, "##", "15"},  // the sign blank gives way to a digit
      {254, "###", "254"},
      {-5, "###", " -5"},
      {-15, "##", "-15"},  // too wide: shown whole
      {12345, "###", "12345"},
      {272, ",####", "  272"},
      {1234, ",####", "1,234"},
      {999, ",####", "  999"},
      {25, ",####", "   25"},
      {12345, ",####", "12,345"},
      {-1234, ",####", "-1,234"},
      {1234567, ",#########", " 1,234,567"},
      {1234, "####", "1234"},  // no comma, no separators
      {7, "", "7"},
      {LONG_MIN, "#", "-9223372036854775808"},
  };
  fields::Context context;
  FakeHost host(context);
  for (const auto& c : cases)
    EXPECT_EQ(host.FormatNumber(c.value, c.format), c.text) << c.value << " " << c.format;
}

TEST(HostDefaults, TitleAndMessageCells) {
  console::headless::Reset();
  fields::Context context;
  FakeHost host(context);
  context.TitleLine = "LOADTAB  1.0";
  host.ShowTitle();
  EXPECT_EQ(TextAt(1, 1, 13), "LOADTAB  1.0 ");
  EXPECT_EQ(AttrAt(1, 1), 0x4F);
  EXPECT_EQ(AttrAt(1, 13), 0x07);  // nothing beyond the title

  host.ShowMessage("Hello");
  EXPECT_EQ(context.MessageLine, "Hello" + std::string(65, ' '));
  EXPECT_EQ(TextAt(21, 5, 70), "Hello" + std::string(65, ' '));
  EXPECT_EQ(AttrAt(21, 5), 0x70);
  EXPECT_EQ(AttrAt(21, 74), 0x70);
  EXPECT_EQ(AttrAt(21, 75), 0x07);

  // A long text is cut, a short one padded: always exactly 70 cells.
  host.ShowMessage(std::string(90, 'x'));
  EXPECT_EQ(TextAt(21, 5, 71), std::string(70, 'x') + ' ');
  host.ShowMessage("short");
  EXPECT_EQ(TextAt(21, 5, 70), "short" + std::string(65, ' '));
}

TEST(HostDefaults, WaitKeyDiscardsWaitingKeys) {
  console::headless::Reset();
  fields::Context context;
  FakeHost host(context);
  console::headless::PushText("yn");
  // Both waiting keys go; the exhausted script then answers Esc.
  EXPECT_EQ(host.Host::WaitKey(), "\x1b");
  EXPECT_EQ(console::headless::PendingKeys(), 0);
}

}  // namespace
}  // namespace editor::testing
