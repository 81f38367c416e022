#include "screen/out_of_memory.h"

#include <unistd.h>

#include <cstring>
#include <new>

#include "platform/console/console.h"
#include "platform/staging/staging.h"

namespace screen {

namespace {

const char* Message = "";

void OnOutOfMemory() {
  // The terminal's restore may itself allocate and fail: then it is skipped.
  static bool ending = false;
  if (!ending) {
    ending = true;
    console::Stop(console::Leave::KeepMessages);
  }
  // The files the run was writing stay as they were.
  staging::RemoveTemporariesNow();
  [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, Message, std::strlen(Message));
  written = ::write(STDERR_FILENO, "\n", 1);
  ::_exit(1);
}

}  // namespace

void EndRunOnOutOfMemory(const char* message) {
  Message = message;
  std::set_new_handler(OnOutOfMemory);
}

}  // namespace screen
