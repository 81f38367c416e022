// Direct writes into the cell screen: strings, boxes and stored screen images.
// No operation here moves the cursor or reports an error; arguments are trusted.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace screen {

// The attribute that keeps each cell's colours on a write.
constexpr int KeepColours = 255;

// The display is always a colour one: one page, 80 columns, no retrace
// synchronisation, so nothing needs detecting before a write.

// Writes text from (row, column) onward in colour (255: characters only).
// Not clipped: past column 80 the text continues on the next row; only the
// cells inside the buffer are written.
void WriteAt(std::string_view text, int row, int column, int colour);

// A framed rectangle; style 1-6 from the frame table, any other style uses its
// low byte for all six frame characters, 255 writes attributes only, -255
// reverses each cell's colours. fill 0 leaves the interior; colour2 0 means colour;
// title_colour 0 means colour; page -1 is the active page (the only one, also
// page 0; any other page draws nothing). Cells off the screen are dropped.
void DrawBox(std::string_view title, int fill, int top, int left, int bottom, int right,
             int style, int colour, int colour2, int title_colour, int page);

// Decodes a run-length ScreenImage (little-endian words; 26 starts a run of
// count, cell) into the rectangle, through colour mode 0-4. A run count
// outside 1..80, or the end of the image, stops the display there; a run is
// cut at the end of a rectangle row; cells off the screen are dropped.
void ShowImage(int top, int left, int bottom, int right, std::span<const std::uint8_t> image,
               int mode);
// ShowImage of the built-in editor form on rows 1-25, columns 1-80.
void ShowEditorScreen(int mode);
// The built-in editor form as stored (904 bytes).
std::span<const std::uint8_t> EditorScreenImage();

// Foreground and background exchanged; intensity set when the input had
// intensity or blink; blink kept.
int ReverseColours(int attribute);

}  // namespace screen
