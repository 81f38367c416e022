#include "platform/console/key_decode.h"

#include <curses.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/console/cp437.h"
#include "platform/console/keys.h"

namespace console {
namespace {

// Scan codes of the letter keys A-Z; a control letter and Alt+letter carry them.
constexpr std::array<std::uint8_t, 26> LetterScan = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                     36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                     31, 20, 22, 47, 17, 45, 21, 44};

// An extended key and its scan codes with Shift, Ctrl and Alt (0: as unmodified).
// Alt with Home, End, PgUp and PgDn gives the ctrl codes: the Linux console
// cannot send ctrl with them, Alt stands in.
struct Modified {
  std::uint8_t plain, shift, ctrl, alt;
};
constexpr Modified ModifiedKeys[] = {
    {71, 0, 119, 119},    {79, 0, 117, 117},    {73, 0, 132, 132},  {81, 0, 118, 118},
    {72, 0, 141, 152},    {80, 0, 145, 160},    {75, 0, 115, 155},  {77, 0, 116, 157},
    {82, 0, 146, 162},    {83, 0, 147, 163},    {59, 84, 94, 104},  {60, 85, 95, 105},
    {61, 86, 96, 106},    {62, 87, 97, 107},    {63, 88, 98, 108},  {64, 89, 99, 109},
    {65, 90, 100, 110},   {66, 91, 101, 111},   {67, 92, 102, 112}, {68, 93, 103, 113},
    {133, 135, 137, 139}, {134, 136, 138, 140},
};

enum Modifier { Shift = 1, Alt = 2, Ctrl = 4 };

Key WithModifiers(Key key, int modifiers) {
  if (key.ascii != 0 || modifiers == 0) return key;
  for (const Modified& m : ModifiedKeys) {
    if (m.plain != key.scan) continue;
    std::uint8_t scan = (modifiers & Ctrl) ? m.ctrl : (modifiers & Alt) ? m.alt : m.shift;
    return keys::Extended(scan != 0 ? scan : m.plain);
  }
  return key;
}

// The key of a character read without a preceding Esc; false when it has none.
bool PlainKey(int ch, Key& key) {
  if (ch == 8 || ch == 127) {
    key = keys::Backspace;
  } else if (ch == 13) {
    key = keys::Enter;
  } else if (ch == 9) {
    key = keys::Tab;
  } else if (ch == 27) {
    key = keys::Esc;
  } else if (ch == 0) {
    key = keys::Extended(3);  // ctrl-@
  } else if (ch >= 1 && ch <= 26) {
    key = Key{static_cast<std::uint8_t>(ch), LetterScan[ch - 1]};
  } else if (ch >= 28 && ch <= 31) {
    constexpr std::uint8_t scans[] = {43, 27, 7, 12};
    key = Key{static_cast<std::uint8_t>(ch), scans[ch - 28]};
  } else {
    int byte = ch < 0 ? -1 : Cp437FromUnicode(static_cast<char32_t>(ch));
    if (byte < 0) return false;
    key = keys::Char(static_cast<unsigned char>(byte));
  }
  return true;
}

// Alt with a key; false when the PC keyboard gives nothing for the pair.
bool AltKey(Key key, Key& out) {
  if (key.ascii == 0) {
    out = WithModifiers(key, Alt);
    return true;
  }
  const int c = key.ascii;
  if (c >= 'a' && c <= 'z') {
    out = keys::Extended(LetterScan[c - 'a']);
  } else if (c >= 'A' && c <= 'Z') {
    out = keys::Extended(LetterScan[c - 'A']);
  } else if (c >= '1' && c <= '9') {
    out = keys::Extended(static_cast<std::uint8_t>(120 + c - '1'));
  } else if (c == '0') {
    out = keys::Extended(129);
  } else if (c == 8) {
    out = keys::Extended(14);
  } else if (c == 13) {
    out = keys::Extended(28);
  } else if (c == 9) {
    out = keys::ShiftTab;  // the Linux console's Shift-Tab is Esc Tab
  } else {
    return false;
  }
  return true;
}

enum class Sequence { Incomplete, Known, Unknown };
// Longer sequences are no key: their bytes are swallowed up to the final one.
constexpr std::size_t MaxSequence = 16;

// The keys of Esc [ n ~ (VT220 and xterm; 7 and 8 are rxvt's Home and End).
struct Numbered {
  int number;
  Key key;
};
constexpr Numbered TildeKeys[] = {
    {1, keys::Home},
    {2, keys::Ins},
    {3, keys::Del},
    {4, keys::End},
    {5, keys::PgUp},
    {6, keys::PgDn},
    {7, keys::Home},
    {8, keys::End},
    {11, keys::F1},
    {12, keys::F2},
    {13, keys::F3},
    {14, keys::Extended(62)},
    {15, keys::Extended(63)},
    {17, keys::Extended(64)},
    {18, keys::Extended(65)},
    {19, keys::Extended(66)},
    {20, keys::Extended(67)},
    {21, keys::F10},
    {23, keys::Extended(133)},
    {24, keys::Extended(134)},
};

Key TildeKey(int number) {
  for (const Numbered& n : TildeKeys)
    if (n.number == number) return n.key;
  return Key{};
}

// The keys of Esc [ x and Esc O x.
struct Lettered {
  char final;
  Key key;
};
constexpr Lettered LetterKeys[] = {
    {'A', keys::Up},   {'B', keys::Down},         {'C', keys::Right}, {'D', keys::Left},
    {'H', keys::Home}, {'F', keys::End},          {'P', keys::F1},    {'Q', keys::F2},
    {'R', keys::F3},   {'S', keys::Extended(62)},
};

Key LetterKey(char introducer, char final) {
  // Keypad Enter in application mode; Esc [ M starts a mouse report.
  if (final == 'M') return introducer == 'O' ? keys::Enter : Key{};
  for (const Lettered& l : LetterKeys)
    if (l.final == final) return l.key;
  return Key{};
}

// Classifies what followed an Esc: "[1;5H", "OP", "[[A" (Linux console F1) ...
Sequence ClassifySequence(std::string_view seq, Key& key) {
  if (seq.size() < 2) return Sequence::Incomplete;
  const char introducer = seq[0];
  if (introducer == '[' && seq[1] == '[') {
    if (seq.size() < 3) return Sequence::Incomplete;
    if (seq[2] < 'A' || seq[2] > 'E') return Sequence::Unknown;
    key = keys::Extended(static_cast<std::uint8_t>(59 + seq[2] - 'A'));
    return Sequence::Known;
  }
  const char final = seq.back();
  if (final >= 0x20 && final <= 0x3F) return Sequence::Incomplete;
  int params[2] = {0, 0};
  int count = 0;
  for (char c : seq.substr(1, seq.size() - 2)) {
    if (c >= '0' && c <= '9') {
      if (count == 0) count = 1;
      if (count <= 2) params[count - 1] = std::min(params[count - 1] * 10 + (c - '0'), 999);
    } else if (c == ';') {
      count = count == 0 ? 2 : count + 1;
    } else {
      return Sequence::Unknown;
    }
  }
  // Old xterms put the modifier alone after O: Esc O 5 H.
  if (introducer == 'O' && count == 1) std::swap(params[0], params[1]);
  int modifiers = params[1] > 1 ? params[1] - 1 : 0;
  if (final == '~' || final == '^' || final == '@' || final == '$') {
    if (introducer != '[') return Sequence::Unknown;
    key = TildeKey(params[0]);
    if (final == '^' || final == '@') modifiers |= Ctrl;  // rxvt's ctrl forms
  } else if (introducer == '[' && final == 'Z') {
    key = keys::ShiftTab;
    modifiers = 0;
  } else {
    key = LetterKey(introducer, final);
  }
  if (key == Key{}) return Sequence::Unknown;
  key = WithModifiers(key, modifiers);
  return Sequence::Known;
}

void Reset(KeyDecoder& d) {
  d.escapes = 0;
  d.sequence.clear();
  d.discarding = false;
}

// Delivers key, with Alt when an Esc went before it; a second waiting Esc
// was a plain Esc of its own.
void EmitAfterEscape(KeyDecoder& d, Key key, std::deque<Key>& out) {
  if (d.escapes == 2) out.push_back(keys::Esc);
  Key alt;
  if (AltKey(key, alt)) out.push_back(alt);
  Reset(d);
}

// A sequence cut short: Esc O alone is Alt-O; anything else collected is dropped.
void FinishShortSequence(KeyDecoder& d, std::deque<Key>& out) {
  if (d.sequence == "O") {
    EmitAfterEscape(d, keys::Char('O'), out);
  } else {
    if (d.escapes == 2) out.push_back(keys::Esc);
    Reset(d);
  }
}

}  // namespace

