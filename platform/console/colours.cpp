/*
 * Splits an attribute byte into foreground, bright, background and blink bits and gives them the
 * form that suits the terminal's number of colours.
 */
#include "platform/console/colours.h"

namespace console {
namespace {

constexpr int AnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

TerminalColours MapAttribute(std::uint8_t attr, int colours) {
  const bool bright = attr & 0x08;
  const bool blink = attr & 0x80;
  const int pc_background = (attr >> 4) & 7;
  TerminalColours out;
  if (colours < 8) {
    out.bold = bright;
    out.blink = blink;
    out.reverse = pc_background != 0;
    return out;
  }
  // Attribute 0x1E has foreground 6 and background 1, which become 3 and 4; its bright bit makes
  // the foreground 11 on 16 colours, or sets bold on 8.
  out.foreground = AnsiOfPc[attr & 7];
  out.background = AnsiOfPc[pc_background];
  if (colours >= 16) {
    if (bright) out.foreground += 8;
    if (blink) out.background += 8;
  } else {
    out.bold = bright;
    out.blink = blink;
  }
  return out;
}

}  // namespace console
