/*
 * Checks the routines that write text, boxes and packed images straight into the console's cell
 * buffer. Every VideoTest starts from a screen of dots in attribute 7, draws, and compares small
 * regions as strings: Picture for the characters and Attributes for the colours, where '?' stands
 * for a value above 0x0F. Tables that draw several times call SetUp again before a row where
 * leftovers would matter. Much of the attention goes to the edges, where text wraps into the next
 * row but boxes and images are clipped.
 */
#include "screen/video.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console/headless.h"
#include "tests/screen/picture.h"

namespace screen {
namespace {

using console::headless::AttrAt;
using console::headless::CharAt;
using testing::Attributes;
using testing::FillScreen;
using testing::Picture;

// The dot and attribute 7 are the untouched state that the expected pictures are written against;
// changing either means changing the tables too.
class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console::headless::Reset();
    FillScreen('.', 0x07);
  }
};

TEST_F(VideoTest, WriteAtWrapsIntoTheNextRow) {
  // Columns 78 to 80 take A, B and C, and the remaining two characters go on at column 1 of row 2.
  WriteAt("ABCDE", 1, 78, 0x1E);
  EXPECT_EQ(Picture(1, 76, 1, 80), std::vector<std::string>{"..ABC"});
  EXPECT_EQ(Picture(2, 1, 2, 4), std::vector<std::string>{"DE.."});
  EXPECT_EQ(Attributes(1, 77, 1, 80), std::vector<std::string>{"7???"});
  EXPECT_EQ(AttrAt(2, 2), 0x1E);
  EXPECT_EQ(AttrAt(2, 3), 0x07);
}

TEST_F(VideoTest, WriteAtColour255KeepsAttributes) {
  WriteAt("abc", 3, 10, 0x1E);
  // Overlaps the first text on purpose. Columns 11 and 12 already have 0x1E and keep it, while 13
  // and 14 keep the background's 7, so only the characters change.
  WriteAt("XYZW", 3, 11, KeepColours);
  EXPECT_EQ(Picture(3, 10, 3, 15), std::vector<std::string>{"aXYZW."});
  EXPECT_EQ(Attributes(3, 10, 3, 15), std::vector<std::string>{"???777"});
  EXPECT_EQ(AttrAt(3, 12), 0x1E);
  // Only the low byte of the colour counts: 0x1FF is 255.
  WriteAt("Q", 3, 10, 0x1FF);
  EXPECT_EQ(CharAt(3, 10), 'Q');
  EXPECT_EQ(AttrAt(3, 10), 0x1E);
}

TEST_F(VideoTest, WriteAtClipsAtTheBufferEnds) {
  int row = 0, column = 0;
  // Parks the cursor at a known place, so the end of the test can show that WriteAt does not move
  // it.
  console::SetCursor(5, 6);
  WriteAt("ABCD", 25, 79, 0x02);
  EXPECT_EQ(Picture(25, 78, 25, 80), std::vector<std::string>{".AB"});
  WriteAt(std::string(5000, 'Z'), 25, 80, 0x02);
  EXPECT_EQ(CharAt(25, 80), 'Z');
  // A start before the buffer writes only the characters that land in it.
  WriteAt("XYZ", 0, 79, 0x03);
  EXPECT_EQ(Picture(1, 1, 1, 2), std::vector<std::string>{"Z."});
  WriteAt("", 1, 1, 0x04);
  EXPECT_EQ(CharAt(1, 1), 'Z');
  console::GetCursor(row, column);
  EXPECT_EQ(row, 5);
  EXPECT_EQ(column, 6);
}

// One DrawBox call and the region it must leave behind. In the arguments, fill 0 skips the
// interior, and 0 for colour2 or title_colour falls back to colour.
struct BoxCase {
  const char* name;
  std::string title;
  int fill, top, left, bottom, right, style, colour, colour2, title_colour, page;
  // Rows 2-6, columns 1-14 afterwards, from the left; the test pads with the
  // untouched '.' in attribute 7.
  std::vector<std::string> picture;
  std::vector<std::string> attributes;  // empty: not checked
};

