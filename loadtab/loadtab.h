// The LOADTAB program: command line, start-up, the editor and the conversion.
#pragma once

namespace loadtab {

// Runs the program on argv (argv[0] is the program's name) with whichever
// console backend is linked; returns the exit status.
int Main(int argc, const char* const* argv);

}  // namespace loadtab
