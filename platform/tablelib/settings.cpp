/*
 * Turns the text of two environment variables into numbers that the rest of the library can use
 * without checking them again. Unusable text falls back to a default, and ReadSettings hands the
 * results over in one Settings.
 */
#include "platform/tablelib/settings.h"

#include <cstdint>
#include <cstdlib>

namespace tablelib {

namespace {

// A whole number with an optional sign between optional blanks, its size
// saturating at max; false when the text is anything else.
bool ParseWhole(const char* text, std::uint64_t max, std::uint64_t& value, bool& negative) {
  if (text == nullptr) return false;
  while (*text == ' ') ++text;
  negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  bool digits = false;
  value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    digits = true;
    const std::uint64_t digit = static_cast<std::uint64_t>(*text - '0');
    // The test runs before the multiplication, so value never passes max or wraps. With max 1000,
    // 100 followed by 1 compares 100 with 999 / 10 = 99 and gives 1000, where it stays.
    value = value > (max - digit) / 10 ? max : value * 10 + digit;
  }
  while (*text == ' ') ++text;
  return digits && *text == '\0';
}

}  // namespace

int TableSlotsFor(const char* dbfiles) {
  std::uint64_t handles = 0;
  bool negative = false;
  if (!ParseWhole(dbfiles, 1000, handles, negative) || negative || handles < 6 || handles > 255)
    handles = DefaultFileHandles;
  return static_cast<int>(handles) - ReservedFileHandles;
}

std::uint64_t PoolKbFor(const char* dbpool) {
  std::uint64_t kb = 0;
  bool negative = false;
  // The limit keeps the result times 1024 within 64 bits when it is turned into bytes.
  if (!ParseWhole(dbpool, UINT64_MAX / 1024, kb, negative)) return DefaultPoolKb;
  return negative || kb < MinPoolKb ? MinPoolKb : kb;
}

Settings ReadSettings() {
  Settings settings;
  settings.table_slots = TableSlotsFor(std::getenv("DBFILES"));
  settings.pool_kb = PoolKbFor(std::getenv("DBPOOL"));
  return settings;
}

}  // namespace tablelib
