#include "platform/console/colours.h"

#include <gtest/gtest.h>

namespace console {
namespace {

TEST(MapAttribute, Table) {
  const struct {
    int attr;
    int colours;
    int foreground, background;
    bool bold, blink, reverse;
  } cases[] = {
      // 16 and more colours: bright is colour + 8, blink a bright background.
      {0x07, 256, 7, 0, false, false, false},   // light grey on black
      {0x0F, 256, 15, 0, false, false, false},  // bright white
      {0x70, 256, 0, 7, false, false, false},   // black on light grey
      {0x4F, 256, 15, 1, false, false, false},  // bright white on red: the title row
      {0x1E, 256, 11, 4, false, false, false},  // yellow on blue
      {0x36, 16, 3, 6, false, false, false},    // brown on cyan
      {0x52, 16, 2, 5, false, false, false},    // green on magenta
      {0xF8, 256, 8, 15, false, false, false},  // dark grey on blinking light grey
      {0x81, 256, 4, 8, false, false, false},   // blue on blinking black
      // 8 colours: bold and blink stand in.
      {0x4F, 8, 7, 1, true, false, false},
      {0xF8, 8, 0, 7, true, true, false},
      {0x07, 8, 7, 0, false, false, false},
      // No colours: a light background is reverse video.
      {0x70, 0, -1, -1, false, false, true},
      {0x0F, 0, -1, -1, true, false, false},
      {0x87, 0, -1, -1, false, true, false},
  };
  for (const auto& c : cases) {
    TerminalColours t = MapAttribute(static_cast<std::uint8_t>(c.attr), c.colours);
    EXPECT_EQ(t.foreground, c.foreground) << std::hex << c.attr << " " << std::dec << c.colours;
    EXPECT_EQ(t.background, c.background) << std::hex << c.attr << " " << std::dec << c.colours;
    EXPECT_EQ(t.bold, c.bold) << std::hex << c.attr << " " << std::dec << c.colours;
    EXPECT_EQ(t.blink, c.blink) << std::hex << c.attr << " " << std::dec << c.colours;
    EXPECT_EQ(t.reverse, c.reverse) << std::hex << c.attr << " " << std::dec << c.colours;
  }
}

// The eight PC colours land on eight different terminal colours, in ANSI order.
TEST(MapAttribute, PcOrderToAnsiOrder) {
  const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int pc = 0; pc < 8; ++pc) {
    EXPECT_EQ(MapAttribute(static_cast<std::uint8_t>(pc), 256).foreground, ansi[pc]) << pc;
    EXPECT_EQ(MapAttribute(static_cast<std::uint8_t>(pc << 4), 256).background, ansi[pc]) << pc;
  }
}

}  // namespace
}  // namespace console
