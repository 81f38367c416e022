// Shows the PC code of every key it receives, one console line per key:
// "#<n> <ascii>,<scan>". Two F10 in a row end it.
#include <cstdio>

#include "platform/console/console.h"
#include "platform/console/keys.h"

int main() {
  using namespace console;
  if (Start(Mode::Interactive) != 0) {
    std::fprintf(stderr, "keyecho: needs a terminal\n");
    return 2;
  }
  PrintLine("KEYECHO ready");
  int count = 0;
  bool f10 = false;
  for (;;) {
    Key key = NextKey();
    char line[40];
    std::snprintf(line, sizeof line, "#%d %d,%d", ++count, key.ascii, key.scan);
    PrintLine(line);
    if (key == keys::F10 && f10) break;
    f10 = key == keys::F10;
  }
  Stop(Leave::Cleared);
  return 0;
}
