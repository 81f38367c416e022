// The library's settings from the environment: DBFILES (file handles, 6 to
// 255) sets how many tables may be open at once, DBPOOL (KB) the size of each
// open table's page buffer. DBHEAP, the memory to leave to the program, asks
// nothing of us: buffers are taken only as tables open.
#pragma once

#include <cstdint>

namespace tablelib {

constexpr int DefaultFileHandles = 20;
constexpr int ReservedFileHandles = 5;  // the standard devices' handles
constexpr std::uint64_t DefaultPoolKb = 64;
constexpr std::uint64_t MinPoolKb = 8;
constexpr std::uint64_t MaxPoolKb = 1 << 20;  // beyond this a pool is never granted

// Table slots for a DBFILES value (nullptr when unset): the handles less the
// reserved ones, from the default when the value is unset, not a whole number
// or outside 6 to 255.
int TableSlotsFor(const char* dbfiles);

// Page buffer KB for a DBPOOL value (nullptr when unset): the default when
// unset or not a whole number, at least MinPoolKb, and as large as asked
// otherwise (saturating), so that the caller can refuse it.
std::uint64_t PoolKbFor(const char* dbpool);

struct Settings {
  int table_slots = DefaultFileHandles - ReservedFileHandles;
  std::uint64_t pool_kb = DefaultPoolKb;
};

// The settings of the current environment.
Settings ReadSettings();

}  // namespace tablelib
