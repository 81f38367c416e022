// Edits one field with EditLine on the real terminal: "abc" in a field of
// width 10 at row 5, column 10, F2 the only exit key. At the end the exit
// code, the text length, the cursor column and the text are printed.
#include <cstdio>
#include <string>

#include "platform/console/console.h"
#include "screen/keyboard.h"
#include "screen/video.h"

int main() {
  if (console::Start(console::Mode::Interactive) != 0) {
    std::fprintf(stderr, "editline_demo: needs a terminal\n");
    return 2;
  }
  screen::WriteAt("EDITLINE demo: edit the field, F2 ends", 1, 1, 0x4F);
  screen::WriteAt("Field:", 5, 2, 0x07);
  std::string text = "abc" + std::string(7, ' ');
  int length = -1, exit_code = 0, cursor = 10;
  screen::EditLine(std::string(1, '\x3c'), text, length, exit_code, 0, 0, 0x70, 0x0F, 5, 10,
                   cursor);
  console::Clear();
  char line[80];
  std::snprintf(line, sizeof line, "exit=%d length=%d cursor=%d", exit_code, length, cursor);
  console::PrintLine(line);
  console::PrintLine("text=[" + text + "]");
  console::Stop(console::Leave::KeepMessages);
  return 0;
}
