#include "typed/stored_check.h"

#include <array>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace typed {

namespace {

// Marks one field at byte `at` of the group's masks.
void AddToGroup(StoredGroup& group, const StoredField& field, std::size_t at) {
  const std::uint64_t bytes = ((std::uint64_t{1} << field.width) - 1) << at;
  std::memset(group.ignored + at, 0, field.width);
  std::memset(group.taken + at, '9', field.width);
  if (field.type == 'D') {
    group.dates |= bytes;
    return;
  }
  group.numbers |= bytes;
  group.starts |= std::uint64_t{1} << at;
  group.ends |= std::uint64_t{1} << (at + field.width - 1);
  group.marks[at] = '-';
  std::memset(group.marks + at + 1, '.', field.width - 1);
}

// Gathers the date at byte `at` of the group's windows for the AVX2
// kernel: its century, month and day as three 16-bit lanes of the half of
// 16 bytes that holds them; false where they cross a half or it is full.
bool GatherDate(StoredGroup& group, std::size_t at, std::array<int, 2>& lanes_used) {
  const std::size_t w = at / WindowBytes;
  const std::size_t in_window = at % WindowBytes;
  const std::size_t half = in_window / 16;
  if ((in_window + 7) / 16 != half || lanes_used[half] + 3 > 8) return false;
  static constexpr std::int16_t Least = 0x3031;
  static constexpr std::int16_t Greatest[3] = {0x3939, 0x3132, 0x3238};
  for (int pair = 0; pair < 3; ++pair) {
    // The century's pair is bytes 0 and 1, the month's 4 and 5, the day's 6 and 7.
    const std::size_t first = in_window - half * 16 + (pair == 0 ? 0 : 2 + 2 * pair);
    const std::size_t lane = half * 8 + static_cast<std::size_t>(lanes_used[half]++);
    group.date_pairs[w][2 * lane] = static_cast<char>(first + 1);
    group.date_pairs[w][2 * lane + 1] = static_cast<char>(first);
    group.least_pairs[lane] = Least;
    group.greatest_pairs[lane] = Greatest[pair];
  }
  group.gathers_dates = true;
  return true;
}

bool Grouped(const StoredField& field) {
  return field.type == 'D' ? field.width == 8
                           : field.type == 'N' && field.width >= 1 && field.width <= WindowBytes;
}

// The kernels' common loop over the layout, with the shape test of each.
template <bool (*SameShape)(const CommonLayout&, const StoredGroup&, const char*)>
[[gnu::always_inline]] inline bool CommonRecordWith(const CommonLayout& layout,
                                                    const char* record) {
  bool common = true;
  for (const StoredGroup& group : layout.groups) common &= SameShape(layout, group, record);
  for (std::size_t at : layout.dates) common &= CommonDateDigits(record + at);
  for (std::size_t at : layout.logicals) common &= CommonStoredLogical(record[at]);
  return common;
}

// The classes and the shape of a group's windows, eight bytes at a time.
void ClassifyWords(const StoredGroup& group, const char* record, ByteClasses& classes,
                   char (&shape)[2 * WindowBytes]) {
  constexpr std::uint64_t Each = 0x0101010101010101ULL;
  constexpr std::uint64_t High = 0x8080808080808080ULL;
  const auto equal = [](std::uint64_t word, std::uint64_t other) {
    const std::uint64_t differ = word ^ other;
    return ~(((differ & ~High) + ~High) | differ) & High;
  };
  for (std::size_t i = 0; i < 2 * WindowBytes; i += 8) {
    std::uint64_t word;
    std::uint64_t marks;
    std::uint64_t ignored;
    std::memcpy(&word, record + group.at[i / WindowBytes] + i % WindowBytes, 8);
    std::memcpy(&marks, group.marks + i, 8);
    std::memcpy(&ignored, group.ignored + i, 8);
    const std::uint64_t low = word & ~High;
    const std::uint64_t digits = (low + 0x50 * Each) & (0xB9 * Each - low) & ~word & High;
    classes.digits |= std::uint64_t{HighBitsOf(digits)} << i;
    classes.blanks |= std::uint64_t{HighBitsOf(equal(word, ' ' * Each))} << i;
    classes.marks |= std::uint64_t{HighBitsOf(equal(word, marks))} << i;
    const std::uint64_t shaped = (word & ~((digits >> 7) * 0x0F)) | ignored;
    std::memcpy(shape + i, &shaped, 8);
  }
}

bool SameShapeWords(const CommonLayout&, const StoredGroup& group, const char* record) {
  ByteClasses classes;
  char shape[2 * WindowBytes];
  ClassifyWords(group, record, classes, shape);
  return std::memcmp(shape, group.taken, sizeof shape) == 0;
}

}  // namespace

