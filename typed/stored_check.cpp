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

// The kernels' common loop over the layout, with the group kernel of each.
template <bool (*Group)(const CommonLayout&, StoredGroup&, const char*)>
[[gnu::always_inline]] inline bool CommonRecordWith(CommonLayout& layout, const char* record) {
  bool common = true;
  for (StoredGroup& group : layout.groups) common &= Group(layout, group, record);
  for (std::size_t at : layout.dates) common &= CommonDateDigits(record + at);
  for (std::size_t at : layout.logicals) common &= CommonStoredLogical(record[at]);
  return common;
}

// A group whose shape is not the one taken: CommonGroup's verdict, and the
// shape taken from now on where it takes it.
template <typename Take>
[[gnu::always_inline]] inline bool NewShape(StoredGroup& group, const ByteClasses& classes,
                                            Take take) {
  if (!CommonGroup(group, classes)) return false;
  take();
  return true;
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

bool GroupWords(const CommonLayout&, StoredGroup& group, const char* record) {
  ByteClasses classes;
  char shape[2 * WindowBytes];
  ClassifyWords(group, record, classes, shape);
  if (std::memcmp(shape, group.taken, sizeof shape) == 0) return true;
  return NewShape(group, classes, [&] { std::memcpy(group.taken, shape, sizeof shape); });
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

bool CommonRecordWords(CommonLayout& layout, const char* record) {
  return CommonRecordWith<GroupWords>(layout, record);
}

#if defined(__SSE2__)
namespace {

bool GroupSse2(const CommonLayout& layout, StoredGroup& group, const char* record) {
  constexpr std::size_t Loads = 2 * WindowBytes / 16;
  const auto load = [](const char* bytes) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
  };
  __m128i bytes[Loads];
  __m128i digits[Loads];
  __m128i shape[Loads];
  __m128i same = _mm_cmpeq_epi8(_mm_setzero_si128(), _mm_setzero_si128());
  for (std::size_t k = 0; k < Loads; ++k) {
    bytes[k] =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(record + group.at[k / 2] + (k % 2) * 16));
    digits[k] =
        _mm_cmplt_epi8(_mm_add_epi8(bytes[k], load(layout.digit_shift)), load(layout.digit_limit));
    shape[k] =
        _mm_or_si128(_mm_andnot_si128(_mm_and_si128(digits[k], load(layout.low_halves)), bytes[k]),
                     load(group.ignored + 16 * k));
    same = _mm_and_si128(same, _mm_cmpeq_epi8(shape[k], load(group.taken + 16 * k)));
  }
  if (_mm_movemask_epi8(same) == 0xFFFF) return true;
  ByteClasses classes;
  for (std::size_t k = 0; k < Loads; ++k) {
    const auto mask = [](__m128i m) {
      return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(m))};
    };
    classes.digits |= mask(digits[k]) << (16 * k);
    classes.blanks |= mask(_mm_cmpeq_epi8(bytes[k], _mm_set1_epi8(' '))) << (16 * k);
    classes.marks |= mask(_mm_cmpeq_epi8(bytes[k], load(group.marks + 16 * k))) << (16 * k);
  }
  return NewShape(group, classes, [&] {
    for (std::size_t k = 0; k < Loads; ++k)
      _mm_store_si128(reinterpret_cast<__m128i*>(group.taken + 16 * k), shape[k]);
  });
}

[[gnu::target("avx2")]] inline __m256i Load32(const void* bytes) {
  return _mm256_load_si256(static_cast<const __m256i*>(bytes));
}

[[gnu::target("avx2")]] inline std::uint64_t Mask32(__m256i bytes, std::size_t w) {
  return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes))}
         << (w * WindowBytes);
}

// A group's windows: their bytes, digits and shapes.
struct Windows {
  __m256i bytes[2];
  __m256i digits[2];
  __m256i shape[2];
};

[[gnu::target("avx2")]] inline Windows LoadWindows(const CommonLayout& layout,
                                                   const StoredGroup& group, const char* record) {
  Windows windows;
  for (std::size_t w = 0; w < 2; ++w) {
    const __m256i bytes =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(record + group.at[w]));
    const __m256i digits = _mm256_cmpgt_epi8(Load32(layout.digit_limit),
                                             _mm256_add_epi8(bytes, Load32(layout.digit_shift)));
    windows.bytes[w] = bytes;
    windows.digits[w] = digits;
    windows.shape[w] = _mm256_or_si256(
        _mm256_andnot_si256(_mm256_and_si256(digits, Load32(layout.low_halves)), bytes),
        Load32(group.ignored + w * WindowBytes));
  }
  return windows;
}

