// Terminal input as PC keys. The terminal library hands over characters
// (Unicode code points, control characters included) and codes of the keys it
// recognised itself; escape sequences it did not recognise arrive as plain
// characters after an Esc and are decoded here. An Esc followed within
// AltDelayMs by a key is Alt with that key; a lone Esc becomes Esc once
// AltDelayMs have passed. No I/O: the caller supplies the time.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/console/console.h"

namespace console {

constexpr int AltDelayMs = 25;

// One item read from the terminal library.
struct TerminalInput {
  bool is_code = false;  // value is a key code of the library, else a character
  int value = 0;
};

// Key codes of the terminal library and the PC keys they stand for. The codes
// of the ctrl-modified keys differ between terminal types, so the caller looks
// them up by their terminfo names at start-up and adds them here.
struct KeyCodeTable {
  std::vector<std::pair<int, Key>> entries;
};
// Adds or replaces the key of code.
void AddKeyCode(KeyCodeTable& table, int code, Key key);
// The library's fixed codes: F1-F12, cursor keys, Ins, Del, Shift-Tab, Backspace, Enter.
void AddStandardKeyCodes(KeyCodeTable& table);

struct KeyDecoder {
  KeyCodeTable codes;
  int escapes = 0;          // Esc characters waiting (two: the first may be an Alt prefix)
  std::string sequence;     // what followed the Esc of an escape sequence being collected
  bool discarding = false;  // the sequence grew too long and is skipped to its end
  long long escape_time_ms = 0;
};

// Decodes one input read at now_ms; the keys it completes go to the back of out.
void DecodeInput(KeyDecoder& decoder, TerminalInput input, long long now_ms, std::deque<Key>& out);
// With no input at now_ms: a waiting Esc older than AltDelayMs becomes its key.
void DecodeIdle(KeyDecoder& decoder, long long now_ms, std::deque<Key>& out);
// Milliseconds until DecodeIdle would complete a waiting Esc; -1 when none waits.
int PendingDelayMs(const KeyDecoder& decoder, long long now_ms);

}  // namespace console
