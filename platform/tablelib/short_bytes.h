// Copies and comparisons of a few bytes (field values and names), inline:
// two fixed-size, possibly overlapping moves cost less than a library call
// for the sizes fields have.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tablelib {

template <std::size_t Size>
inline void CopyPair(char* to, const char* from, std::size_t size) {
  char head[Size];
  char tail[Size];
  std::memcpy(head, from, Size);
  std::memcpy(tail, from + size - Size, Size);
  std::memcpy(to, head, Size);
  std::memcpy(to + size - Size, tail, Size);
}

// to and from do not overlap.
[[gnu::always_inline]] inline void CopyShort(char* to, const char* from, std::size_t size) {
  if (size > 32) {
    std::memcpy(to, from, size);
  } else if (size >= 16) {
    CopyPair<16>(to, from, size);
  } else if (size >= 8) {
    CopyPair<8>(to, from, size);
  } else if (size >= 4) {
    CopyPair<4>(to, from, size);
  } else {
    for (std::size_t i = 0; i < size; ++i) to[i] = from[i];
  }
}

// value = bytes, without the general assignment's checks when the sizes agree.
[[gnu::always_inline]] inline void CopyValue(std::string& value, const char* bytes, std::size_t size) {
  if (value.size() == size) {
    CopyShort(value.data(), bytes, size);
  } else {
    value.assign(bytes, size);
  }
}

template <typename Word>
inline bool SamePair(const char* a, const char* b, std::size_t size) {
  Word a_head, b_head, a_tail, b_tail;
  std::memcpy(&a_head, a, sizeof(Word));
  std::memcpy(&b_head, b, sizeof(Word));
  std::memcpy(&a_tail, a + size - sizeof(Word), sizeof(Word));
  std::memcpy(&b_tail, b + size - sizeof(Word), sizeof(Word));
  return ((a_head ^ b_head) | (a_tail ^ b_tail)) == 0;
}

[[gnu::always_inline]] inline bool SameShort(std::string_view a, std::string_view b) {
  const std::size_t size = a.size();
  if (size != b.size()) return false;
  if (size > 16) return std::memcmp(a.data(), b.data(), size) == 0;
  if (size >= 8) return SamePair<std::uint64_t>(a.data(), b.data(), size);
  if (size >= 4) return SamePair<std::uint32_t>(a.data(), b.data(), size);
  for (std::size_t i = 0; i < size; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace tablelib