void AddKeyCode(KeyCodeTable& table, int code, Key key) {
  for (auto& entry : table.entries) {
    if (entry.first == code) {
      entry.second = key;
      return;
    }
  }
  table.entries.emplace_back(code, key);
}

void AddStandardKeyCodes(KeyCodeTable& table) {
  for (int n = 1; n <= 10; ++n) AddKeyCode(table, KEY_F(n), keys::Extended(58 + n));
  AddKeyCode(table, KEY_F(11), keys::Extended(133));
  AddKeyCode(table, KEY_F(12), keys::Extended(134));
  AddKeyCode(table, KEY_HOME, keys::Home);
  AddKeyCode(table, KEY_END, keys::End);
  AddKeyCode(table, KEY_UP, keys::Up);
  AddKeyCode(table, KEY_DOWN, keys::Down);
  AddKeyCode(table, KEY_LEFT, keys::Left);
  AddKeyCode(table, KEY_RIGHT, keys::Right);
  AddKeyCode(table, KEY_PPAGE, keys::PgUp);
  AddKeyCode(table, KEY_NPAGE, keys::PgDn);
  AddKeyCode(table, KEY_IC, keys::Ins);
  AddKeyCode(table, KEY_DC, keys::Del);
  AddKeyCode(table, KEY_BTAB, keys::ShiftTab);
  AddKeyCode(table, KEY_BACKSPACE, keys::Backspace);
  AddKeyCode(table, KEY_ENTER, keys::Enter);
  // The keypad's corners when the terminal reports them as such.
  AddKeyCode(table, KEY_A1, keys::Home);
  AddKeyCode(table, KEY_A3, keys::PgUp);
  AddKeyCode(table, KEY_C1, keys::End);
  AddKeyCode(table, KEY_C3, keys::PgDn);
}

