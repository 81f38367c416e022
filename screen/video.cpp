/*
 * Draws text, boxes and stored images straight into the console's cells, each holding a character
 * in the low byte and its colours in the high byte. WriteAt works on linear indexes, so long text
 * runs on into the next row, while DrawBox and ShowImage test row and column and drop what is off
 * the screen. DrawBox takes its characters from FrameOf and sends every cell through BoxWriter,
 * which decides whether to draw or only recolour. ShowImage unpacks a stream of words and maps the
 * colours with ModeAttribute.
 */
#include "screen/video.h"

#include <algorithm>
#include <cstdint>

#include "platform/console/console.h"
#include "screen/cells.h"

namespace screen {
namespace {

using detail::CellIndex;
using detail::OnScreen;

struct Frame {
  std::uint8_t top, bottom, left, right;
  std::uint8_t top_left, top_right, bottom_left, bottom_right;
  // These two enclose the title in the top border.
  std::uint8_t open, close;
};

Frame FrameOf(int style) {
  switch (style) {
    case 1:
      return {196, 196, 179, 179, 218, 191, 192, 217, 180, 195};
    case 2:
      return {205, 205, 186, 186, 201, 187, 200, 188, 185, 204};
    case 3:
      return {205, 205, 179, 179, 213, 184, 212, 190, 181, 198};
    case 4:
      return {196, 196, 186, 186, 214, 183, 211, 189, 180, 195};
    case 5:
      return {220, 223, 221, 222, 220, 220, 223, 223, ' ', ' '};
    case 6:
      return {223, 220, 219, 219, 219, 220, 223, 219, ' ', ' '};
    // Any other style is itself the character, taken from its low byte: 42 draws the frame in '*'.
    // 255 and -255 also come here, but BoxWriter ignores the character for them.
    default: {
      auto ch = static_cast<std::uint8_t>(style & 0xFF);
      return {ch, ch, ch, ch, ch, ch, ch, ch, ' ', ' '};
    }
  }
}

constexpr int AttributesOnly = 255;
constexpr int ReversedAttributes = -255;

// The one cell writer of DrawBox; cells off the screen are dropped.
class BoxWriter {
 public:
  BoxWriter(int style) : style_(style), cells_(console::Buffer()) {}

  // The style decides what a cell takes: AttributesOnly keeps the character and sets the colour,
  // ReversedAttributes keeps the character and derives new colours from the cell's own, ignoring
  // colour, and other styles write both.
  void Put(long long row, long long column, std::uint8_t ch, int colour) const {
    if (!OnScreen(row, column)) return;
    console::Cell& cell = cells_[CellIndex(row, column)];
    auto old_ch = static_cast<std::uint8_t>(cell & 0xFF);
    auto old_attr = static_cast<std::uint8_t>(cell >> 8);
    if (style_ == AttributesOnly) {
      if (colour != KeepColours)
        cell = console::MakeCell(old_ch, static_cast<std::uint8_t>(colour));
    } else if (style_ == ReversedAttributes) {
      cell = console::MakeCell(old_ch, static_cast<std::uint8_t>(ReverseColours(old_attr)));
    } else {
      cell = console::MakeCell(
          ch, colour == KeepColours ? old_attr : static_cast<std::uint8_t>(colour));
    }
  }

  // ch in colour on columns first..last of row, only the part on the screen.
  void Span(long long row, long long first, long long last, std::uint8_t ch, int colour) const {
    if (row < 1 || row > console::Rows) return;
    for (long long c = std::max(first, 1LL); c <= std::min(last, 1LL * console::Columns); ++c)
      Put(row, c, ch, colour);
  }

