// State shared by the console core and a backend; not for code above the platform.
#pragma once

#include <array>
#include <atomic>
#include <string_view>

#include "platform/console/console.h"

namespace console::detail {

struct State {
  std::array<Cell, Rows * Columns> cells{};
  int cursor_row = 1;
  int cursor_column = 1;
  int shape_start = 6;
  int shape_end = 7;
  Mode mode = Mode::Interactive;
  // Bumped on every change of cells or cursor; the presenter compares it.
  unsigned long long generation = 0;
  void (*before_show)(void*) = nullptr;
  void* before_show_context = nullptr;
};

State& Shared();
// Resets the state to a blank 0x07 screen, cursor 1,1, overwrite shape.
void ResetState();
// Runs the function of SetBeforeShow, if any.
void BeforeShow();
// The handler of SetInterruptHandler; read inside signal handlers.
extern std::atomic<void (*)()> InterruptHandler;
// Batch-mode console text, written by the backend where it belongs.
void BatchWrite(std::string_view text);

}  // namespace console::detail
