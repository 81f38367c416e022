// The PC text console: a 25 x 80 cell buffer, the cursor, scrolling console
// lines, the keyboard as (ASCII code, scan code) pairs and the speaker.
// Two backends implement this header and are chosen at link time:
// console_terminal (a real terminal) and console_headless (tests).
#pragma once

#include <cstdint>
#include <string_view>

namespace console {

constexpr int Rows = 25;
constexpr int Columns = 80;
constexpr std::uint8_t ConsoleAttribute = 0x07;

// A cell: low byte the CP437 character, high byte the attribute.
using Cell = std::uint16_t;
constexpr Cell MakeCell(std::uint8_t ch, std::uint8_t attr) {
  return static_cast<Cell>(ch | (attr << 8));
}

// A key as the PC keyboard gives it: ascii 0 marks an extended key, known by scan.
struct Key {
  std::uint8_t ascii = 0;
  std::uint8_t scan = 0;
  friend bool operator==(const Key&, const Key&) = default;
};

enum class Mode {
  Interactive,  // the screen is shown and keys are read
  Batch,        // no screen: console lines go to stderr, no key is ever read
};

// Starts the backend. Interactive mode needs a terminal on stdin and stdout;
// returns 0 on success, else a non-zero code (and nothing is changed). In
// either mode a write past the file-size limit fails with EFBIG (SIGXFSZ
// ignored) until Stop, so that the programs report it.
int Start(Mode mode);
// How the screen is left when the program ends.
enum class Leave {
  Cleared,       // the editor ran: the terminal is cleared
  KeepMessages,  // start-up ended: the console lines stay readable
};
// Restores the terminal. Safe to call more than once and without Start.
void Stop(Leave leave);
Mode CurrentMode();

// The Rows x Columns cells, row after row; writes show at the next Present.
Cell* Buffer();
// Pushes the buffer and the cursor to the terminal if anything changed.
void Present();

// Cursor position (1-based) and shape (start and end scan lines).
void SetCursor(int row, int column);
void GetCursor(int& row, int& column);
void SetCursorShape(int start, int end);
void GetCursorShape(int& start, int& end);

// Console output at the cursor in attribute 0x07; past column 80 the text
// wraps, and a line end on row 25 scrolls the whole buffer up one row.
// In batch mode the same text also goes to stderr.
void Print(std::string_view text);
void PrintLine(std::string_view text = {});
// Blanks every cell in attribute 0x07 and puts the cursor at row 1, column 1.
void Clear();

namespace detail {
// Calls of ReadKey that return at once before the backend looks again; the
// backend sets it each time it looks.
extern int KeyCountdown;
bool LookForKey(Key& key);
}  // namespace detail

// The next waiting key, without waiting: false when there is none. Cheap
// enough to call once per record: most calls only count down, and the
// terminal is read into a queue at most every few milliseconds.
inline bool ReadKey(Key& key) { return --detail::KeyCountdown <= 0 && detail::LookForKey(key); }
// As ReadKey, but looking on this call, for a caller that polls seldom (a
// wait for input): a key typed during the wait is seen at once.
inline bool ReadKeyNow(Key& key) { return detail::LookForKey(key); }
// Presents the screen and waits for a key.
Key NextKey();

// A function the backend calls with context just before it shows the buffer
// (the headless backend: before the buffer is read), so that a cell that
// changes on every record is written only when it can be seen. One at a
// time; nullptr removes it.
void SetBeforeShow(void (*write)(void* context), void* context);

// The two-tone error signal: the terminal bell, about 0.27 s.
void Beep();

// A function the terminal backend calls when a signal ends the program
// (SIGINT, SIGTERM, SIGHUP, and every other whose default ends a program),
// before it restores the terminal, so that a conversion can close its files
// and remove its temporaries. It runs inside the signal handler:
// async-signal-safe calls only (close, unlink, write). nullptr removes it;
// the headless backend only stores it.
void SetInterruptHandler(void (*handler)());

}  // namespace console
