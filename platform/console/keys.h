// PC key codes the programs test, as (ASCII code, scan code) pairs.
#pragma once

#include "platform/console/console.h"

namespace console::keys {

constexpr Key Extended(std::uint8_t scan) { return Key{0, scan}; }

constexpr Key Enter{13, 28};
constexpr Key Esc{27, 1};
constexpr Key Tab{9, 15};
constexpr Key Backspace{8, 14};
constexpr Key CtrlA{1, 30};
constexpr Key CtrlC{3, 46};
constexpr Key CtrlD{4, 32};

constexpr Key ShiftTab = Extended(15);
constexpr Key AltU = Extended(22);
constexpr Key F1 = Extended(59);
constexpr Key F2 = Extended(60);
constexpr Key F3 = Extended(61);
constexpr Key F10 = Extended(68);
constexpr Key Home = Extended(71);
constexpr Key Up = Extended(72);
constexpr Key PgUp = Extended(73);
constexpr Key Left = Extended(75);
constexpr Key Right = Extended(77);
constexpr Key End = Extended(79);
constexpr Key Down = Extended(80);
constexpr Key PgDn = Extended(81);
constexpr Key Ins = Extended(82);
constexpr Key Del = Extended(83);
constexpr Key CtrlEnd = Extended(117);
constexpr Key CtrlPgDn = Extended(118);
constexpr Key CtrlHome = Extended(119);
constexpr Key CtrlPgUp = Extended(132);

// A printable character (scan code 0 is enough for the programs).
constexpr Key Char(unsigned char c) { return Key{c, 0}; }

}  // namespace console::keys