CommonLayout LayOut(std::span<const StoredField> fields, std::vector<bool>& held) {
  CommonLayout layout;
  std::memset(layout.digit_shift, 0x50, sizeof layout.digit_shift);
  std::memset(layout.digit_limit, -118, sizeof layout.digit_limit);
  std::memset(layout.low_halves, 0x0F, sizeof layout.low_halves);
  // The 16-bit lanes of the last group's halves that hold dates' pairs.
  std::array<int, 2> lanes_used{};
  held.assign(fields.size(), false);
  // The window being filled: 0 or 1 of the last group.
  std::size_t window = 1;
  std::size_t window_start = 0;
  for (std::size_t f = 0; f < fields.size(); ++f) {
    const StoredField& field = fields[f];
    if (field.type == 'L' && field.width == 1) {
      layout.logicals.push_back(field.offset);
      held[f] = true;
      continue;
    }
    if (!Grouped(field)) continue;
    const bool fits = !layout.groups.empty() && field.offset >= window_start &&
                      field.offset + field.width <= window_start + WindowBytes;
    if (!fits) {
      window_start = field.offset;
      window = 1 - window;
      if (window == 0) {
        StoredGroup& group = layout.groups.emplace_back();
        std::memset(group.ignored, 0xFF, sizeof group.ignored);
        std::memset(group.taken, 0xFF, sizeof group.taken);
        std::memset(group.date_pairs, 0x80, sizeof group.date_pairs);
        lanes_used = {};
        // Until a second window is found, the first is read twice.
        group.at[1] = window_start;
      }
      layout.groups.back().at[window] = window_start;
    }
    const std::size_t at = window * WindowBytes + (field.offset - window_start);
    AddToGroup(layout.groups.back(), field, at);
    if (field.type == 'D') {
      layout.dates.push_back(field.offset);
      if (!GatherDate(layout.groups.back(), at, lanes_used))
        layout.ungathered_dates.push_back(field.offset);
    }
    held[f] = true;
  }
  return layout;
}

bool CommonRecordWords(const CommonLayout& layout, const char* record) {
  return CommonRecordWith<SameShapeWords>(layout, record);
}

bool NewShapes(CommonLayout& layout, const char* record) {
  bool common = true;
  for (StoredGroup& group : layout.groups) {
    ByteClasses classes;
    char shape[2 * WindowBytes];
    ClassifyWords(group, record, classes, shape);
    if (std::memcmp(shape, group.taken, sizeof shape) == 0) continue;
    if (CommonGroup(group, classes)) {
      std::memcpy(group.taken, shape, sizeof shape);
    } else {
      common = false;
    }
  }
  for (std::size_t at : layout.dates) common &= CommonDateDigits(record + at);
  for (std::size_t at : layout.logicals) common &= CommonStoredLogical(record[at]);
  return common;
}

#if defined(__SSE2__)
namespace {

bool SameShapeSse2(const CommonLayout& layout, const StoredGroup& group, const char* record) {
  const auto run = [](const char* bytes) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
  };
  __m128i same = _mm_cmpeq_epi8(_mm_setzero_si128(), _mm_setzero_si128());
  for (std::size_t k = 0; k < 2 * WindowBytes / 16; ++k) {
    const __m128i bytes =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(record + group.at[k / 2] + (k % 2) * 16));
    const __m128i digits =
        _mm_cmplt_epi8(_mm_add_epi8(bytes, run(layout.digit_shift)), run(layout.digit_limit));
    const __m128i shape =
        _mm_or_si128(_mm_andnot_si128(_mm_and_si128(digits, run(layout.low_halves)), bytes),
                     run(group.ignored + 16 * k));
    same = _mm_and_si128(same, _mm_cmpeq_epi8(shape, run(group.taken + 16 * k)));
  }
  return _mm_movemask_epi8(same) == 0xFFFF;
}

[[gnu::target("avx2")]] inline __m256i Load32(const void* bytes) {
  return _mm256_load_si256(static_cast<const __m256i*>(bytes));
}

// Where the bytes of a window are of the shape taken.
[[gnu::target("avx2")]] inline __m256i SameShape32(const CommonLayout& layout,
                                                   const StoredGroup& group, __m256i bytes,
                                                   std::size_t w) {
  const __m256i digits = _mm256_cmpgt_epi8(Load32(layout.digit_limit),
                                           _mm256_add_epi8(bytes, Load32(layout.digit_shift)));
  const __m256i shape = _mm256_or_si256(
      _mm256_andnot_si256(_mm256_and_si256(digits, Load32(layout.low_halves)), bytes),
      Load32(group.ignored + w * WindowBytes));
  return _mm256_cmpeq_epi8(shape, Load32(group.taken + w * WindowBytes));
}

[[gnu::target("avx2")]] inline bool SameShapeAvx2(const CommonLayout& layout,
                                                  const StoredGroup& group, const char* record) {
  const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(record + group.at[0]));
  const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(record + group.at[1]));
  __m256i same =
      _mm256_and_si256(SameShape32(layout, group, first, 0), SameShape32(layout, group, second, 1));
  if (group.gathers_dates) {
    const __m256i pairs = _mm256_or_si256(_mm256_shuffle_epi8(first, Load32(group.date_pairs[0])),
                                          _mm256_shuffle_epi8(second, Load32(group.date_pairs[1])));
    const __m256i out = _mm256_or_si256(_mm256_cmpgt_epi16(Load32(group.least_pairs), pairs),
                                        _mm256_cmpgt_epi16(pairs, Load32(group.greatest_pairs)));
    same = _mm256_andnot_si256(out, same);
  }
  return _mm256_movemask_epi8(same) == -1;
}

}  // namespace

bool CommonRecordSse2(const CommonLayout& layout, const char* record) {
  return CommonRecordWith<SameShapeSse2>(layout, record);
}

// CommonRecordWith, compiled for AVX2.
[[gnu::target("avx2")]] bool CommonRecordAvx2(const CommonLayout& layout, const char* record) {
  bool common = true;
  for (const StoredGroup& group : layout.groups) common &= SameShapeAvx2(layout, group, record);
  for (std::size_t at : layout.ungathered_dates) common &= CommonDateDigits(record + at);
  for (std::size_t at : layout.logicals) common &= CommonStoredLogical(record[at]);
  return common;
}
#endif

RecordKernel ChosenRecordKernel() {
#if defined(__SSE2__)
  if (__builtin_cpu_supports("avx2")) return CommonRecordAvx2;
  return CommonRecordSse2;
#else
  return CommonRecordWords;
#endif
}

}  // namespace typed