[[gnu::target("avx2")]] inline bool SameShapes(const StoredGroup& group, const Windows& windows) {
  const __m256i same =
      _mm256_and_si256(_mm256_cmpeq_epi8(windows.shape[0], Load32(group.taken)),
                       _mm256_cmpeq_epi8(windows.shape[1], Load32(group.taken + WindowBytes)));
  return _mm256_movemask_epi8(same) == -1;
}

// Whether the gathered dates' pairs are in range.
[[gnu::target("avx2")]] inline bool DatesInRange(const StoredGroup& group, const Windows& windows) {
  if (!group.gathers_dates) return true;
  const __m256i pairs =
      _mm256_or_si256(_mm256_shuffle_epi8(windows.bytes[0], Load32(group.date_pairs[0])),
                      _mm256_shuffle_epi8(windows.bytes[1], Load32(group.date_pairs[1])));
  const __m256i out = _mm256_or_si256(_mm256_cmpgt_epi16(Load32(group.least_pairs), pairs),
                                      _mm256_cmpgt_epi16(pairs, Load32(group.greatest_pairs)));
  return _mm256_testz_si256(out, out);
}

// A group's windows of a new shape: CommonGroup's verdict, and the shape
// taken where it takes it.
[[gnu::target("avx2")]] inline bool NewShapeAvx2(StoredGroup& group, const Windows& windows) {
  ByteClasses classes;
  for (std::size_t w = 0; w < 2; ++w) {
    classes.digits |= Mask32(windows.digits[w], w);
    classes.blanks |= Mask32(_mm256_cmpeq_epi8(windows.bytes[w], _mm256_set1_epi8(' ')), w);
    classes.marks |=
        Mask32(_mm256_cmpeq_epi8(windows.bytes[w], Load32(group.marks + w * WindowBytes)), w);
  }
  if (!CommonGroup(group, classes)) return false;
  for (std::size_t w = 0; w < 2; ++w)
    _mm256_store_si256(reinterpret_cast<__m256i*>(group.taken + w * WindowBytes), windows.shape[w]);
  return true;
}

// The rest of the dates and the logicals.
[[gnu::target("avx2")]] inline bool OthersAvx2(const CommonLayout& layout, const char* record) {
  bool common = true;
  for (std::size_t at : layout.ungathered_dates) common &= CommonDateDigits(record + at);
  for (std::size_t at : layout.logicals) common &= CommonStoredLogical(record[at]);
  return common;
}

// The rest of a record from a group of a new shape on, with the verdict on
// the groups before it: out of the way of the kernel's loop, which then
// keeps no registers across a call.
[[gnu::target("avx2,bmi")]] [[gnu::noinline]] bool NewShapesAvx2(CommonLayout& layout,
                                                                 const char* record,
                                                                 StoredGroup* group, bool common) {
  for (; group != layout.groups.data() + layout.groups.size(); ++group) {
    const Windows windows = LoadWindows(layout, *group, record);
    common &= DatesInRange(*group, windows) &&
              (SameShapes(*group, windows) || NewShapeAvx2(*group, windows));
  }
  return OthersAvx2(layout, record) & common;
}

}  // namespace

bool CommonRecordSse2(CommonLayout& layout, const char* record) {
  return CommonRecordWith<GroupSse2>(layout, record);
}

// CommonRecordWith, compiled for AVX2, the dates it gathers left out.
[[gnu::target("avx2")]] bool CommonRecordAvx2(CommonLayout& layout, const char* record) {
  bool common = true;
  for (StoredGroup& group : layout.groups) {
    const Windows windows = LoadWindows(layout, group, record);
    if (!SameShapes(group, windows)) [[unlikely]]
      return NewShapesAvx2(layout, record, &group, common);
    common &= DatesInRange(group, windows);
  }
  return OthersAvx2(layout, record) & common;
}
#endif

RecordKernel ChosenRecordKernel() {
#if defined(__SSE2__)
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi")) return CommonRecordAvx2;
  return CommonRecordSse2;
#else
  return CommonRecordWords;
#endif
}

}  // namespace typed