// Pads each row to 14 cells with pad and the list to 5 rows.
std::vector<std::string> Padded(std::vector<std::string> rows, char pad) {
  // Rows that a case leaves out become empty strings and are then filled completely with the pad,
  // so an empty picture means an untouched region.
  rows.resize(5);
  for (std::string& row : rows) {
    int cells = 0;
    // Counts characters, not bytes, by skipping UTF-8 continuation bytes. "..┌┐" has 8 bytes but 4
    // cells and gets 10 pads. A row must not exceed 14 cells, or the negative count would turn
    // into a huge size in append.
    for (unsigned char b : row) cells += (b & 0xC0) != 0x80;
    row.append(14 - cells, pad);
  }
  return rows;
}

TEST_F(VideoTest, DrawBoxCases) {
  // The first case shows the layout. The title and its two brackets take 6 of 12 columns, so they
  // start in column 4. The top row up to its right corner and the whole left column are in colour,
  // the title's letters in title_colour, and the interior, right side and bottom in colour2. When
  // the space does not divide evenly, the extra cell goes to the left: "T" in a box of 6 has two
  // cells before its bracket and one after.
  const BoxCase cases[] = {
      {"style 1 with a centred title",
       "ABCD",
       ' ',
       2,
       1,
       5,
       12,
       1,
       1,
       2,
       3,
       -1,
       {"┌──┤ABCD├──┐", "│          │", "│          │", "└──────────┘"},
       {"111133331112", "122222222222", "122222222222", "122222222222"}},
      {"style 2",
       "",
       ' ',
       2,
       1,
       4,
       4,
       2,
       1,
       0,
       0,
       -1,
       {"╔══╗", "║  ║", "╚══╝"},
       {"1111", "1111", "1111"}},
      {"style 3 title brackets",
       "T",
       ' ',
       2,
       1,
       4,
       6,
       3,
       1,
       0,
       0,
       -1,
       {"╒═╡T╞╕", "│    │", "╘════╛"},
       {}},
      {"style 4", "", ' ', 2, 1, 4, 4, 4, 1, 0, 0, -1, {"╓──╖", "║  ║", "╙──╜"}, {}},
      {"style 5 blank brackets",
       "T",
       ' ',
       2,
       1,
       4,
       6,
       5,
       1,
       0,
       0,
       -1,
       {"▄▄ T ▄", "▌    ▐", "▀▀▀▀▀▀"},
       {}},
      {"style 6", "", ' ', 2, 1, 4, 4, 6, 1, 0, 0, -1, {"█▀▀▄", "█  █", "▀▄▄█"}, {}},
      {"any other style: its low byte everywhere",
       "T",
       ' ',
       2,
       1,
       4,
       5,
       0x100 + '*',
       1,
       0,
       0,
       -1,
       {"* T *", "*   *", "*****"},
       {}},
      {"fill 0 leaves the interior",
       "",
       0,
       2,
       1,
       4,
       5,
       1,
       1,
       2,
       0,
       -1,
       {"┌───┐", "│...│", "└───┘"},
       {"11112", "17772", "12222"}},
      {"fill character in colour2",
       "",
       '#',
       2,
       1,
       4,
       5,
       1,
       1,
       2,
       0,
       -1,
       {"┌───┐", "│###│", "└───┘"},
       {"11112", "12222", "12222"}},
      {"colour2 0 and title colour 0 mean colour",
       "AB",
       ' ',
       2,
       1,
       3,
       8,
       1,
       1,
       0,
       0,
       -1,
       {"┌─┤AB├─┐", "└──────┘"},
       {"11111111", "11111111"}},
      {"top = bottom: the top row and the title",
       "AB",
       ' ',
       2,
       1,
       2,
       8,
       1,
       1,
       2,
       3,
       -1,
       {"┌─┤AB├─┐"},
       {"11133112"}},
      {"bottom = top + 1: no sides", "", ' ', 2, 1, 3, 6, 1, 1, 0, 0, -1, {"┌────┐", "└────┘"}, {}},
      {"right = left + 1: no horizontals, no title",
       "AB",
       ' ',
       2,
       3,
       5,
       4,
       1,
       1,
       0,
       0,
       -1,
       {"..┌┐", "..││", "..││", "..└┘"},
       {}},
      {"right = left: the left column only",
       "AB",
       ' ',
       2,
       3,
       4,
       3,
       1,
       1,
       0,
       0,
       -1,
       {"..┌", "..│", "..└"},
       {}},
      {"top = bottom and right = left: one corner",
       "",
       ' ',
       3,
       2,
       3,
       2,
       1,
       1,
       0,
       0,
       -1,
       {"", ".┌"},
       {}},
      {"bottom < top draws nothing", "AB", ' ', 4, 1, 3, 8, 1, 1, 0, 0, -1, {}, {}},
      {"right < left draws nothing", "AB", ' ', 2, 5, 4, 4, 1, 1, 0, 0, -1, {}, {}},
      {"a title wider than the interior covers the corners",
       "ABCDEFG",
       ' ',
       2,
       1,
       3,
       6,
       1,
       1,
       0,
       0,
       -1,
       {"┤ABCDEFG├", "└────┘"},
       {}},
      {"colour 255 writes characters only",
       "AB",
       ' ',
       2,
       1,
       3,
       8,
       1,
       255,
       0,
       0,
       -1,
       {"┌─┤AB├─┐", "└──────┘"},
       {"7"}},
      {"style 255 writes attributes only, no title",
       "AB",
       ' ',
       2,
       1,
       4,
       6,
       255,
       1,
       2,
       3,
       -1,
       {},
       {"111112", "122222", "122222"}},
      {"page 0 is the screen", "", ' ', 2, 1, 3, 3, 1, 1, 0, 0, 0, {"┌─┐", "└─┘"}, {}},
      {"page 1 does not exist", "AB", ' ', 2, 1, 4, 6, 1, 1, 2, 3, 1, {}, {}},
  };
  for (const BoxCase& c : cases) {
    // GoogleTest calls SetUp once per test, not per row, so the screen is cleared here by hand.
    SetUp();
    DrawBox(c.title, c.fill, c.top, c.left, c.bottom, c.right, c.style, c.colour, c.colour2,
            c.title_colour, c.page);
    EXPECT_EQ(Picture(2, 1, 6, 14), Padded(c.picture, '.')) << c.name;
    if (!c.attributes.empty()) {
      EXPECT_EQ(Attributes(2, 1, 6, 14), Padded(c.attributes, '7')) << c.name;
    }
    // The boxes of the table start in row 2 or below, so the row above must still be all dots.
    EXPECT_EQ(Picture(1, 1, 1, 14)[0], std::string(14, '.')) << c.name;
  }
}

