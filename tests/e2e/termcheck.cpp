// Small runs of the terminal backend for the end-to-end tests:
//   termcheck frame      a framed, coloured screen with control bytes in it;
//                        any key toggles the cursor shape, Esc ends it
//   termcheck messages   console lines, then an end that keeps them
//   termcheck wait FILE  writes "pid <n>" to FILE, then waits for keys forever;
//                        on SIGINT, SIGTERM or SIGHUP the interrupt handler
//                        adds "closed" to FILE
//   termcheck batch      batch mode: console lines, a key read, a beep
//   termcheck leave      console lines, then main returns without Stop
//   termcheck crash      shows a screen; at the first key it writes to a page it may not
//   termcheck spin N [US]  N calls of ReadKey, a progress cell changing on each
//                        and US microseconds of work after each,
//                        then a line with the read and write system calls made
//                        and the milliseconds taken
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/console/console.h"
#include "platform/console/keys.h"

namespace {

using namespace console;

void Put(int row, int column, std::string_view text, std::uint8_t attr) {
  Cell* cells = Buffer();
  for (unsigned char c : text) cells[(row - 1) * Columns + (column++ - 1)] = MakeCell(c, attr);
}

int Frame() {
  Put(1, 1, std::string(Columns, ' '), 0x4F);
  Put(1, 3, "TERMCHECK", 0x4F);
  // A double frame in yellow on blue, rows 3-7, columns 2-41.
  const std::uint8_t frame = 0x1E;
  Put(3, 2, "\xC9" + std::string(38, '\xCD') + "\xBB", frame);
  for (int row = 4; row <= 6; ++row) {
    Put(row, 2, "\xBA", frame);
    Put(row, 3, std::string(38, ' '), 0x70);
    Put(row, 41, "\xBA", frame);
  }
  Put(7, 2, "\xC8" + std::string(38, '\xCD') + "\xBC", frame);
  Put(4, 4, "Blocks \xB0\xB1\xB2\xDB\xDC\xDF\xFE caf\x82", 0x70);
  // Bytes that are controls on a terminal: ESC, CSI, BEL, ESC [ 2 J, NUL.
  Put(5, 4,
      std::string("Controls \x1b\x9b\x07\x1b[2J\x01\x1a\x7f", 19) + std::string(1, '\0') + "|",
      0x70);
  Put(9, 1, "bright white on red", 0x4F);
  Put(10, 1, "cyan on black", 0x03);
  Put(11, 1, "blinking", 0x87);
  SetCursor(5, 30);
  bool insert = false;
  for (;;) {
    SetCursorShape(insert ? 3 : 6, 7);
    Put(12, 1, insert ? "shape insert   " : "shape overwrite", 0x07);
    Key key = NextKey();
    if (key == keys::Esc) break;
    insert = !insert;
  }
  Stop(Leave::Cleared);
  return 0;
}

int Messages() {
  Put(1, 1, std::string(Columns, ' '), 0x4F);
  Put(1, 2, "TERMCHECK messages", 0x4F);
  SetCursor(3, 1);
  PrintLine("Checking SAMPLE.DBF");
  Print("Box \xC9\xCD\xBB ");
  PrintLine("caf\x82");
  PrintLine("Ending....");
  Beep();
  Stop(Leave::KeepMessages);
  return 0;
}

int MarkerFd = -1;

void CloseFiles() {
  if (MarkerFd >= 0) {
    ssize_t written = write(MarkerFd, "closed\n", 7);
    (void)written;
    close(MarkerFd);
  }
}

int Wait(const char* marker) {
  MarkerFd = open(marker, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  char pid[32];
  int length = std::snprintf(pid, sizeof pid, "pid %d\n", static_cast<int>(getpid()));
  if (MarkerFd < 0 || write(MarkerFd, pid, static_cast<std::size_t>(length)) != length) return 1;
  SetInterruptHandler(CloseFiles);
  PrintLine("WAITING");
  Present();
  for (;;) {
    Key key = NextKey();
    char line[40];
    std::snprintf(line, sizeof line, "key %d,%d", key.ascii, key.scan);
    PrintLine(line);
  }
}

int Batch() {
  PrintLine("batch line");
  Key key;
  const bool read = ReadKey(key);
  const Key next = NextKey();
  char line[64];
  std::snprintf(line, sizeof line, "read=%d next=%d,%d", read, next.ascii, next.scan);
  PrintLine(line);
  Beep();
  Stop(Leave::KeepMessages);
  return 0;
}

int LeaveWithoutStop() {
  SetCursor(3, 1);
  PrintLine("Left without Stop");
  return 0;
}

int Crash() {
  PrintLine("CRASHING");
  NextKey();
  // A page that may not be touched: a real fault, and no undefined behaviour
  // for a sanitizer to stop first.
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return 1;
  *static_cast<volatile int*>(page) = 1;
  return 0;
}

// The read and write system calls this process has made so far.
void SystemCalls(long long& reads, long long& writes) {
  std::ifstream io("/proc/self/io");
  std::string name;
  long long value = 0;
  reads = writes = -1;
  while (io >> name >> value) {
    if (name == "syscr:") reads = value;
    if (name == "syscw:") writes = value;
  }
}

// Busy for about us microseconds, the way a conversion works on one record.
void Work(long long us) {
  if (us <= 0) return;
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(us);
  while (std::chrono::steady_clock::now() < until) {
  }
}

int Spin(long long calls, long long work_us) {
  PrintLine("SPINNING");
  long long reads0, writes0, reads1, writes1;
  SystemCalls(reads0, writes0);
  long long keys_read = 0;
  Key key;
  const auto start = std::chrono::steady_clock::now();
  for (long long i = 0; i < calls; ++i) {
    Buffer()[2 * Columns] = MakeCell(static_cast<std::uint8_t>('0' + i % 10), 0x0F);
    if (ReadKey(key)) ++keys_read;
    Work(work_us);
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  SystemCalls(reads1, writes1);
  char line[160];
  std::snprintf(line, sizeof line, "calls=%lld keys=%lld reads=%lld writes=%lld ms=%lld", calls,
                keys_read, reads1 - reads0, writes1 - writes0,
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
  PrintLine(line);
  Stop(Leave::KeepMessages);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: termcheck frame|messages|batch|leave|wait FILE|crash|spin N [US]\n");
    return 2;
  }
  const std::string mode = argv[1];
  if (Start(mode == "batch" ? Mode::Batch : Mode::Interactive) != 0) {
    std::fprintf(stderr, "termcheck: needs a terminal\n");
    return 2;
  }
  if (mode == "batch") return Batch();
  if (mode == "leave") return LeaveWithoutStop();
  if (mode == "frame") return Frame();
  if (mode == "messages") return Messages();
  if (mode == "wait" && argc > 2) return Wait(argv[2]);
  if (mode == "crash") return Crash();
  if (mode == "spin" && argc > 2)
    return Spin(std::atoll(argv[2]), argc > 3 ? std::atoll(argv[3]) : 0);
  Stop(Leave::Cleared);
  std::fprintf(stderr, "termcheck: unknown mode\n");
  return 2;
}
