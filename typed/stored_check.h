// The import's check that an N, D or L field stored as read is a value of
// its type, at the pace of the plain import: kernels that take the common
// forms of the stored bytes at once and leave every other form to
// IsValidStored, the one rule (a kernel never refuses: false means "ask the
// rule"). Each reads its field where the record holds it; the N kernels read
// 16 bytes from the field's start, which the record's slack makes readable.
//
// A whole record is taken first, by a record kernel: the N and D fields that
// lie near each other in groups of two windows of 32 bytes, each from the
// start of a field it holds whole. A group's verdict (CommonGroup: a few
// operations on 64-bit masks of its digits, blanks and the signs and
// points a number may have) depends only on the group's shape, its bytes
// with each digit as '0', so a kernel compares the shape with the last one
// taken, which stays the same while the numbers keep their lengths, and
// classifies the bytes only for a new one. A record it does not take goes
// field by field to the kernels above.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace typed {

// The widest N field the number kernels take.
constexpr std::size_t CommonNumberWidth = 16;

// A date of eight digits, a year from 0001, a month and a day up to 28, or
// eight blanks.
inline bool CommonStoredDate(const char* field) {
  std::uint64_t eight;
  std::memcpy(&eight, field, 8);
  // Each byte a digit: its high half is 3 and its low half plus 6 stays
  // below 16.
  constexpr std::uint64_t Zeros = 0x3030303030303030ULL;
  const std::uint64_t less = eight - Zeros;
  if ((eight & 0xF0F0F0F0F0F0F0F0ULL) != Zeros ||
      ((less + 0x0606060606060606ULL) & 0xF0F0F0F0F0F0F0F0ULL) != 0)
    return eight == 0x2020202020202020ULL;
  const int month = (field[4] - '0') * 10 + (field[5] - '0');
  const int day = (field[6] - '0') * 10 + (field[7] - '0');
  return (eight & 0xFFFFFFFFULL) != 0x30303030ULL && month >= 1 && month <= 12 && day >= 1 &&
         day <= 28;
}

// The one-byte logicals as stored, blank and "?" (not set) among them: the
// rule for a one-byte L field, as other readers take it (a tab or a 0 byte
// is none).
inline constexpr std::array<bool, 256> StoredLogicals = [] {
  std::array<bool, 256> valid{};
  for (char c : std::string_view(" ?TtYyFfNn")) valid[static_cast<unsigned char>(c)] = true;
  return valid;
}();

inline bool CommonStoredLogical(char field) {
  return StoredLogicals[static_cast<unsigned char>(field)];
}

// The number kernels' verdict on the masks of a field of width bytes (bit
// i for byte i, nothing past the width): an optional minus, digits, an
// optional point between digits, then blanks to the end, or blanks only.
inline bool CommonNumberMasks(unsigned digits, unsigned blanks, unsigned points, bool minus,
                              std::size_t width) {
  const unsigned all = (1U << width) - 1;
  digits &= all;
  const unsigned value = all & ~blanks;
  // The blanks all after the value.
  if ((value & (value + 1)) != 0) return false;
  unsigned others = value & ~digits;
  if (others == 0) return true;
  if (minus) others &= ~1U;
  if (others == 0) return (digits & 2) != 0;
  // One point, a digit on each side of it.
  return (others & (others - 1)) == 0 && (others & points) != 0 && (digits & (others >> 1)) != 0 &&
         (digits & (others << 1)) != 0;
}

// The high bits of the eight bytes as eight bits, byte i at bit i.
inline unsigned HighBitsOf(std::uint64_t high) {
  return static_cast<unsigned>(((high >> 7) * 0x0102040810204080ULL) >> 56);
}