// Style -255 keeps the characters and swaps the colours that each frame cell already has. The
// colour argument 0x4F must therefore show up nowhere: 0x17 becomes 0x71, and 0x87 in the bottom
// row becomes 0xF8.
TEST_F(VideoTest, DrawBoxStyleMinus255ReversesEachFrameCell) {
  WriteAt("ABCDE", 2, 1, 0x17);
  WriteAt("FGHIJ", 3, 1, 0x17);
  WriteAt("KLMNO", 4, 1, 0x87);
  DrawBox("", 0, 2, 1, 4, 5, -255, 0x4F, 0, 0, -1);
  EXPECT_EQ(Picture(2, 1, 4, 5), (std::vector<std::string>{"ABCDE", "FGHIJ", "KLMNO"}));
  EXPECT_EQ(AttrAt(2, 1), 0x71);
  EXPECT_EQ(AttrAt(2, 5), 0x71);
  EXPECT_EQ(AttrAt(3, 1), 0x71);
  EXPECT_EQ(AttrAt(3, 3), 0x17);  // fill 0: the interior is not touched
  EXPECT_EQ(AttrAt(4, 3), 0xF8);
  EXPECT_EQ(AttrAt(2, 6), 0x07);
}

TEST_F(VideoTest, DrawBoxOffTheScreenWritesOnlyVisibleCells) {
  int row = 0, column = 0;
  console::SetCursor(7, 8);
  // Only rows 23 to 25 and columns 77 to 80 are visible. The centred title would begin beyond
  // column 80, so the top row shows nothing but frame.
  DrawBox("TITLE", '#', 23, 77, 30, 90, 1, 0x1E, 0, 0, -1);
  EXPECT_EQ(Picture(23, 76, 25, 80), (std::vector<std::string>{".┌───", ".│###", ".│###"}));
  // Here the top left part is cut off. What remains is the end of the interior in row 1 and the
  // bottom right corner in row 2, column 3.
  DrawBox("", '#', -5, -5, 2, 3, 2, 0x1E, 0, 0, -1);
  EXPECT_EQ(Picture(1, 1, 3, 4), (std::vector<std::string>{"##║.", "══╝.", "...."}));
  // A long title stops at the right edge instead of running into the next row.
  DrawBox(std::string(300, 'T'), ' ', 10, 70, 12, 75, 1, 0x1E, 0, 0, -1);
  EXPECT_EQ(Picture(10, 69, 11, 80), (std::vector<std::string>{".┤TTTTTTTTTT", ".│    │....."}));
  EXPECT_EQ(CharAt(11, 1), '.');
  // Corners this far out have to be cut to the screen before cell positions are computed, since 80
  // times such a row does not fit a 32-bit int.
  DrawBox("", ' ', 1, 1, 2000000000, 2000000000, 1, 0x1E, 0, 0, -1);
  EXPECT_EQ(CharAt(25, 80), ' ');
  console::GetCursor(row, column);
  EXPECT_EQ(row, 7);
  EXPECT_EQ(column, 8);
}

