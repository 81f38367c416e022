/*
 * Feeds timed terminal input to the key decoder and compares the keys that come out. Input is
 * either a character or a key code from curses, and each step carries the time at which it was
 * read, because an Esc byte may be a key of its own, the start of a sequence or an Alt prefix.
 * Decode runs a whole step list through one decoder, and the table covers the forms different
 * terminals send. Two further tests drive the decoder directly, for the delay and for replaced
 * codes.
 */
#include "platform/console/key_decode.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/console/keys.h"

namespace console {
namespace {

// A code the start-up would find for kHOM5 on some terminal type.
constexpr int LookedUpCtrlHome = 0x4321;

// One read from the terminal together with its clock reading in milliseconds; no test has to
// sleep.
struct Step {
  TerminalInput input;
  long long time_ms;
};

// The flag false marks a character and true a library key code, so the same number can mean
// different things in Ch and Code.
Step Ch(int c, long long t = 0) { return {{false, c}, t}; }
Step Code(int c, long long t = 0) { return {{true, c}, t}; }
// The bytes of text, all read at time t.
std::vector<Step> Bytes(const std::string& text, long long t = 0) {
  std::vector<Step> steps;
  // Reading as unsigned char keeps bytes above 127 from becoming negative character codes.
  for (unsigned char c : text) steps.push_back(Ch(c, t));
  return steps;
}

struct DecodeCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<Key> expected;
};

// Runs the steps through a fresh decoder that knows the standard codes and one looked-up code,
// then returns the keys in the order they were queued.
std::vector<Key> Decode(const std::vector<Step>& steps) {
  KeyDecoder decoder;
  AddStandardKeyCodes(decoder.codes);
  AddKeyCode(decoder.codes, LookedUpCtrlHome, keys::CtrlHome);
  std::deque<Key> out;
  long long last = 0;
  for (const Step& s : steps) {
    DecodeInput(decoder, s.input, s.time_ms, out);
    last = s.time_ms;
  }
  // An Esc or an unfinished sequence at the end is still held back. An idle call one second after
  // the last step lets the delay run out, so "lone esc" yields its key.
  DecodeIdle(decoder, last + 1000, out);
  return {out.begin(), out.end()};
}

// Turns keys into text so that a failed case prints readable pairs: ascii 26 with scan 44 shows as
// {26,44}.
std::string Show(const std::vector<Key>& keys) {
  std::string text;
  for (Key k : keys) {
    text += '{';
    text += std::to_string(k.ascii);
    text += ',';
    text += std::to_string(k.scan);
    text += '}';
  }
  return text;
}

TEST(KeyDecode, Table) {
  using namespace keys;
  // Some literals are split after \x1b because a hex escape swallows following hex digits: "\x1ba"
  // would be one escape, not Esc and a. The timed cases fix the limit exactly: u read AltDelayMs -
  // 1 after Esc makes AltU, while at AltDelayMs it makes Esc and a plain u. In the case "sequence
  // cut by a control key" the started sequence is lost but Enter survives. With two Esc bytes
  // before u, the first becomes a key and the second the Alt prefix.
  const DecodeCase cases[] = {
      // Plain characters and control keys.
      {"enter", {Ch(13)}, {Enter}},
      {"tab", {Ch(9)}, {Tab}},
      {"backspace as DEL", {Ch(127)}, {Backspace}},
      {"backspace as ctrl-H", {Ch(8)}, {Backspace}},
      {"ctrl-A", {Ch(1)}, {CtrlA}},
      {"ctrl-C", {Ch(3)}, {CtrlC}},
      {"ctrl-D", {Ch(4)}, {CtrlD}},
      {"ctrl-Z", {Ch(26)}, {Key{26, 44}}},
      {"letters", Bytes("aZ"), {Char('a'), Char('Z')}},
      {"space and tilde", Bytes(" ~"), {Char(' '), Char('~')}},
      {"e acute becomes CP437 130", {Ch(0xE9)}, {Char(130)}},
      {"box glyph typed", {Ch(0x2554)}, {Char(201)}},
      {"no CP437 form: dropped", {Ch(0x20AC), Ch('x')}, {Char('x')}},
      {"C1 control: dropped", {Ch(0x9B)}, {}},
      {"typed smiley is no control key", {Ch(0x263A)}, {}},
      // Codes the terminal library recognised.
      {"F1", {Code(KEY_F(1))}, {F1}},
      {"F2", {Code(KEY_F(2))}, {F2}},
      {"F10", {Code(KEY_F(10))}, {F10}},
      {"cursor keys",
       {Code(KEY_UP), Code(KEY_DOWN), Code(KEY_LEFT), Code(KEY_RIGHT)},
       {Up, Down, Left, Right}},
      {"home end", {Code(KEY_HOME), Code(KEY_END)}, {Home, End}},
      {"pages", {Code(KEY_PPAGE), Code(KEY_NPAGE)}, {PgUp, PgDn}},
      {"ins del", {Code(KEY_IC), Code(KEY_DC)}, {Ins, Del}},
      {"shift-tab", {Code(KEY_BTAB)}, {ShiftTab}},
      {"KEY_BACKSPACE", {Code(KEY_BACKSPACE)}, {Backspace}},
      {"looked-up ctrl-home code", {Code(LookedUpCtrlHome)}, {CtrlHome}},
      {"unknown code dropped", {Code(KEY_F(40)), Code(KEY_F(2))}, {F2}},
      // xterm sequences read raw (a TERM that does not know them).
      {"xterm ctrl-home", Bytes("\x1b[1;5H"), {CtrlHome}},
      {"xterm ctrl-end", Bytes("\x1b[1;5F"), {CtrlEnd}},
      {"xterm ctrl-pgup", Bytes("\x1b[5;5~"), {CtrlPgUp}},
      {"xterm ctrl-pgdn", Bytes("\x1b[6;5~"), {CtrlPgDn}},
      {"xterm alt-home as ctrl-home", Bytes("\x1b[1;3H"), {CtrlHome}},
      {"xterm home forms", Bytes("\x1b[H\x1bOH\x1b[F\x1bOF"), {Home, Home, End, End}},
      {"xterm arrows", Bytes("\x1b[A\x1b[B\x1b[C\x1b[D"), {Up, Down, Right, Left}},
      {"application arrows", Bytes("\x1bOA\x1bOD"), {Up, Left}},
      {"xterm F1-F4", Bytes("\x1bOP\x1bOQ\x1bOR\x1bOS"), {F1, F2, F3, Extended(62)}},
      {"vt220 F5 F10", Bytes("\x1b[15~\x1b[21~"), {Extended(63), F10}},
      {"back tab", Bytes("\x1b[Z"), {ShiftTab}},
      {"keypad enter", Bytes("\x1bOM"), {Enter}},
      {"old xterm ctrl-home", Bytes("\x1bO5H"), {CtrlHome}},
      {"xterm shift-F2", Bytes("\x1b[1;2Q"), {Extended(85)}},
      {"xterm ctrl-left", Bytes("\x1b[1;5D"), {Extended(115)}},
      // tmux and the Linux console.
      {"tmux home end", Bytes("\x1b[1~\x1b[4~"), {Home, End}},
      {"tmux ins del", Bytes("\x1b[2~\x1b[3~"), {Ins, Del}},
      {"tmux pages", Bytes("\x1b[5~\x1b[6~"), {PgUp, PgDn}},
      {"rxvt home end", Bytes("\x1b[7~\x1b[8~"), {Home, End}},
      {"rxvt ctrl-home", Bytes("\x1b[7^"), {CtrlHome}},
      {"linux console F1 F5", Bytes("\x1b[[A\x1b[[E"), {F1, Extended(63)}},
      {"linux console alt-home, raw", Bytes("\x1b\x1b[1~"), {CtrlHome}},
      {"linux console alt-end, library code", {Ch(27), Code(KEY_END)}, {CtrlEnd}},
      {"linux console alt-pgup", {Ch(27), Code(KEY_PPAGE)}, {CtrlPgUp}},
      {"linux console alt-pgdn", {Ch(27), Code(KEY_NPAGE)}, {CtrlPgDn}},
      {"linux console shift-tab", Bytes("\x1b\t"), {ShiftTab}},
      // Unknown sequences vanish whole instead of leaking an Esc.
      {"focus report dropped", Bytes("\x1b[Ix"), {Char('x')}},
      {"mouse report prefix dropped", Bytes("\x1b[M"), {}},
      {"unknown tilde number", Bytes("\x1b[99~a"), {Char('a')}},
      {"overlong sequence", Bytes("\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16H"), {}},
      {"sequence cut by a control key", Bytes("\x1b[1\r"), {Enter}},
      // Alt and Esc.
      {"alt-u", Bytes("\x1bu"), {AltU}},
      {"alt-U", Bytes("\x1bU"), {AltU}},
      {"alt-a",
       Bytes("\x1b"
             "a"),
       {Extended(30)}},
      {"alt-1 alt-0",
       Bytes("\x1b"
             "1\x1b"
             "0"),
       {Extended(120), Extended(129)}},
      {"alt-O alone", Bytes("\x1bO"), {Extended(24)}},
      {"alt with punctuation: dropped", Bytes("\x1b;x"), {Char('x')}},
      {"alt-F2", {Ch(27), Code(KEY_F(2))}, {Extended(105)}},
      {"lone esc", {Ch(27)}, {Esc}},
      {"two lone escs", {Ch(27), Ch(27)}, {Esc, Esc}},
      {"esc then alt-u", Bytes("\x1b\x1bu"), {Esc, AltU}},
      {"esc u inside the delay", {Ch(27, 100), Ch('u', 100 + AltDelayMs - 1)}, {AltU}},
      {"esc u after the delay", {Ch(27, 100), Ch('u', 100 + AltDelayMs)}, {Esc, Char('u')}},
      {"esc then F2 after the delay", {Ch(27, 0), Code(KEY_F(2), AltDelayMs + 5)}, {Esc, F2}},
      {"esc [ after the delay", {Ch(27, 0), Ch('[', 40), Ch('A', 40)}, {Esc, Char('['), Char('A')}},
  };
  // Both sides are compared as text, and the case name tells which row failed.
  for (const DecodeCase& c : cases) EXPECT_EQ(Show(Decode(c.steps)), Show(c.expected)) << c.name;
}

// Follows one Esc through the wait. PendingDelayMs tells the caller how long it may sleep before
// DecodeIdle has something to release.
TEST(KeyDecode, LoneEscWaitsForTheDelay) {
  KeyDecoder decoder;
  std::deque<Key> out;
  DecodeInput(decoder, {false, 27}, 1000, out);
  // The delay counts from the time of the read, 1000, so the whole of it is left.
  EXPECT_EQ(PendingDelayMs(decoder, 1000), AltDelayMs);
  DecodeIdle(decoder, 1000 + AltDelayMs - 1, out);
  EXPECT_TRUE(out.empty());
  // One millisecond before the end nothing has been queued and 1 is left.
  EXPECT_EQ(PendingDelayMs(decoder, 1000 + AltDelayMs - 1), 1);
  DecodeIdle(decoder, 1000 + AltDelayMs, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out.front(), keys::Esc);
  // With no Esc held back there is nothing to wait for, which is reported as -1, not 0.
  EXPECT_EQ(PendingDelayMs(decoder, 2000), -1);
}

// A code registered twice keeps its last meaning, so the order of AddKeyCode calls matters:
// entries meant to override must be added afterwards.
TEST(KeyDecode, LaterCodeReplacesEarlier) {
  KeyDecoder decoder;
  AddKeyCode(decoder.codes, 7000, keys::Home);
  AddKeyCode(decoder.codes, 7000, keys::CtrlPgDn);
  std::deque<Key> out;
  DecodeInput(decoder, {true, 7000}, 0, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out.front(), keys::CtrlPgDn);
}

}  // namespace
}  // namespace console
