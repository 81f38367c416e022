#include "dumptab/dumptab.h"

#include "platform/console/console.h"

namespace dumptab {

int Main(int, const char* const*) {
  console::Start(console::Mode::Batch);
  console::PrintLine("DUMPTAB");
  console::Stop(console::Leave::KeepMessages);
  return 0;
}

}  // namespace dumptab
