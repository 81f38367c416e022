// The terminal backend. Placeholder until the ncursesw presenter lands:
// console lines go to stdout on Stop, no keys are read.
#include <cstdio>
#include <string>

#include "platform/console/keys.h"
#include "platform/console/state.h"

namespace console {

namespace detail {
void BatchWrite(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }
}  // namespace detail

int Start(Mode mode) {
  detail::Shared().mode = mode;
  detail::ResetState();
  return 0;
}

void Stop(Leave) {}
void Present() {}
bool ReadKey(Key&) { return false; }
Key NextKey() { return keys::Esc; }
void Beep() { std::fputc('\a', stderr); }

}  // namespace console
