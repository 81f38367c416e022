// The headless backend: keys from a script, beeps counted, nothing presented.
#include "platform/console/headless.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "platform/console/keys.h"
#include "platform/console/state.h"

namespace console {
namespace {

struct Scripted {
  Key key;
  bool after_pause = false;  // held back until the program waits
};

struct Headless {
  std::deque<Scripted> script;
  bool pause_next = false;
  int beeps = 0;
  int presents = 0;
  int exhausted_reads = 0;
  std::string batch_output;
  std::vector<std::string> screens_at_keys;
  bool stopped = false;
  Leave leave = Leave::Cleared;
};

Headless& H() {
  static Headless h;
  return h;
}

constexpr int StuckLimit = 1000;

}  // namespace

namespace detail {
void BatchWrite(std::string_view text) { H().batch_output += text; }
}  // namespace detail

int Start(Mode mode) {
  detail::Shared().mode = mode;
  H().stopped = false;
  return 0;
}

void Stop(Leave leave) {
  H().stopped = true;
  H().leave = leave;
}

void Present() { ++H().presents; }

bool ReadKey(Key& key) {
  if (H().script.empty() || H().script.front().after_pause) return false;
  key = H().script.front().key;
  H().script.pop_front();
  H().screens_at_keys.push_back(headless::TextAt(1, 1, Rows * Columns));
  return true;
}

Key NextKey() {
  Present();
  if (!H().script.empty()) H().script.front().after_pause = false;
  Key key;
  if (ReadKey(key)) return key;
  if (++H().exhausted_reads > StuckLimit) {
    std::fprintf(stderr, "headless console: key script exhausted, the program keeps asking\n");
    std::abort();
  }
  return keys::Esc;
}

void Beep() { ++H().beeps; }

namespace headless {

void Reset() {
  H() = Headless{};
  detail::Shared().mode = Mode::Interactive;
  detail::ResetState();
  detail::InterruptHandler.store(nullptr);
}

void PushKey(Key key) {
  H().script.push_back({key, H().pause_next});
  H().pause_next = false;
}
void PushKeys(std::initializer_list<Key> keys) {
  for (Key k : keys) PushKey(k);
}
void PushText(std::string_view text) {
  for (unsigned char c : text) PushKey(keys::Char(c));
}
void PushPause() { H().pause_next = true; }
int PendingKeys() { return static_cast<int>(H().script.size()); }
bool ScriptExhausted() { return H().exhausted_reads > 0; }
int BeepCount() { return H().beeps; }
int PresentCount() { return H().presents; }

std::uint8_t CharAt(int row, int column) {
  return detail::Shared().cells[(row - 1) * Columns + (column - 1)] & 0xFF;
}
std::uint8_t AttrAt(int row, int column) {
  return detail::Shared().cells[(row - 1) * Columns + (column - 1)] >> 8;
}
std::string TextAt(int row, int column, int length) {
  std::string text;
  for (int i = 0; i < length; ++i) {
    int cell = (row - 1) * Columns + (column - 1) + i;
    if (cell >= Rows * Columns) break;
    text += static_cast<char>(detail::Shared().cells[cell] & 0xFF);
  }
  return text;
}
std::string RowText(int row) { return TextAt(row, 1, Columns); }
const std::string& BatchOutput() { return H().batch_output; }
const std::vector<std::string>& ScreensAtKeys() { return H().screens_at_keys; }
bool Stopped() { return H().stopped; }
Leave LastLeave() { return H().leave; }
InterruptFunction InterruptHandler() { return detail::InterruptHandler.load(); }

}  // namespace headless
}  // namespace console
