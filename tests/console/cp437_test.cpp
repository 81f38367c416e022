/*
 * Checks the tables between code page 437 bytes, their Unicode glyphs and UTF-8 text. Chosen
 * landmarks pin both forward conversions, range sweeps then test properties of whole groups of
 * bytes, and a round trip covers the reverse lookup. The sweeps share no state apart from the
 * process locale, which one test changes and sets back.
 */
#include "platform/console/cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <string>

namespace console {
namespace {

TEST(Cp437, Landmarks) {
  const struct {
    int byte;
    char32_t glyph;
    const char* utf8;
  } cases[] = {
      {0, U' ', " "},
      {1, U'\u263A', "\u263A"},
      {26, U'\u2192', "\u2192"},
      {27, U'\u2190', "\u2190"},
      {65, U'A', "A"},
      {127, U'\u2302', "\u2302"},
      {128, U'\u00C7', "\u00C7"},
      {130, U'\u00E9', "\u00E9"},
      {155, U'\u00A2', "\u00A2"},
      {176, U'\u2591', "\u2591"},
      {179, U'\u2502', "\u2502"},
      {186, U'\u2551', "\u2551"},
      {196, U'\u2500', "\u2500"},
      {201, U'\u2554', "\u2554"},
      {205, U'\u2550', "\u2550"},
      {218, U'\u250C', "\u250C"},
      {219, U'\u2588', "\u2588"},
      {223, U'\u2580', "\u2580"},
      {225, U'\u00DF', "\u00DF"},
      {254, U'\u25A0', "\u25A0"},
      {255, U'\u00A0', "\u00A0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp437Glyph(static_cast<std::uint8_t>(c.byte)), c.glyph) << c.byte;
    // The one-byte string goes through char, which may be signed, so bytes from 128 up also show
    // that the conversion indexes its table without a negative value.
    EXPECT_EQ(Cp437ToUtf8(std::string(1, static_cast<char>(c.byte))), c.utf8) << c.byte;
  }
}

// Box and block characters 176-223 are all in the box-drawing and block blocks.
TEST(Cp437, BoxesAndBlocks) {
  for (int b = 176; b <= 223; ++b) {
    char32_t g = Cp437Glyph(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(g >= 0x2500 && g <= 0x259F) << b;
  }
}

// Every byte shows one printable cell: no control code, no wide glyph.
TEST(Cp437, EveryGlyphIsOnePrintableCell) {
  // wcwidth follows LC_CTYPE: in the plain "C" locale it would give -1 for glyphs outside ASCII.
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  for (int b = 0; b < 256; ++b) {
    char32_t g = Cp437Glyph(static_cast<std::uint8_t>(b));
    // Rules out C0 controls, DEL and the C1 range 0x80 to 0x9F.
    EXPECT_FALSE(g < 0x20 || (g >= 0x7F && g < 0xA0)) << b;
    EXPECT_EQ(wcwidth(static_cast<wchar_t>(g)), 1) << b;
  }
  // The locale belongs to the whole process, so it is put back for the tests that run later.
  std::setlocale(LC_CTYPE, "C");
}

TEST(Cp437, UnicodeBackToBytes) {
  // Starts at 32 because the pictures for control bytes have no way back: byte 1 shows U+263A, yet
  // U+263A gives -1.
  for (int b = 32; b < 256; ++b)
    EXPECT_EQ(Cp437FromUnicode(Cp437Glyph(static_cast<std::uint8_t>(b))), b) << b;
  const struct {
    char32_t ch;
    int byte;
  } cases[] = {{U'\u263A', -1}, {U'\u2190', -1},  {U'\t', -1}, {0x9B, -1},
               {U'\u20AC', -1}, {U'\u00E9', 130}, {U'~', 126}, {U'\u00A0', 255}};
  for (const auto& c : cases) EXPECT_EQ(Cp437FromUnicode(c.ch), c.byte) << static_cast<int>(c.ch);
}

TEST(Cp437, Utf8Lengths) {
  // The code points sit on the length limits of UTF-8: 7F takes one byte, 80 and 7FF two, 800
  // three and 1F600 four.
  std::string out;
  AppendUtf8(out, U'\u007F');
  AppendUtf8(out, U'\u0080');
  AppendUtf8(out, U'\u07FF');
  AppendUtf8(out, U'\u0800');
  AppendUtf8(out, U'\U0001F600');
  EXPECT_EQ(out, "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace console
