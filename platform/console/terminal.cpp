// The terminal backend: the cell buffer shown through ncursesw, terminal input
// read into a queue and decoded to PC keys, the terminal bell for the speaker.
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>

#include "platform/console/colours.h"
#include "platform/console/cp437.h"
#include "platform/console/key_decode.h"
#include "platform/console/keys.h"
#include "platform/console/poll_schedule.h"
#include "platform/console/state.h"

namespace console {
namespace {

// During a conversion the screen is pushed at most this often.
constexpr long long PresentIntervalUs = 40000;
// Five ticks of the PC clock, 1/18.2 s each.
constexpr long BeepNs = 275'000'000;
// Esc answers to give after the terminal went away before the program is ended.
constexpr int HangupAnswers = 100;
// Codes given to the fallback sequences; far above the library's own.
constexpr int FirstPrivateCode = 0x4000;

enum class CursorStyle {
  Sequence,    // DECSCUSR through the terminfo Ss template
  Visibility,  // curs_set: very visible for insert, normal for overwrite
};

// What the terminal session does with a signal; the dispositions it changes
// are restored at Stop.
enum class SignalRole {
  Untouched,  // the default does not end the program (SIGCHLD, SIGCONT, ...)
  Interrupt,  // SIGINT, SIGTERM, SIGHUP: the conversion's hook, the terminal, the default
  Ending,     // any other sent signal that ends the program: the terminal, the default
  Crash,      // a fault of the program: the terminal, then the handler before ours
  Library,    // the screen library's own (resize, stop)
  Ignored,    // a write that fails with EPIPE or EFBIG is reported by the programs
};

// Every signal whose default ends the program restores the terminal first:
// SIGQUIT, the user signals, the timers and the real-time signals as much as
// SIGINT. Only the three interrupts, which the conversions hold between two
// records, reach the conversion's hook; the others end the program where it
// is, as they would without a terminal. A write to a pipe whose reader has
// gone, or past the file-size limit, is not a reason to end: it fails, and
// the programs say why.
SignalRole RoleOf(int sig) {
  switch (sig) {
    case SIGINT:
    case SIGTERM:
    case SIGHUP:
      return SignalRole::Interrupt;
    case SIGKILL:
    case SIGSTOP:
    case SIGCHLD:
    case SIGCONT:
    case SIGTTIN:
    case SIGTTOU:
    case SIGURG:
      return SignalRole::Untouched;
    case SIGWINCH:
    case SIGTSTP:
      return SignalRole::Library;
    case SIGPIPE:
    case SIGXFSZ:
      return SignalRole::Ignored;
    case SIGSEGV:
    case SIGABRT:
    case SIGBUS:
    case SIGFPE:
    case SIGILL:
    case SIGTRAP:
    case SIGSYS:
      return SignalRole::Crash;
    default:
      break;
  }
  // The numbers between the classic signals and SIGRTMIN belong to the C
  // library's threads.
  if (sig > SIGSYS && sig < SIGRTMIN) return SignalRole::Untouched;
  return SignalRole::Ending;
}

struct Terminal {
  bool active = false;
  SCREEN* screen = nullptr;
  int colours = 0;
  std::array<short, 256> pairs{};  // index foreground * 16 + background; 0 = not yet made
  short next_pair = 1;

  std::array<Cell, Rows * Columns> shown{};
  bool shown_valid = false;
  bool too_small = false;
  bool force_present = true;
  unsigned long long shown_generation = 0;
  int shown_insert = -1;
  long long last_present_us = 0;

  CursorStyle cursor_style = CursorStyle::Visibility;
  std::string style_template;
  bool alternate_screen = false;
  std::string clear_bytes;

  KeyDecoder decoder;
  std::deque<Key> queue;
  PollSchedule schedule;
  int next_code = FirstPrivateCode;
  int hangup_answers = -1;  // Esc answers given since the terminal went away; -1: it is there