// Portable: the masks of two 64-bit words.
inline bool CommonStoredNumberWords(const char* field, std::size_t width) {
  constexpr std::uint64_t Each = 0x0101010101010101ULL;
  constexpr std::uint64_t High = 0x8080808080808080ULL;
  const auto digits = [](std::uint64_t word) {
    const std::uint64_t low = word & ~High;
    return (low + 0x50 * Each) & (0xB9 * Each - low) & ~word & High;
  };
  const auto equal = [](std::uint64_t word, std::uint8_t byte) {
    const std::uint64_t differ = word ^ (byte * Each);
    return ~(((differ & ~High) + ~High) | differ) & High;
  };
  std::uint64_t head;
  std::uint64_t tail;
  std::memcpy(&head, field, 8);
  std::memcpy(&tail, field + 8, 8);
  const unsigned digit_bits = HighBitsOf(digits(head)) | HighBitsOf(digits(tail)) << 8;
  const unsigned blank_bits = HighBitsOf(equal(head, ' ')) | HighBitsOf(equal(tail, ' ')) << 8;
  const unsigned point_bits = HighBitsOf(equal(head, '.')) | HighBitsOf(equal(tail, '.')) << 8;
  return CommonNumberMasks(digit_bits, blank_bits, point_bits, field[0] == '-', width);
}

#if defined(__SSE2__)
// SSE2: the masks of one 16-byte load.
inline bool CommonStoredNumberSse2(const char* field, std::size_t width) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(field));
  // A digit less '0' is at most 9, unsigned.
  const __m128i less = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
  const __m128i nine = _mm_set1_epi8(9);
  const auto digits =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(less, nine), nine)));
  const auto blanks =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '))));
  const auto points =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.'))));
  return CommonNumberMasks(digits, blanks, points, field[0] == '-', width);
}
#endif

// The number kernel of this machine, for a field of 1 to CommonNumberWidth
// bytes.
inline bool CommonStoredNumber(const char* field, std::size_t width) {
#if defined(__SSE2__)
  return CommonStoredNumberSse2(field, width);
#else
  return CommonStoredNumberWords(field, width);
#endif
}

// The bytes of one window, from the start of its first field.
constexpr std::size_t WindowBytes = 32;

// Two windows of a record's checked fields; bit i of a mask is byte i of
// the first window, bit 32 + i byte i of the second. A window holds whole
// N fields of up to WindowBytes bytes and dates of 8.
struct StoredGroup {
  std::size_t at[2] = {0, 0};  // where the windows start in the record
  std::uint64_t numbers = 0;   // the bytes of N fields
  std::uint64_t starts = 0;    // the first byte of each N field
  std::uint64_t ends = 0;      // the last byte of each N field
  std::uint64_t dates = 0;     // the bytes of D fields
  // The sign or point an N byte may be: '-' at its field's first byte, '.'
  // at the others; 0 outside N fields.
  alignas(32) char marks[2 * WindowBytes] = {};
  // 0xFF at the bytes of no N or D field, which the shape leaves out.
  alignas(32) char ignored[2 * WindowBytes] = {};
  // The shape of the last windows taken: their bytes with '0' for each digit
  // and 0xFF where ignored. CommonGroup's verdict is the same for every
  // window of one shape; '9', which no shape holds, until one is taken.
  alignas(32) char taken[2 * WindowBytes] = {};
  // For the AVX2 kernel, its dates' pairs of digits gathered by one shuffle
  // of each window (within the window's halves of 16 bytes: index 0x80 for
  // none) as big-endian 16-bit numbers, and the least and greatest each
  // may be: the same test as CommonDateDigits'.
  bool gathers_dates = false;
  alignas(32) char date_pairs[2][WindowBytes] = {};
  alignas(32) std::int16_t least_pairs[16] = {};
  alignas(32) std::int16_t greatest_pairs[16] = {};
};

// What each byte of a group's windows is, a bit per byte.
struct ByteClasses {
  std::uint64_t digits = 0;
  std::uint64_t blanks = 0;
  std::uint64_t marks = 0;  // the byte of marks at its place
};