 private:
  int style_;
  console::Cell* cells_;
};

// Modes 1 to 4 keep the bits 0x88 and replace the rest with 0x07 or 0x70: 0x1E becomes 0x0F in
// mode 1 and 0x78 in mode 2. Modes 3 and 4 choose between the two by the low three bits.
std::uint8_t ModeAttribute(std::uint8_t a, int mode) {
  auto light = static_cast<std::uint8_t>((a & 0x88) | 0x07);
  auto dark = static_cast<std::uint8_t>((a & 0x88) | 0x70);
  switch (mode) {
    case 1:
      return light;
    case 2:
      return dark;
    case 3:
      return (a & 7) == 0 ? dark : light;
    case 4:
      return (a & 7) == 7 ? light : dark;
    default:
      return a;
  }
}

}  // namespace

void WriteAt(std::string_view text, int row, int column, int colour) {
  colour &= 0xFF;
  const long long start = CellIndex(row, column);
  const long long size = static_cast<long long>(text.size());
  // Only the part of the text that lands inside the buffer is written.
  const long long first = std::max(0LL, -start);
  // With start three cells before the end of the buffer, only three characters are written; a
  // start beyond the end makes last negative and nothing is written.
  const long long last = std::min(size, console::Rows * console::Columns - start);
  if (first >= last) return;
  console::Cell* cells = console::Buffer();
  for (long long i = first; i < last; ++i)
    detail::PutCell(cells, start + i, static_cast<std::uint8_t>(text[i]), colour);
}

void DrawBox(std::string_view title, int fill, int top, int left, int bottom, int right, int style,
             int colour, int colour2, int title_colour, int page) {
  colour &= 0xFF;
  // 0 stands for "same as colour", so a second or title colour of 0 cannot be asked for.
  colour2 = (colour2 & 0xFF) != 0 ? colour2 & 0xFF : colour;
  title_colour = (title_colour & 0xFF) != 0 ? title_colour & 0xFF : colour;
  fill &= 0xFF;
  if (page != -1 && page != 0) return;  // the screen is the only page

  // Widened so that the sums below cannot overflow for extreme int coordinates.
  const long long t = top, l = left, b = bottom, r = right;
  const long long inner_height = b - t - 1;
  const long long inner_width = r - l - 1;
  if (inner_height < -1 || inner_width < -1) return;

  const Frame f = FrameOf(style);
  const BoxWriter box(style);

  box.Put(t, l, f.top_left, colour);
  // -1 means left equals right. Drawing the right side too would then overwrite the left corner,
  // or reverse the same cell twice.
  if (inner_width >= 0) {
    box.Span(t, l + 1, r - 1, f.top, colour);
    box.Put(t, r, f.top_right, colour2);
  }
  for (long long row = std::max(t + 1, 1LL); row <= std::min(b - 1, 1LL * console::Rows); ++row) {
    box.Put(row, l, f.left, colour);
    if (inner_width < 0) continue;
    // For the two attribute styles a nonzero fill only says that the inside is recoloured too; its
    // character is not used.
    if (fill != 0) box.Span(row, l + 1, r - 1, static_cast<std::uint8_t>(fill), colour2);
    box.Put(row, r, f.right, colour2);
  }
  if (inner_height >= 0) {
    box.Put(b, l, f.bottom_left, colour);
    if (inner_width >= 0) {
      box.Span(b, l + 1, r - 1, f.bottom, colour2);
      box.Put(b, r, f.bottom_right, colour2);
    }
  }

  if (inner_width > 0 && style != AttributesOnly && !title.empty()) {
    const long long length = static_cast<long long>(title.size());
    // With left 10, right 31 and a title of 4 characters, c is 10 + 10 - 2 = 18: the opening mark
    // stands at 18, the title at 19 to 22 and the closing mark at 23. A title too long to centre
    // starts at the left corner.
    long long c = l + std::max(0LL, inner_width / 2 - length / 2);
    box.Put(t, c++, f.open, colour);
    // The title is not shortened; only the part on the screen is written.
    const long long shown = std::clamp(console::Columns - c + 1, 0LL, length);
    for (long long i = 0; i < shown; ++i, ++c)
      box.Put(t, c, static_cast<std::uint8_t>(title[i]), title_colour);
    // Steps over the part cut off, so the closing mark goes where the full title ends, and Put
    // drops it if that is off the screen.
    c += length - shown;
    box.Put(t, c, f.close, colour);
  }
}

void ShowImage(int top, int left, int bottom, int right, std::span<const std::uint8_t> image,
               int mode) {
  const long long rows = 1LL * bottom - top + 1;
  const long long columns = 1LL * right - left + 1;
  if (rows < 1 || columns < 1) return;

  std::size_t at = 0;
  auto next_word = [&](std::uint16_t& word) {
    if (image.size() - at < 2) return false;
    word = static_cast<std::uint16_t>(image[at] | (image[at + 1] << 8));
    at += 2;
    return true;
  };

  console::Cell* cells = console::Buffer();
  // The display ends early, leaving the rest as it was, on a bad run count or
  // when the image has no more words.
  for (long long r = 0; r < rows; ++r) {
    const long long row = top + r;
    long long done = 0;
    while (done < columns) {
      std::uint16_t cell = 0;
      if (!next_word(cell)) return;
      long long count = 1;
      // The whole word must be 26, so character 26 with a nonzero attribute is an ordinary cell.
      // The words 26, 5, 0x0741 show 'A' five times with attribute 0x07.
      if (cell == 26) {
        std::uint16_t n = 0;
        if (!next_word(n) || n < 1 || n > 80 || !next_word(cell)) return;
        // A run is cut at the end of the rectangle's row.
        count = std::min<long long>(n, columns - done);
      }
      const std::uint8_t ch = cell & 0xFF;
      const std::uint8_t attr = ModeAttribute(static_cast<std::uint8_t>(cell >> 8), mode);
      for (long long k = 0; k < count; ++k) {
        const long long column = left + done + k;
        // Cells off the screen still use up their words, which keeps the image in step with the
        // rectangle.
        if (OnScreen(row, column)) cells[CellIndex(row, column)] = console::MakeCell(ch, attr);
      }
      done += count;
    }
  }
}

// A mode outside 1 to 4 shows the image in its own colours.
void ShowEditorScreen(int mode) { ShowImage(1, 1, 25, 80, EditorScreenImage(), mode); }

// Swaps the two three-bit colours, keeps 0x80, and sets 0x08 if either 0x80 or 0x08 was set: 0x1E
// becomes 0x69. Reversing twice need not restore the value: 0x87 gives 0xF8, then 0x8F.
int ReverseColours(int attribute) {
  const int a = attribute & 0xFF;
  return ((a & 7) << 4) | ((a >> 4) & 7) | ((a & 0x88) != 0 ? 8 : 0) | (a & 0x80);
}

}  // namespace screen
