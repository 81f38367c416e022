#include "loadtab/loadtab.h"

#include "platform/console/console.h"

namespace loadtab {

int Main(int, const char* const*) {
  console::Start(console::Mode::Batch);
  console::PrintLine("LOADTAB");
  console::Stop(console::Leave::KeepMessages);
  return 0;
}

}  // namespace loadtab