// Whether every N field of the group is an optional minus, digits, an
// optional point between digits, then blanks to its end, or blanks only,
// and every date is 8 digits. Blanks before a number, other forms and
// blank dates are left to the field-by-field way.
inline bool CommonGroup(const StoredGroup& group, const ByteClasses& bytes) {
  const std::uint64_t value = group.numbers & ~bytes.blanks;
  // Each value begins at its field's first byte and runs to the blanks.
  std::uint64_t bad = value & ~(value << 1) & ~group.starts;
  // Its bytes other than digits: the sign or point allowed at that place,
  // never the field's last byte, followed by a digit of the same field.
  const std::uint64_t others = value & ~bytes.digits;
  bad |= (others & ~bytes.marks) | (others & group.ends);
  const std::uint64_t inner_digits = bytes.digits & group.numbers & ~group.starts;
  bad |= (others << 1) & ~inner_digits;
  // One point at most: the digits after a point, which stop before a
  // field's last byte, run on to a byte that is no point. Adding the bit
  // after each point carries through them to that byte.
  const std::uint64_t points = others & ~group.starts;
  bad |= ((inner_digits & ~group.ends) + (points << 1)) & points;
  bad |= group.dates & ~bytes.digits;
  return bad == 0;
}

// The record's fields that the record kernels take: groups of N and D
// fields, and then the dates' digits in range and the one-byte logicals.
struct CommonLayout {
  std::vector<StoredGroup> groups;
  std::vector<std::size_t> dates;     // where the dates of the groups start
  std::vector<std::size_t> logicals;  // where the L fields of one byte lie
  // The dates the AVX2 kernel does not gather: where a date's pairs would
  // cross a half of its window, or a half holds no room for them.
  std::vector<std::size_t> ungathered_dates;
  // The bytes the vector kernels compare with, read from here rather than
  // built in each call: a digit plus 0x50 is, signed, below -118; a digit
  // less its low half is '0'.
  alignas(32) char digit_shift[32];
  alignas(32) char digit_limit[32];
  alignas(32) char low_halves[32];
};

// A checked field of a record, for LayOut.
struct StoredField {
  char type;  // N, D or L
  std::size_t offset;
  std::size_t width;
};

// The layout of fields, which lie in the record in the order given, and
// for each field whether the layout holds it (N fields of up to
// WindowBytes bytes, dates of 8, logicals of 1).
CommonLayout LayOut(std::span<const StoredField> fields, std::vector<bool>& held);

// A date of 8 digits: a year from 0100, a month, and a day up to 28. The
// pairs as big-endian numbers, each a pair of digits, less the least ("01")
// are at most the greatest less it: both halves of one word tested at once,
// the high bit of each half set where it is above, or was so already.
inline bool CommonDateDigits(const char* field) {
  std::uint16_t century;
  std::uint32_t month_day;
  std::memcpy(&century, field, 2);
  std::memcpy(&month_day, field + 4, 4);
  const std::uint32_t above = __builtin_bswap32(month_day) - 0x30313031U;
  const std::uint32_t over = above | ((above & 0x7FFF7FFFU) + (0x7FFF7FFFU - 0x01010207U));
  return century != 0x3030 && (over & 0x80008000U) == 0;
}

// The record kernels: whether every field of the layout is of a common form
// (false: ask the field-by-field way). A group of the shape taken before
// is; one of another shape is where CommonGroup takes it, and that shape is
// taken from then on. Each reads its windows where the record holds them,
// WindowBytes bytes from a field's start, which the record's slack makes
// readable.
bool CommonRecordWords(CommonLayout& layout, const char* record);
#if defined(__SSE2__)
bool CommonRecordSse2(CommonLayout& layout, const char* record);
// Where the CPU has AVX2 and BMI.
bool CommonRecordAvx2(CommonLayout& layout, const char* record);
#endif

// The record kernel of this machine, chosen once.
using RecordKernel = bool (*)(CommonLayout& layout, const char* record);
RecordKernel ChosenRecordKernel();

}  // namespace typed
