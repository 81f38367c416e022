// NumberIntoBlank's kernel for items that lie with 16 readable bytes from
// their first: the item classified by one SSE2 load, its shape, rounding and
// the digits rounding drops read from the masks instead of byte by byte.
// Same bytes, verdict and dropped as NumberIntoBlank for every item.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/tablelib/short_bytes.h"
#include "typed/typed.h"

namespace typed {

// The bytes the kernel loads from an item's first, readable whatever the
// item's size: the import's block has its sentinel and 32 bytes of padding
// behind its last item.
inline constexpr std::size_t NumberKernelReach = 16;

// NumberIntoBlank for an item with NumberKernelReach readable bytes from
// item.data() and, as for NumberIntoBlank, item.data()[item.size()] a byte no
// value is read through. Items longer than the reach go to NumberIntoBlank.
[[gnu::always_inline]] inline bool NumberIntoBlankWide(std::uint8_t decimals, std::string_view item,
                                                       std::span<char> field,
                                                       const Dialect& dialect,
                                                       Dropped* dropped = nullptr) {
  const std::size_t size = item.size();
  if (size > NumberKernelReach || size == 0)
    return NumberIntoBlank(decimals, item, field, dialect, dropped);
  const char* const from = item.data();
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  // '0' to '9' less '0' + 128 are the signed bytes -128 to -119.
  const __m128i less = _mm_sub_epi8(bytes, _mm_set1_epi8(static_cast<char>('0' + 128)));
  const auto mask = [](__m128i m) { return static_cast<std::uint32_t>(_mm_movemask_epi8(m)); };
  const std::uint32_t item_bits = (1u << size) - 1;
  const std::uint32_t digits = mask(_mm_cmplt_epi8(less, _mm_set1_epi8(-128 + 10)));
  const std::uint32_t zeros = mask(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('0')));
  const std::uint32_t points = mask(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.'))) & item_bits;
  const std::uint32_t negative = mask(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('-'))) & 1u;
  // The usual shape: an optional minus, a digit 1 to 9, digits, at most one
  // point with digits after it.
  if (((digits | points | negative) & item_bits) != item_bits ||
      (((digits & ~zeros & item_bits) >> negative) & 1u) == 0 || (points & (points - 1)) != 0)
    return GeneralNumberInto(decimals, item, field, dialect);
  // The sign and the integer digits are the bytes before the point.
  const auto point = static_cast<std::size_t>(__builtin_ctz(points | (1u << size)));
  const std::size_t stored_size = point + (decimals > 0 ? decimals + 1u : 0u);
  if (stored_size > field.size()) return GeneralNumberInto(decimals, item, field, dialect);
  const std::size_t first_past = point + 1 + decimals;
  const bool rounds = first_past < size;
  if (dropped != nullptr)
    *dropped = rounds && ((~zeros & item_bits) >> first_past) != 0 ? Dropped::Some : Dropped::None;
  char* const to = field.data() + field.size() - stored_size;
  if (rounds || decimals == 0) {
    // The stored bytes are the item's first ones.
    tablelib::CopyShort(to, from, stored_size);
  } else {
    tablelib::CopyShort(to, from, size);
    to[point] = '.';
    for (std::size_t zero = std::max(size, point + 1); zero < stored_size; ++zero) to[zero] = '0';
  }
  if (!rounds || from[first_past] < '5') return true;
  // Rounded up: the last kept digit that is not a 9 gains one, the 9s after
  // it become 0s; none such is a carry into a new digit.
  const std::uint32_t kept = ((1u << stored_size) - 1) & ~((1u << negative) - 1);
  const std::uint32_t nines = mask(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('9'))) | points;
  const std::uint32_t raised = kept & ~nines;
  if (raised == 0) return GeneralNumberInto(decimals, item, field, dialect);
  const auto at = static_cast<std::size_t>(31 - __builtin_clz(raised));
  ++to[at];
  for (std::size_t nine = at + 1; nine < stored_size; ++nine)
    if (to[nine] != '.') to[nine] = '0';
  return true;
}

}  // namespace typed