// Little-endian words into a byte image.
std::vector<std::uint8_t> Image(std::initializer_list<std::uint16_t> words) {
  std::vector<std::uint8_t> bytes;
  for (std::uint16_t w : words) {
    bytes.push_back(static_cast<std::uint8_t>(w & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(w >> 8));
  }
  return bytes;
}

// One screen cell as an image word, with the character in the low byte and the attribute in the
// high byte. The cast to an unsigned byte keeps a negative char from spilling ones into the
// attribute.
constexpr std::uint16_t Cell(char ch, std::uint8_t attr) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(ch) | (attr << 8));
}

// A word of 26 starts a run: the next word is the count and the one after it the cell to repeat.
// The region is 5 wide, so A, three Bs and C fill row 3, and the run of five Ds fills row 4.
TEST_F(VideoTest, ShowImageDecodesRunsRowByRow) {
  const auto image =
      Image({Cell('A', 0x1E), 26, 3, Cell('B', 0x02), Cell('C', 0x03), 26, 5, Cell('D', 0x04)});
  ShowImage(3, 5, 4, 9, image, 0);
  EXPECT_EQ(Picture(2, 4, 5, 10),
            (std::vector<std::string>{".......", ".ABBBC.", ".DDDDD.", "......."}));
  EXPECT_EQ(Attributes(3, 5, 4, 9), (std::vector<std::string>{"?2223", "44444"}));
}

