// Test-side controls of the headless console backend: a scripted key queue,
// counted beeps, and readers of the cell buffer.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"

namespace console::headless {

// A fresh console: blank buffer in 0x07, cursor 1,1 with the overwrite
// shape 6-7, empty key queue, zero beeps, no captured stderr, interactive mode.
void Reset();

// Appends keys to the script.
void PushKey(Key key);
void PushKeys(std::initializer_list<Key> keys);
// Appends each byte of text as a printable key.
void PushText(std::string_view text);
// Appends a pause: ReadKey sees none of the keys pushed after it until the
// program waits with NextKey, as with keys typed once a prompt is shown. So a
// script can answer a question whose wait first discards the waiting keys,
// and polling during a conversion does not eat the keys meant for later.
void PushPause();
// Keys left in the script.
int PendingKeys();

// Once the script is empty, NextKey returns Esc; after 1000 such reads the
// test is stuck in a loop and the process aborts with a message.
bool ScriptExhausted();

int BeepCount();
int PresentCount();

// The readers below first run the function of SetBeforeShow, as a backend
// does before it shows the buffer.
// The 80 characters of a row (1-based), as CP437 bytes.
std::string RowText(int row);
// The characters of a row from column for length cells.
std::string TextAt(int row, int column, int length);
std::uint8_t CharAt(int row, int column);
std::uint8_t AttrAt(int row, int column);
// Everything written to stderr in batch mode since Reset.
const std::string& BatchOutput();
// The screen's characters (25 rows of 80, CP437) as each scripted key was
// taken since Reset, by a wait or a poll: what the user saw as they typed it.
const std::vector<std::string>& ScreensAtKeys();
// Whether the last Stop kept the messages or cleared the screen (and if it was called).
bool Stopped();
Leave LastLeave();
// The handler given to SetInterruptHandler (nullptr after Reset).
using InterruptFunction = void (*)();
InterruptFunction InterruptHandler();

}  // namespace console::headless
