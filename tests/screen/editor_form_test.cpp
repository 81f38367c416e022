// The stored editor form against its description. When the form changes,
// change Described() below; the comparison test then prints the new table
// for screen/editor_form.cpp.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/console/headless.h"
#include "screen/video.h"
#include "tests/screen/picture.h"

namespace screen {
namespace {

// The help texts of the form, all in the panel's colour.
struct FormText {
  int row, column;
  const char* text;
};
// Rows and columns count from 1. The table feeds both Described and the landmark test, so a moved
// text needs a change here only, besides the stored image.
constexpr FormText FormTexts[] = {
      {4, 27, "Field"},
      {4, 45, "# Decimal"},
      {5, 6, "#"},
      {5, 10, "Field Name"},
      {5, 27, "Type"},
      {5, 37, "Width"},
      {5, 47, "Places"},
      {5, 62, "Esc = Cancel"},
      {7, 63, "F2 = Save"},
      {9, 59, "ctrl-A = Add Field"},
      {10, 59, "ctrl-D = Delete \""},
      {12, 59, "Tab/CR = Move Right"},
      {13, 56, "Shift-Tab = Move Left"},
      {16, 56, "# Fields:"},
      {18, 58, "Record"},
      {19, 58, "Length:"},
  };


using console::headless::AttrAt;
using console::headless::CharAt;
using console::headless::TextAt;

constexpr int Rows = 25;
constexpr int Columns = 80;

// Cells lie row after row, while callers count from 1: row 25, column 80 is index 24 * 80 + 79 =
// 1999, the last one. Nothing checks the range, so positions must stay within 25 by 80.
struct Form {
  std::array<console::Cell, Rows * Columns> cells{};
  void Set(int row, int column, std::uint8_t ch, std::uint8_t attr) {
    cells[(row - 1) * Columns + (column - 1)] = console::MakeCell(ch, attr);
  }
  // Both ends are included; a last column before the first writes nothing.
  void Span(int row, int first, int last, std::uint8_t ch, std::uint8_t attr) {
    for (int c = first; c <= last; ++c) Set(row, c, ch, attr);
  }
  console::Cell At(int row, int column) const { return cells[(row - 1) * Columns + (column - 1)]; }
};

// Attributes hold the background in the high digit and the foreground in the low one: Panel is
// black on light grey, Frame bright white on the same grey.
constexpr std::uint8_t Panel = 0x70;
constexpr std::uint8_t Frame = 0x7F;

// Paints in layers, each over the one before, so the order counts. Cell (20, 55) is first part of
// the vertical line, then of the horizontal one, and last gets its joint, 193. Drawn earlier, the
// joint would be lost under the lines.
Form Described() {
  Form f;
  for (int r = 1; r <= Rows; ++r) f.Span(r, 1, Columns, ' ', 0x07);
  for (int r = 3; r <= 22; ++r) {
    f.Span(r, 3, 78, ' ', Panel);
    f.Set(r, 3, 219, Frame);
    f.Set(r, 78, 219, Frame);
  }
  // Runs from 4 to 77 to spare the full blocks at both sides. In the PC character set 223 is the
  // upper half block and 220 the lower one.
  f.Span(3, 4, 77, 223, Frame);
  f.Span(22, 4, 77, 220, Frame);
  for (int r = 4; r <= 20; ++r) f.Set(r, 55, 179, Frame);
  // The line of row 6 meets column 55 from the left and that of row 14 from the right, hence the
  // joints 180 and 195 further down.
  f.Span(6, 4, 54, 196, Frame);
  f.Span(14, 56, 77, 196, Frame);
  f.Span(20, 4, 77, 196, Frame);
  f.Set(4, 55, 194, Frame);
  f.Set(6, 55, 180, Frame);
  f.Set(14, 55, 195, Frame);
  f.Set(20, 55, 193, Frame);
  f.Span(21, 4, 65, ' ', Panel);
  f.Span(21, 66, 77, ' ', 0x78);
  for (int r = 4; r <= 22; ++r) f.Set(r, 79, ' ', 0x08);
  f.Span(24, 1, Columns, 177, 0x02);
  f.Span(25, 1, Columns, ' ', Panel);
  for (const FormText& t : FormTexts)
    for (int i = 0; t.text[i] != '\0'; ++i)
      f.Set(t.row, t.column + i, static_cast<std::uint8_t>(t.text[i]), Panel);
  return f;
}

// Runs for three or more equal cells, never across a row end; a cell that
// reads as the run marker 26 is stored as a run of one.
std::vector<std::vector<std::uint8_t>> Encoded(const Form& f) {
  // Row 1 is 80 blanks of attribute 0x07, the cell 0x0720. It becomes the words 26, 80 and 0x0720,
  // or the bytes 1A 00 50 00 20 07: 6 bytes in place of 160.
  std::vector<std::vector<std::uint8_t>> rows;
  for (int r = 1; r <= Rows; ++r) {
    std::vector<std::uint8_t> out;
    // Words are stored low byte first, so in a plain cell the character comes before its
    // attribute.
    auto word = [&out](unsigned w) {
      out.push_back(static_cast<std::uint8_t>(w & 0xFF));
      out.push_back(static_cast<std::uint8_t>(w >> 8));
    };
    for (int c = 1; c <= Columns;) {
      int end = c;
      while (end <= Columns && f.At(r, end) == f.At(r, c)) ++end;
      const int count = end - c;
      // A run costs three words, so two equal cells are shorter when written plainly. A cell equal
      // to 26 must be a run even alone, or a reader would take it for the marker.
      if (count >= 3 || f.At(r, c) == 26) {
        word(26);
        word(count);
        word(f.At(r, c));
      } else {
        for (int k = 0; k < count; ++k) word(f.At(r, c));
      }
      c = end;
    }
    rows.push_back(out);
  }
  return rows;
}

std::string ArrayLiteral(const std::vector<std::vector<std::uint8_t>>& rows) {
  std::string text;
  // Each piece such as " 0xFF," has 6 characters, 7 with the closing zero.
  char hex[8];
  for (std::size_t r = 0; r < rows.size(); ++r) {
    text += "    // row " + std::to_string(r + 1) + "\n";
    for (std::size_t i = 0; i < rows[r].size(); ++i) {
      text += i % 16 == 0 ? "   " : "";
      std::snprintf(hex, sizeof hex, " 0x%02X,", rows[r][i]);
      text += hex;
      // Ends the text line after 16 bytes or at the end of the row, but only once when both fall
      // together.
      if (i % 16 == 15 || i + 1 == rows[r].size()) text += "\n";
    }
  }
  return text;
}

TEST(EditorForm, StoredImageIsTheDescribedForm) {
  const auto rows = Encoded(Described());
  std::vector<std::uint8_t> expected;
  for (const auto& row : rows) expected.insert(expected.end(), row.begin(), row.end());
  const auto stored = EditorScreenImage();
  // Compared as a plain truth value, so a mismatch prints the table ready to paste and not two
  // long lists of numbers.
  EXPECT_TRUE(std::vector<std::uint8_t>(stored.begin(), stored.end()) == expected)
      << "the table for screen/editor_form.cpp (" << expected.size() << " bytes):\n"
      << ArrayLiteral(rows);
}

// Walks the stored bytes with a decoder of its own, independent of Encoded, and so checks the
// format even if the encoder and the image shared a mistake.
TEST(EditorForm, SizeAndRunCounts) {
  const auto image = EditorScreenImage();
  ASSERT_EQ(image.size(), 904u);
  auto word = [&image](std::size_t at) { return image[at] | (image[at + 1] << 8); };
  std::size_t at = 0;
  int runs = 0;
  for (int r = 1; r <= Rows; ++r) {
    int cells = 0;
    while (cells < Columns) {
      ASSERT_LT(at + 1, image.size()) << "row " << r;
      if (word(at) == 26) {
        const int count = word(at + 2);
        // The form has no cell that reads as 26, so the run of one allowed by the encoding does
        // not occur.
        EXPECT_GE(count, 3) << "row " << r;
        EXPECT_LE(count, 80) << "row " << r;
        cells += count;
        at += 6;
        ++runs;
      } else {
        ++cells;
        at += 2;
      }
    }
    // The inner loop stops at 80 cells or more: with 78 cells done, a run of 5 would give 83 and
    // fail here.
    EXPECT_EQ(cells, Columns) << "a run crosses the end of row " << r;
  }
  EXPECT_EQ(at, image.size());
  EXPECT_GT(runs, 0);
}

TEST(EditorForm, ShowEditorScreenGivesEveryCell) {
  console::headless::Reset();
  // Fills the screen with a character and colour the form does not use, so a cell that
  // ShowEditorScreen leaves out is noticed.
  testing::FillScreen('x', 0x4E);
  ShowEditorScreen(0);
  const Form f = Described();
  for (int r = 1; r <= Rows; ++r)
    for (int c = 1; c <= Columns; ++c)
      ASSERT_EQ(console::MakeCell(CharAt(r, c), AttrAt(r, c)), f.At(r, c))
          << "row " << r << " column " << c;
}

TEST(EditorForm, Landmarks) {
  console::headless::Reset();
  ShowEditorScreen(0);
  // Written out by hand instead of taken from Described, so a wrong description cannot confirm
  // itself. Many sit on either side of a border: columns 65 and 66 of row 21 change from 0x70 to
  // 0x78, and the quote at (10, 75) ends a text of 17 characters that starts at column 59.
  const struct {
    int row, column;
    std::uint8_t ch, attr;
  } cells[] = {
      {1, 1, ' ', 0x07},   {2, 80, ' ', 0x07},  {23, 40, ' ', 0x07}, {3, 3, 219, 0x7F},
      {3, 4, 223, 0x7F},   {3, 77, 223, 0x7F},  {3, 78, 219, 0x7F},  {22, 3, 219, 0x7F},
      {22, 4, 220, 0x7F},  {22, 77, 220, 0x7F}, {22, 78, 219, 0x7F}, {12, 3, 219, 0x7F},
      {12, 78, 219, 0x7F}, {4, 55, 194, 0x7F},  {5, 55, 179, 0x7F},  {6, 55, 180, 0x7F},
      {13, 55, 179, 0x7F}, {14, 55, 195, 0x7F}, {19, 55, 179, 0x7F}, {20, 55, 193, 0x7F},
      {21, 55, ' ', 0x70}, {6, 4, 196, 0x7F},   {6, 54, 196, 0x7F},  {6, 56, ' ', 0x70},
      {14, 56, 196, 0x7F}, {14, 77, 196, 0x7F}, {14, 54, ' ', 0x70}, {20, 4, 196, 0x7F},
      {20, 77, 196, 0x7F}, {21, 4, ' ', 0x70},  {21, 65, ' ', 0x70}, {21, 66, ' ', 0x78},
      {21, 77, ' ', 0x78}, {3, 79, ' ', 0x07},  {4, 79, ' ', 0x08},  {22, 79, ' ', 0x08},
      {4, 80, ' ', 0x07},  {10, 1, ' ', 0x07},  {10, 2, ' ', 0x07},  {24, 1, 177, 0x02},
      {24, 80, 177, 0x02}, {25, 1, ' ', 0x70},  {25, 80, ' ', 0x70}, {7, 4, ' ', 0x70},
      {19, 52, ' ', 0x70}, {10, 75, '"', 0x70}, {10, 76, ' ', 0x70},
  };
  for (const auto& c : cells) {
    EXPECT_EQ(CharAt(c.row, c.column), c.ch) << "row " << c.row << " column " << c.column;
    EXPECT_EQ(AttrAt(c.row, c.column), c.attr) << "row " << c.row << " column " << c.column;
  }
  for (const FormText& t : FormTexts) {
    const std::string text = t.text;
    EXPECT_EQ(TextAt(t.row, t.column, static_cast<int>(text.size())), text) << text;
    for (int i = 0; i < static_cast<int>(text.size()); ++i)
      EXPECT_EQ(AttrAt(t.row, t.column + i), 0x70) << text;
  }
}

TEST(EditorForm, Mode2MakesEveryCellBlackOnLightGrey) {
  console::headless::Reset();
  ShowEditorScreen(0);
  // A copy, because the next call draws over the same buffer.
  std::vector<console::Cell> plain(console::Buffer(), console::Buffer() + Rows * Columns);
  ShowEditorScreen(2);
  for (int i = 0; i < Rows * Columns; ++i) {
    const int r = i / Columns + 1, c = i % Columns + 1;
    const int attr = plain[i] >> 8;
    ASSERT_EQ(CharAt(r, c), plain[i] & 0xFF);
    // Bits 0x80 and 0x08, blinking and intensity, survive while the colours become black on light
    // grey: 0x7F turns into 0x78, 0x02 into 0x70, and 0x08 into 0x78.
    ASSERT_EQ(AttrAt(r, c), (attr & 0x88) | 0x70) << "row " << r << " column " << c;
  }
  EXPECT_EQ(AttrAt(3, 3), 0x78);  // the frame keeps its intensity
  EXPECT_EQ(AttrAt(24, 1), 0x70);
}

}  // namespace
}  // namespace screen