void DecodeIdle(KeyDecoder& d, long long now_ms, std::deque<Key>& out) {
  if (d.escapes == 0 || now_ms - d.escape_time_ms < AltDelayMs) return;
  if (!d.sequence.empty()) {
    FinishShortSequence(d, out);
    return;
  }
  for (int i = 0; i < d.escapes; ++i) out.push_back(keys::Esc);
  Reset(d);
}

int PendingDelayMs(const KeyDecoder& d, long long now_ms) {
  if (d.escapes == 0) return -1;
  long long left = d.escape_time_ms + AltDelayMs - now_ms;
  return left > 0 ? static_cast<int>(left) : 0;
}

void DecodeInput(KeyDecoder& d, TerminalInput input, long long now_ms, std::deque<Key>& out) {
  DecodeIdle(d, now_ms, out);
  const bool printable_ascii = !input.is_code && input.value >= 0x20 && input.value <= 0x7E;

  if (!d.sequence.empty()) {
    if (printable_ascii) {
      d.escape_time_ms = now_ms;
      if (d.discarding) {
        if (input.value >= 0x40) Reset(d);
        return;
      }
      d.sequence += static_cast<char>(input.value);
      Key key;
      switch (ClassifySequence(d.sequence, key)) {
        case Sequence::Incomplete:
          d.discarding = d.sequence.size() > MaxSequence;
          return;
        case Sequence::Known:
          if (d.escapes == 2) {
            d.escapes = 1;
            EmitAfterEscape(d, key, out);
          } else {
            out.push_back(key);
            Reset(d);
          }
          return;
        case Sequence::Unknown:
          Reset(d);
          return;
      }
    }
    FinishShortSequence(d, out);
  }

  Key key;
  if (input.is_code) {
    auto it = std::find_if(d.codes.entries.begin(), d.codes.entries.end(),
                           [&](const auto& e) { return e.first == input.value; });
    if (it == d.codes.entries.end()) {
      if (d.escapes == 2) out.push_back(keys::Esc);
      Reset(d);
      return;
    }
    key = it->second;
  } else if (input.value == 27) {
    if (d.escapes == 2) out.push_back(keys::Esc);
    d.escapes = d.escapes == 0 ? 1 : 2;
    d.escape_time_ms = now_ms;
    return;
  } else if (d.escapes > 0 && (input.value == '[' || input.value == 'O')) {
    d.sequence = static_cast<char>(input.value);
    d.escape_time_ms = now_ms;
    return;
  } else if (!PlainKey(input.value, key)) {
    if (d.escapes == 2) out.push_back(keys::Esc);
    Reset(d);
    return;
  }

  if (d.escapes > 0) {
    EmitAfterEscape(d, key, out);
  } else {
    out.push_back(key);
  }
}

}  // namespace console
