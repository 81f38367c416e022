// PC attribute bytes as terminal colours. The PC orders its colours
// black, blue, green, cyan, red, magenta, brown, light grey; the terminal's
// ANSI order is black, red, green, yellow, blue, magenta, cyan, white.
#pragma once

#include <cstdint>

namespace console {

struct TerminalColours {
  int foreground = -1;  // terminal colour number; -1 on a terminal without colours
  int background = -1;
  bool bold = false;     // stands in for the bright foreground on 8 colours
  bool blink = false;    // stands in for the bright background on 8 colours
  bool reverse = false;  // a terminal without colours: any non-black background
};

// The terminal colours of attribute attr on a terminal with `colours` colours
// (the terminfo count; 0 or below 8 means none). With 16 or more the bright
// variants are the colours 8-15 and the blink bit gives a bright background.
TerminalColours MapAttribute(std::uint8_t attr, int colours);

}  // namespace console