TEST_F(VideoTest, ShowImageStopsOnABadRunOrTheImageEnd) {
  // A count of 0 or 81 ends the drawing and leaves the rest of the region as it was, while 1 and
  // 80 are accepted. An incomplete run or a lone last byte draws nothing. A run never carries into
  // the next row: of 80 Rs five are drawn, the other 75 are dropped, and S starts row 2.
  const struct {
    const char* name;
    std::vector<std::uint8_t> image;
    std::string row;
  } cases[] = {
      {"count 0", Image({Cell('A', 7), 26, 0, Cell('B', 7), Cell('C', 7)}), "A....."},
      {"count 81", Image({Cell('A', 7), 26, 81, Cell('B', 7), Cell('C', 7)}), "A....."},
      {"count 1", Image({Cell('A', 7), 26, 1, Cell('B', 7), Cell('C', 7)}), "ABC..."},
      {"image ends", Image({Cell('A', 7), Cell('B', 7)}), "AB...."},
      {"image ends inside a run", Image({Cell('A', 7), 26, 3}), "A....."},
      {"odd last byte", {'A', 7, 'B'}, "A....."},
      {"a run is cut at the row end", Image({26, 80, Cell('R', 7), Cell('S', 7)}), "RRRRR."},
  };
  for (const auto& c : cases) {
    SetUp();
    ShowImage(1, 1, 2, 5, c.image, 0);
    EXPECT_EQ(Picture(1, 1, 1, 6)[0], c.row) << c.name;
    // Compared as a std::string because == on two char pointers would compare addresses. Only this
    // case has data left for the second row.
    if (std::string(c.name) == "a run is cut at the row end") {
      EXPECT_EQ(Picture(2, 1, 2, 6)[0], "S.....") << c.name;
    } else {
      EXPECT_EQ(Picture(2, 1, 2, 6)[0], "......") << c.name;
    }
  }
  SetUp();
  testing::FillScreen('W', 0x07);
  // The region hangs over the right and bottom edges. Each run still uses up the full 5 columns,
  // although only 3 are visible, so the rows stay aligned; the Zs belong to row 26 and vanish.
  ShowImage(24, 78, 26, 82, Image({26, 5, Cell('X', 7), 26, 5, Cell('Y', 7), 26, 5, Cell('Z', 7)}),
            0);
  EXPECT_EQ(Picture(24, 77, 25, 80), (std::vector<std::string>{"WXXX", "WYYY"}));
  // Cells cut off at column 80 must not reappear at the start of the next row.
  EXPECT_EQ(Picture(25, 1, 25, 3)[0], "WWW");
}

TEST_F(VideoTest, ShowImageColourModes) {
  // Modes 0, 5 and -1 leave the attribute alone. Modes 3 and 4 depend on the attribute they meet:
  // mode 3 turns 0x7F into 0x0F but keeps 0x70, and mode 4 turns 0x1E into 0x78 but keeps 0x8F.
  const struct {
    std::uint8_t attr;
    int mode;
    std::uint8_t expected;
  } cases[] = {
      {0x7F, 0, 0x7F}, {0x7F, 1, 0x0F}, {0x7F, 2, 0x78}, {0x70, 3, 0x70},
      {0x7F, 3, 0x0F}, {0x87, 3, 0x87}, {0x80, 3, 0xF0}, {0x17, 4, 0x07},
      {0x1E, 4, 0x78}, {0x8F, 4, 0x8F}, {0x4F, 5, 0x4F}, {0x4F, -1, 0x4F},
  };
  for (const auto& c : cases) {
    ShowImage(1, 1, 1, 1, Image({Cell('x', c.attr)}), c.mode);
    EXPECT_EQ(AttrAt(1, 1), c.expected) << "attribute " << int(c.attr) << " mode " << c.mode;
    EXPECT_EQ(CharAt(1, 1), 'x');
  }
}

// The lower three bits of each half change places, so 0x17 becomes 0x71. In these examples bit 7
// stays and bit 3 comes out set if either bit 3 or bit 7 was: 0x80 gives 0x88, and 0x4F gives
// 0x7C. Bits above the low byte are ignored, so 0x170 gives the same as 0x70.
TEST(ReverseColours, Examples) {
  const struct {
    int in, out;
  } cases[] = {{0x70, 0x07}, {0x17, 0x71}, {0x87, 0xF8}, {0x08, 0x08},
               {0x80, 0x88}, {0x4F, 0x7C}, {0x00, 0x00}, {0x170, 0x07}};
  for (const auto& c : cases) EXPECT_EQ(ReverseColours(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace screen
