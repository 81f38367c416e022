// Cell access shared by the screen layer's sources; not part of its interface.
#pragma once

#include <cstdint>

#include "platform/console/console.h"

namespace screen::detail {

// The linear cell index of (row, column): a column past 80 continues on the
// next row, as the text buffer lies row after row.
constexpr long long CellIndex(long long row, long long column) {
  return (row - 1) * console::Columns + (column - 1);
}

constexpr bool InBuffer(long long index) {
  return index >= 0 && index < console::Rows * console::Columns;
}

constexpr bool OnScreen(long long row, long long column) {
  return row >= 1 && row <= console::Rows && column >= 1 && column <= console::Columns;
}

// Stores ch with attribute colour into cells[index]; colour 255 keeps the
// cell's attribute. An index outside the buffer writes nothing.
inline void PutCell(console::Cell* cells, long long index, std::uint8_t ch, int colour) {
  if (!InBuffer(index)) return;
  std::uint8_t attr = colour == 255 ? static_cast<std::uint8_t>(cells[index] >> 8)
                                    : static_cast<std::uint8_t>(colour);
  cells[index] = console::MakeCell(ch, attr);
}

}  // namespace screen::detail
