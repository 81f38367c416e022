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

Headless& HeadlessState() {
  static Headless h;
  return h;
}

// The number of Esc keys NextKey gives after the script has run out; the next request aborts, so a
// program that never stops asking cannot hang a test.
constexpr int StuckLimit = 1000;

}  // namespace

namespace detail {
// The text is kept for BatchOutput to return and does not go to stderr.
void BatchWrite(std::string_view text) { HeadlessState().batch_output += text; }
}  // namespace detail

int Start(Mode mode) {
  detail::Shared().mode = mode;
  HeadlessState().stopped = false;
  return 0;
}

void Stop(Leave leave) {
  HeadlessState().stopped = true;
  HeadlessState().leave = leave;
}

void Present() {
  detail::BeforeShow();
  ++HeadlessState().presents;
}

// Every call looks at the script: a test's keys are taken one per call.
bool detail::LookForKey(Key& key) {
  // The next ReadKey counts this down to 0 and so looks again, which keeps polling exact in tests.
  KeyCountdown = 1;
  // Only the front key is examined, so a held key also holds back those behind it.
  if (HeadlessState().script.empty() || HeadlessState().script.front().after_pause) return false;
  key = HeadlessState().script.front().key;
  HeadlessState().script.pop_front();
  // Records the whole screen as it stood when the program took the key, one entry for each key
  // taken.
  HeadlessState().screens_at_keys.push_back(headless::TextAt(1, 1, Rows * Columns));
  return true;
}

Key NextKey() {
  Present();
  // Asking for a key here is the wait that a pause holds out for, so the front key is released
  // before the script is read.
  if (!HeadlessState().script.empty()) HeadlessState().script.front().after_pause = false;
  Key key;
  if (ReadKey(key)) return key;
  // Only waits count as exhausted reads; a ReadKey poll that finds the script empty does not.
  if (++HeadlessState().exhausted_reads > StuckLimit) {
    std::fprintf(stderr, "headless console: key script exhausted, the program keeps asking\n");
    std::abort();
  }
  return keys::Esc;
}

void Beep() { ++HeadlessState().beeps; }

namespace headless {

// The mode is set before ResetState, which keeps it. The interrupt handler lies outside the shared
// state and is cleared on its own.
void Reset() {
  HeadlessState() = Headless{};
  detail::Shared().mode = Mode::Interactive;
  detail::ResetState();
  detail::InterruptHandler.store(nullptr);
}

void PushKey(Key key) {
  // A pause marks just the next key pushed. With A, a pause and B, polling gives A and then
  // nothing until NextKey returns B.
  HeadlessState().script.push_back({key, HeadlessState().pause_next});
  HeadlessState().pause_next = false;
}
void PushKeys(std::initializer_list<Key> keys) {
  for (Key k : keys) PushKey(k);
}
void PushText(std::string_view text) {
  for (unsigned char c : text) PushKey(keys::Char(c));
}
void PushPause() { HeadlessState().pause_next = true; }
int PendingKeys() { return static_cast<int>(HeadlessState().script.size()); }
bool ScriptExhausted() { return HeadlessState().exhausted_reads > 0; }
int BeepCount() { return HeadlessState().beeps; }
int PresentCount() { return HeadlessState().presents; }

// Row and column count from 1 and must lie on the screen. The before-show function runs first, so
// that cells written only when seen are up to date.
std::uint8_t CharAt(int row, int column) {
  detail::BeforeShow();
  return detail::Shared().cells[(row - 1) * Columns + (column - 1)] & 0xFF;
}
std::uint8_t AttrAt(int row, int column) {
  detail::BeforeShow();
  return detail::Shared().cells[(row - 1) * Columns + (column - 1)] >> 8;
}
std::string TextAt(int row, int column, int length) {
  detail::BeforeShow();
  std::string text;
  for (int i = 0; i < length; ++i) {
    int cell = (row - 1) * Columns + (column - 1) + i;
    // The text runs on from row to row and stops at the last cell: 20 characters asked from row
    // 25, column 71 give 10.
    if (cell >= Rows * Columns) break;
    text += static_cast<char>(detail::Shared().cells[cell] & 0xFF);
  }
  return text;
}
std::string RowText(int row) { return TextAt(row, 1, Columns); }
const std::string& BatchOutput() { return HeadlessState().batch_output; }
const std::vector<std::string>& ScreensAtKeys() { return HeadlessState().screens_at_keys; }
bool Stopped() { return HeadlessState().stopped; }
Leave LastLeave() { return HeadlessState().leave; }
InterruptFunction InterruptHandler() { return detail::InterruptHandler.load(); }

}  // namespace headless
}  // namespace console
