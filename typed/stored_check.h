// The import's check that an N, D or L field stored as read is a value of
// its type, at the pace of the plain import: kernels that take the common
// forms of the stored bytes at once and leave every other form to
// IsValidStored, the one rule (a kernel never refuses: false means "ask the
// rule"). Each reads its field where the record holds it; the N kernels read
// 16 bytes from the field's start, which the record's slack makes readable.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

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

}  // namespace typed
