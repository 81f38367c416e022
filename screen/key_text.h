// Keys as text, shared by PollKey and WaitForKey; not part of the interface.
#pragma once

#include <string>

#include "platform/console/console.h"

namespace screen::detail {

// One character for an ordinary key, NUL and the scan code for an extended
// key. upper_case turns a-z into capitals; scan codes never change.
std::string KeyText(console::Key key, bool upper_case);

}  // namespace screen::detail