  std::string old_ctype;
  termios saved_termios{};
  bool atexit_registered = false;
};

Terminal& T() {
  static Terminal t;
  return t;
}

// Written by the signal handlers; filled at Start, so they never allocate.
std::array<char, 512> RestoreBytes;
std::size_t RestoreLength = 0;
termios SignalTermios;
volatile std::sig_atomic_t SignalArmed = 0;
// The dispositions before Start, by signal number; a crash handler hands on
// to the one it replaced.
struct sigaction SavedActions[NSIG];
// A batch run's SIGXFSZ is ignored between Start and Stop.
bool BatchSignalsSet = false;

long long NowUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

bool Valid(const char* cap) { return cap != nullptr && cap != reinterpret_cast<const char*>(-1); }

// A terminfo string without its "$<n>" padding marks, ready to be written raw.
std::string Unpadded(const char* cap) {
  std::string out;
  if (!Valid(cap)) return out;
  for (const char* p = cap; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

void WriteAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

void RestoreFromSignal() {
  if (!SignalArmed) return;
  SignalArmed = 0;
  WriteAll(STDOUT_FILENO, RestoreBytes.data(), RestoreLength);
  tcsetattr(STDIN_FILENO, TCSANOW, &SignalTermios);
}

// Restores the terminal, then lets sig take its default course.
void EndBySignal(int sig) {
  RestoreFromSignal();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(sig, &fallback, nullptr);
  raise(sig);  // delivered when the handler returns: the usual status
}

extern "C" void OnInterrupt(int sig) {
  int saved_errno = errno;
  if (auto handler = detail::InterruptHandler.load()) handler();
  EndBySignal(sig);
  errno = saved_errno;
}

extern "C" void OnEnding(int sig) {
  int saved_errno = errno;
  if (auto handler = detail::InterruptHandler.load()) handler();
  EndBySignal(sig);
  errno = saved_errno;
}

extern "C" void OnCrash(int sig, siginfo_t* info, void*) {
  RestoreFromSignal();
  sigaction(sig, &SavedActions[sig], nullptr);
  // A fault repeats by itself when the handler returns; a sent signal is sent again.
  if (info == nullptr || info->si_code <= 0) raise(sig);
}

#if defined(__SANITIZE_ADDRESS__)
extern "C" void __sanitizer_set_death_callback(void (*callback)());
// A sanitizer ends the process without a signal after its report.
void OnSanitizerDeath() { RestoreFromSignal(); }
#endif

void SaveSignals() {
  for (int sig = 1; sig < NSIG; ++sig)
    if (RoleOf(sig) != SignalRole::Untouched) sigaction(sig, nullptr, &SavedActions[sig]);
}

void RestoreSignals() {
  for (int sig = 1; sig < NSIG; ++sig)
    if (RoleOf(sig) != SignalRole::Untouched) sigaction(sig, &SavedActions[sig], nullptr);
}

void InstallSignals() {
  // One ending signal at a time: a second one waits until the first has
  // ended the program.
  struct sigaction interrupt {};
  sigemptyset(&interrupt.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    const SignalRole role = RoleOf(sig);
    if (role == SignalRole::Interrupt || role == SignalRole::Ending)
      sigaddset(&interrupt.sa_mask, sig);
  }
  interrupt.sa_handler = OnInterrupt;
  struct sigaction ending = interrupt;
  ending.sa_handler = OnEnding;
  struct sigaction crash {};
  sigemptyset(&crash.sa_mask);
  crash.sa_sigaction = OnCrash;
  crash.sa_flags = SA_SIGINFO;
  struct sigaction ignore {};
  sigemptyset(&ignore.sa_mask);
  ignore.sa_handler = SIG_IGN;
  for (int sig = 1; sig < NSIG; ++sig) {
    switch (RoleOf(sig)) {
      case SignalRole::Interrupt:
      case SignalRole::Ending:
        // A signal the caller ignores (nohup) stays ignored.
        if (SavedActions[sig].sa_handler != SIG_IGN)
          sigaction(sig, RoleOf(sig) == SignalRole::Interrupt ? &interrupt : &ending, nullptr);
        break;
      case SignalRole::Crash:
        sigaction(sig, &crash, nullptr);
        break;
      case SignalRole::Ignored:
        sigaction(sig, &ignore, nullptr);
        break;
      case SignalRole::Untouched:
      case SignalRole::Library:
        break;
    }
  }
}

std::string StyleBytes(int style) {
  const Terminal& t = T();
  if (t.cursor_style != CursorStyle::Sequence) return {};
  return Unpadded(tiparm(t.style_template.c_str(), style));
}

void BuildRestoreBytes() {
  std::string bytes = "\x18";  // cancels an escape sequence cut short by the signal
  bytes += Unpadded(tigetstr("sgr0"));
  bytes += StyleBytes(0);
  bytes += Unpadded(tigetstr("cnorm"));
  bytes += Unpadded(tigetstr("rmkx"));
  bytes += Unpadded(tigetstr("rmcup"));
  RestoreLength = std::min(bytes.size(), RestoreBytes.size());
  std::memcpy(RestoreBytes.data(), bytes.data(), RestoreLength);
}

void AtExit() { Stop(Leave::KeepMessages); }

// Binds the keys whose codes depend on the terminal type.
void BindKeys() {
  Terminal& t = T();
  t.decoder = KeyDecoder{};
  AddStandardKeyCodes(t.decoder.codes);
  struct Named {
    const char* name;
    Key key;
  };
  const Named named[] = {
      {"kHOM5", keys::CtrlHome}, {"kEND5", keys::CtrlEnd},  {"kPRV5", keys::CtrlPgUp},
      {"kNXT5", keys::CtrlPgDn}, {"kHOM3", keys::CtrlHome}, {"kEND3", keys::CtrlEnd},
      {"kPRV3", keys::CtrlPgUp}, {"kNXT3", keys::CtrlPgDn},
  };
  for (const Named& n : named) {
    const char* seq = tigetstr(n.name);
    if (!Valid(seq)) continue;
    int code = key_defined(seq);
    if (code > 0) AddKeyCode(t.decoder.codes, code, n.key);
  }
  // xterm's forms, so that a TERM that does not match the terminal still works.
  const std::pair<const char*, Key> fallbacks[] = {
      {"\x1b[1;5H", keys::CtrlHome}, {"\x1b[1;5F", keys::CtrlEnd},  {"\x1b[5;5~", keys::CtrlPgUp},
      {"\x1b[6;5~", keys::CtrlPgDn}, {"\x1b[1;3H", keys::CtrlHome}, {"\x1b[1;3F", keys::CtrlEnd},
      {"\x1b[5;3~", keys::CtrlPgUp}, {"\x1b[6;3~", keys::CtrlPgDn}, {"\x1b[1~", keys::Home},
      {"\x1b[4~", keys::End},        {"\x1b[H", keys::Home},        {"\x1b[F", keys::End},
      {"\x1bOH", keys::Home},        {"\x1bOF", keys::End},         {"\x1b[Z", keys::ShiftTab},
  };
  for (const auto& [seq, key] : fallbacks) {
    int code = key_defined(seq);
    if (code == 0) {
      code = t.next_code++;
      if (define_key(seq, code) != OK) continue;
    }
    // A negative code: the sequence is a prefix of another; the decoder reads it raw.
    if (code > 0) AddKeyCode(t.decoder.codes, code, key);
  }
}

void ChooseCursorStyle() {
  Terminal& t = T();
  const char* ss = tigetstr("Ss");
  const char* term = std::getenv("TERM");
  if (Valid(ss)) {
    t.cursor_style = CursorStyle::Sequence;
    t.style_template = ss;
  } else if (term != nullptr && std::strncmp(term, "xterm", 5) == 0) {
    t.cursor_style = CursorStyle::Sequence;
    t.style_template = "\x1b[%p1%d q";
  } else {
    t.cursor_style = CursorStyle::Visibility;
  }
}

short PairFor(int foreground, int background) {
  Terminal& t = T();
  if (foreground < 0 || background < 0) return 0;
  short& pair = t.pairs[(foreground & 15) * 16 + (background & 15)];
  if (pair == 0 && t.next_pair < COLOR_PAIRS) {
    if (init_extended_pair(t.next_pair, foreground, background) == OK) pair = t.next_pair++;
  }
  return pair;
}

void SetCell(cchar_t& out, Cell cell) {
  const TerminalColours c = MapAttribute(static_cast<std::uint8_t>(cell >> 8), T().colours);
  attr_t attrs = A_NORMAL;
  if (c.bold) attrs |= A_BOLD;
  if (c.blink) attrs |= A_BLINK;
  if (c.reverse) attrs |= A_REVERSE;
  wchar_t text[2] = {static_cast<wchar_t>(Cp437Glyph(static_cast<std::uint8_t>(cell & 0xFF))), 0};
  setcchar(&out, text, attrs, PairFor(c.foreground, c.background), nullptr);
}

void ShowNotice() {
  erase();
  char text[96];
  std::snprintf(text, sizeof text, "Please enlarge the terminal to %d x %d (now %d x %d).", Columns,
                Rows, COLS, LINES);
  mvaddnstr(0, 0, text, COLS);
  wnoutrefresh(stdscr);
  doupdate();
}

// The cursor shape goes straight to the terminal after a refresh: the
// library has flushed its own output by then, so the order is kept.
void ShowCursorShape(bool insert) {
  Terminal& t = T();
  if (t.shown_insert == static_cast<int>(insert)) return;
  t.shown_insert = insert;
  if (t.cursor_style == CursorStyle::Sequence) {
    const std::string bytes = StyleBytes(insert ? 1 : 3);  // blinking block, blinking underline
    WriteAll(STDOUT_FILENO, bytes.data(), bytes.size());
  } else {
    curs_set(insert ? 2 : 1);
  }
}

void Draw() {
  Terminal& t = T();
  detail::BeforeShow();
  const detail::State& s = detail::Shared();
  t.force_present = false;
  t.shown_generation = s.generation;
  t.last_present_us = NowUs();
  if (LINES < Rows || COLS < Columns) {
    t.too_small = true;
    t.shown_valid = false;
    ShowNotice();
    return;
  }
  if (t.too_small) {
    erase();
    t.too_small = false;
  }
  std::array<cchar_t, Columns> line;
  for (int row = 0; row < Rows; ++row) {
    const Cell* cells = s.cells.data() + row * Columns;
    Cell* shown = t.shown.data() + row * Columns;
    if (t.shown_valid && std::memcmp(cells, shown, Columns * sizeof(Cell)) == 0) continue;
    for (int col = 0; col < Columns; ++col) SetCell(line[col], cells[col]);
    mvwadd_wchnstr(stdscr, row, 0, line.data(), Columns);
    std::memcpy(shown, cells, Columns * sizeof(Cell));
  }
  t.shown_valid = true;
  wmove(stdscr, s.cursor_row - 1, s.cursor_column - 1);
  wnoutrefresh(stdscr);
  doupdate();
  ShowCursorShape(s.shape_end - s.shape_start >= 4);
}

void OnResize() {
  Terminal& t = T();
  erase();
  clearok(curscr, TRUE);
  t.shown_valid = false;
  t.force_present = true;
}

// Moves whatever the terminal has sent into the key queue.
void Pump() {
  Terminal& t = T();
  for (int budget = 4096; budget > 0; --budget) {
    wint_t ch = 0;
    int result = wget_wch(stdscr, &ch);
    if (result == ERR) break;
    const long long now_ms = NowUs() / 1000;
    if (result == KEY_CODE_YES) {
      if (ch == KEY_RESIZE) {
        OnResize();
        continue;
      }
      DecodeInput(t.decoder, TerminalInput{true, static_cast<int>(ch)}, now_ms, t.queue);
    } else {
      DecodeInput(t.decoder, TerminalInput{false, static_cast<int>(ch)}, now_ms, t.queue);
    }
  }
  DecodeIdle(t.decoder, NowUs() / 1000, t.queue);
  if (t.force_present) Draw();
}

// The terminal is gone: questions are answered with Esc, so that the program
// can end in order; one that keeps asking ends as a hang-up would end it.
Key AnswerHangup() {
  Terminal& t = T();
  if (++t.hangup_answers > HangupAnswers) {
    if (auto handler = detail::InterruptHandler.load()) handler();
    RestoreFromSignal();
    _exit(128 + SIGHUP);
  }
  return keys::Esc;
}

bool PopKey(Key& key) {
  Terminal& t = T();
  if (t.queue.empty()) return false;
  key = t.queue.front();
  t.queue.pop_front();
  return true;
}

void RestoreLocale() {
  Terminal& t = T();
  if (!t.old_ctype.empty()) std::setlocale(LC_CTYPE, t.old_ctype.c_str());
  t.old_ctype.clear();
}

// The used rows of the buffer as UTF-8 lines, trailing blanks and blank rows dropped.
std::string MessageText() {
  const detail::State& s = detail::Shared();
  std::string text;
  std::size_t keep = 0;
  for (int row = 0; row < s.cursor_row; ++row) {
    std::string line;
    int last = Columns;
    while (last > 0) {
      unsigned char ch = s.cells[row * Columns + last - 1] & 0xFF;
      if (ch != ' ' && ch != 0 && ch != 255) break;
      --last;
    }
    for (int col = 0; col < last; ++col)
      AppendUtf8(line, Cp437Glyph(static_cast<std::uint8_t>(s.cells[row * Columns + col] & 0xFF)));
    text += line;
    text += '\n';
    if (last > 0) keep = text.size();
  }
  text.resize(keep);
  return text;
}

int StartInteractive() {
  Terminal& t = T();
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return 1;
  if (tcgetattr(STDIN_FILENO, &t.saved_termios) != 0) return 1;

  const char* ctype = std::setlocale(LC_CTYPE, nullptr);
  t.old_ctype = ctype != nullptr ? ctype : "C";
  // Only the character type: numbers in files must keep the C locale's form.
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");

  SaveSignals();
  t.screen = newterm(nullptr, stdout, stdin);
  if (t.screen == nullptr) {
    RestoreSignals();
    RestoreLocale();
    return 2;
  }
  set_term(t.screen);
  raw();
  noecho();
  nonl();
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  // Output stops for no key: a refresh cut short would stay half drawn.
  typeahead(-1);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  set_escdelay(AltDelayMs);
  t.colours = 0;
  if (has_colors() && start_color() == OK) t.colours = COLORS;
  t.pairs.fill(0);
  t.next_pair = 1;

  BindKeys();
  ChooseCursorStyle();
  t.alternate_screen = Valid(tigetstr("smcup"));
  t.clear_bytes = Unpadded(tigetstr("clear"));
  t.queue.clear();
  t.schedule = PollSchedule{};
  detail::KeyCountdown = 1;
  t.hangup_answers = -1;
  t.shown_valid = false;
  t.too_small = false;
  t.force_present = true;
  t.shown_insert = -1;

  SignalTermios = t.saved_termios;
  BuildRestoreBytes();
  InstallSignals();
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_set_death_callback(OnSanitizerDeath);
#endif
  SignalArmed = 1;
  if (!t.atexit_registered) t.atexit_registered = std::atexit(AtExit) == 0;
  t.active = true;
  return 0;
}

}  // namespace

namespace detail {
void BatchWrite(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }
}  // namespace detail

int Start(Mode mode) {
  if (T().active) return 0;
  if (mode == Mode::Interactive) {
    int code = StartInteractive();
    if (code != 0) return code;
  } else if (!BatchSignalsSet) {
    // Without a screen too, a write past the file-size limit fails with
    // EFBIG and is reported, instead of ending the program without a word.
    struct sigaction ignore {};
    sigemptyset(&ignore.sa_mask);
    ignore.sa_handler = SIG_IGN;
    BatchSignalsSet = sigaction(SIGXFSZ, &ignore, &SavedActions[SIGXFSZ]) == 0;
  }
  detail::Shared().mode = mode;
  detail::ResetState();
  if (mode == Mode::Interactive) Draw();
  return 0;
}

void Stop(Leave leave) {
  Terminal& t = T();
  if (BatchSignalsSet) {
    sigaction(SIGXFSZ, &SavedActions[SIGXFSZ], nullptr);
    BatchSignalsSet = false;
  }
  if (!t.active) return;
  t.active = false;
  SignalArmed = 0;
  if (t.cursor_style == CursorStyle::Sequence) {
    const std::string bytes = StyleBytes(0);
    WriteAll(STDOUT_FILENO, bytes.data(), bytes.size());
  }
  curs_set(1);
  endwin();
  delscreen(t.screen);
  t.screen = nullptr;
  RestoreSignals();
  tcsetattr(STDIN_FILENO, TCSANOW, &t.saved_termios);
  RestoreLocale();

  std::string out;
  // Without an alternate screen the program's screen is still showing.
  if (!t.alternate_screen) out = t.clear_bytes;
  if (leave == Leave::KeepMessages) out += MessageText();
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

void Present() {
  Terminal& t = T();
  if (!t.active) return;
  detail::BeforeShow();
  if (!t.force_present && t.shown_generation == detail::Shared().generation) return;
  Draw();
}

bool detail::LookForKey(Key& key) {
  Terminal& t = T();
  // Keys already queued are taken one per call.
  KeyCountdown = 1;
  if (PopKey(key)) return true;
  if (!t.active) return false;
  const long long now = NowUs();
  const bool due = ReadDue(t.schedule, now);
  KeyCountdown = t.schedule.stride;
  if (!due) return false;
  Pump();
  detail::BeforeShow();
  if (t.shown_generation != detail::Shared().generation &&
      now - t.last_present_us >= PresentIntervalUs)
    Draw();
  if (!PopKey(key)) return false;
  KeyCountdown = 1;
  return true;
}

Key NextKey() {
  Terminal& t = T();
  Key key;
  if (!t.active) return PopKey(key) ? key : keys::Esc;
  if (t.hangup_answers >= 0) return AnswerHangup();
  for (;;) {
    Present();
    Pump();
    MarkRead(t.schedule, NowUs());
    detail::KeyCountdown = 1;
    if (PopKey(key)) return key;
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    int ready = poll(&fd, 1, PendingDelayMs(t.decoder, NowUs() / 1000));
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      Pump();
      if (PopKey(key)) return key;
      break;
    }
  }
  t.hangup_answers = 0;
  return AnswerHangup();
}

void Beep() {
  if (!T().active) return;
  Present();
  beep();
  timespec pause{0, BeepNs};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

}  // namespace console
