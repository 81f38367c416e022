// Built without exceptions, a program aborts when an allocation fails. This
// makes it end instead as a failed run does: the message on stderr, the
// terminal restored, the temporaries of the files it was writing removed,
// exit status 1.
#pragma once

namespace screen {

// From now on a failed allocation writes message (kept, not copied) and a
// line end to stderr, restores the terminal, removes the staged
// temporaries and exits with status 1.
void EndRunOnOutOfMemory(const char* message);

}  // namespace screen
