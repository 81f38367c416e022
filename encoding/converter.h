// Text between UTF-8 and a table's code page through iconv: one converter
// per run, converting value by value into the caller's buffer, with no
// allocation per value.
#pragma once

#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace encoding {

// ToTable: UTF-8 (the ASCII file) to the code page (LOADTAB).
// FromTable: the code page to UTF-8 (DUMPTAB).
enum class Direction { ToTable, FromTable };

struct Converted {
  std::size_t size = 0;  // bytes written into the target
  bool cut = false;      // the value did not fit and was cut
};

// No byte above 127 in text, looked at eight bytes at a time.
inline bool IsAscii(std::string_view text) {
  std::uint64_t high = 0;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t eight;
    std::memcpy(&eight, text.data() + i, 8);
    high |= eight;
  }
  for (; i < text.size(); ++i) high |= static_cast<unsigned char>(text[i]);
  return (high & 0x8080808080808080ULL) == 0;
}

// The bytes of text up to the end of its last whole UTF-8 character, for a
// caller that converts a long text in pieces: a character cut by a piece's
// end is converted with the next piece.
inline std::size_t WholeUtf8Length(std::string_view text) {
  for (std::size_t back = 1; back <= 4 && back <= text.size(); ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? text.size() - back : text.size();
  }
  return text.size();
}

// UTF-8 needs at most this many bytes per byte of a table's text.
constexpr std::size_t MaxUtf8BytesPerByte = 4;

class Converter {
 public:
  // A converter for the code page name (any name iconv knows; see
  // CanonicalName). nullopt, with error saying why, when iconv has no such
  // conversion or cannot load it, or when the code page is not
  // ASCII-compatible (blanks, digits and letters would become other bytes); system_error, when
  // given, receives the errno value of a conversion iconv knows but could not load (EMFILE,
  // ENOMEM), 0 for an unknown name.
  static std::optional<Converter> Open(std::string_view name, Direction direction,
                                       std::string& error, int* system_error = nullptr);
  Converter(Converter&& other) noexcept;
  Converter& operator=(Converter&& other) noexcept;
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter();

  // Converts value into target, writing at most target.size() bytes and
  // cutting only at a character boundary of the target's code page (a
  // single-byte code page cuts anywhere, UTF-8 never in a character). A
  // character the target cannot hold, and a byte sequence that is no
  // character of the source, each become one "?" and are counted.
  Converted Convert(std::string_view value, std::span<char> target);

  // Characters of the source that the target cannot hold, stored as "?".
  long long Unheld() const { return unheld_; }
  // Byte sequences of the source that are no character of its code page
  // (not UTF-8, or bytes the code page leaves undefined), stored as "?".
  long long Invalid() const { return invalid_; }
  const std::string& Name() const { return name_; }
  // True when ASCII text converts to itself, so that a caller may copy an
  // ASCII value without Convert.
  bool KeepsAscii() const { return ascii_same_; }
  Direction Way() const { return direction_; }

 private:
  Converter(iconv_t handle, std::string name, Direction direction);
  std::size_t SourceCharacterLength(const char* text, std::size_t left) const;

  iconv_t handle_;
  std::string name_;
  Direction direction_;
  bool source_utf8_ = false;
  // ASCII converts to itself: such values are copied without iconv.
  bool ascii_same_ = false;
  char replacement_[8] = {'?'};
  std::size_t replacement_size_ = 1;
  long long unheld_ = 0;
  long long invalid_ = 0;
};

// The one warning of a run about the "?" a converter stored, with the
// counts; empty when it stored none.
std::string ReplacementWarning(const Converter& converter);

}  // namespace encoding
