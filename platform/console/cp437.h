// Code page 437 as the terminal shows it: every byte has a printable glyph,
// so no byte of the screen buffer ever reaches the terminal as a control code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace console {

// The Unicode glyph of a CP437 byte; byte 0 shows as a blank.
char32_t Cp437Glyph(std::uint8_t byte);

// The CP437 byte of a typed character, or -1 when CP437 has none. Only the
// printable bytes answer (32-127 and 128-255): a typed glyph never becomes a
// control code.
int Cp437FromUnicode(char32_t ch);

// Appends the UTF-8 form of ch.
void AppendUtf8(std::string& out, char32_t ch);

// The UTF-8 text of a run of CP437 bytes.
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace console
