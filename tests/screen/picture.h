// Readable pictures of screen regions for the screen tests: box and block
// characters become their Unicode glyphs, attributes a hex digit per cell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console/headless.h"

namespace screen::testing {

inline std::string Glyph(std::uint8_t ch) {
  switch (ch) {
    case 177:
      return "▒";
    case 179:
      return "│";
    case 180:
      return "┤";
    case 181:
      return "╡";
    case 183:
      return "╖";
    case 184:
      return "╕";
    case 185:
      return "╣";
    case 186:
      return "║";
    case 187:
      return "╗";
    case 188:
      return "╝";
    case 189:
      return "╜";
    case 190:
      return "╛";
    case 191:
      return "┐";
    case 192:
      return "└";
    case 193:
      return "┴";
    case 194:
      return "┬";
    case 195:
      return "├";
    case 196:
      return "─";
    case 198:
      return "╞";
    case 200:
      return "╚";
    case 201:
      return "╔";
    case 204:
      return "╠";
    case 205:
      return "═";
    case 211:
      return "╙";
    case 212:
      return "╘";
    case 213:
      return "╒";
    case 214:
      return "╓";
    case 217:
      return "┘";
    case 218:
      return "┌";
    case 219:
      return "█";
    case 220:
      return "▄";
    case 221:
      return "▌";
    case 222:
      return "▐";
    case 223:
      return "▀";
    default:
      return ch >= 32 && ch < 127 ? std::string(1, static_cast<char>(ch)) : "¤";
  }
}

// The characters of rows top..bottom, columns left..right.
inline std::vector<std::string> Picture(int top, int left, int bottom, int right) {
  std::vector<std::string> rows;
  for (int r = top; r <= bottom; ++r) {
    std::string row;
    for (int c = left; c <= right; ++c) row += Glyph(console::headless::CharAt(r, c));
    rows.push_back(row);
  }
  return rows;
}

// The attributes of the same region, one hex digit per cell ('?' above 0x0F).
inline std::vector<std::string> Attributes(int top, int left, int bottom, int right) {
  std::vector<std::string> rows;
  for (int r = top; r <= bottom; ++r) {
    std::string row;
    for (int c = left; c <= right; ++c) {
      const int a = console::headless::AttrAt(r, c);
      row += a < 16 ? "0123456789ABCDEF"[a] : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

// Every cell becomes ch in attribute attr.
inline void FillScreen(std::uint8_t ch, std::uint8_t attr) {
  console::Cell* cells = console::Buffer();
  for (int i = 0; i < console::Rows * console::Columns; ++i) cells[i] = console::MakeCell(ch, attr);
}

}  // namespace screen::testing
