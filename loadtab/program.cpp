/*
 * Sounds the beep through the screen utilities, except in batch runs.
 */
#include "loadtab/program.h"

#include "screen/utilities.h"

namespace loadtab {

void BeepOnScreen(const Program& program) {
  if (!program.batch) screen::Beep();
}

}  // namespace loadtab
