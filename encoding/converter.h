// Text between UTF-8 and a table's code page through iconv: one converter
// per run, converting value by value into the caller's buffer, with no
// allocation per value.
#pragma once

#include <iconv.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// A code page of one byte per character, converted to UTF-8 as one entry
// per byte: text converted byte by byte through it is what Convert gives,
// for a caller that converts a run's text without a call per value.
struct ByteTable {
  std::array<std::uint32_t, 256> bytes{};  // the UTF-8 bytes, in memory order
  std::array<std::uint8_t, 256> sizes{};   // 1 to 4
  // 1 for a byte that is no character of the code page: its entry is "?",
  // and the caller counts it (Converter::CountInvalid).
  std::array<std::uint8_t, 256> undefined{};
  bool keeps_ascii = false;  // every byte below 128 is itself
};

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
  // character of the source, each become one "?" and are counted. Into a
  // code page of one byte per character, a value of ASCII and of the code
  // page's own characters is converted by a table made once, at the first
  // value that is not ASCII (ConvertByIconv is the rule it keeps to), any
  // other through iconv.
  Converted Convert(std::string_view value, std::span<char> target) {
    Converted done;
    if ((to_byte_ != nullptr && ConvertByTable(value, target, done)) ||
        (copies_utf8_ && CopyUtf8(value, target, done)))
      return done;
    if (!made_) return FirstConvert(value, target);
    return ConvertByIconv(value, target);
  }
  // Convert through iconv alone.
  Converted ConvertByIconv(std::string_view value, std::span<char> target);
  // Whether Convert has its table (a ToTable converter into a code page of
  // one byte per character, once it converted a value that is not ASCII).
  bool HasTable() const { return to_byte_ != nullptr; }
  // Whether Convert copies valid UTF-8 as it stands, cut between
  // characters (a ToTable converter into UTF-8, once it converted a value
  // that is not ASCII), iconv taking any value that is not.
  bool CopiesUtf8() const { return copies_utf8_; }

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

  // The table of a FromTable converter whose code page converts byte by
  // byte, made through Convert (the counts stay as they were); nullopt for
  // UTF-8, for the code pages of more bytes per character (cp932, cp936,
  // cp949, cp950) and for those whose characters join (iconv makes one of
  // a letter and the accent after it in cp1255 and cp1258): for them a pair
  // of bytes converts otherwise than byte by byte.
  std::optional<ByteTable> MakeByteTable();
  // Bytes that a caller converted through the ByteTable and found undefined.
  void CountInvalid(long long count) { invalid_ += count; }

 private:
  Converter(iconv_t handle, std::string name, Direction direction);
  std::size_t SourceCharacterLength(const char* text, std::size_t left) const;
  // The bytes of the code page's characters by code point, each one iconv
  // gives for it; 0 for a character the table does not hold.
  struct ToByte {
    std::array<std::uint8_t, 0x800> narrow{};                  // code points below 0x800
    std::vector<std::pair<std::uint32_t, std::uint8_t>> wide;  // the others, in order
    std::uint8_t Of(std::uint32_t point) const;
  };
  // Makes to_byte_ for a ToTable converter whose code page converts byte by
  // byte (MakeByteTable of the other direction), each entry checked through
  // iconv; leaves it null for the others.
  void MakeToByte();
  // Convert until the first value that is not ASCII, which makes the table.
  Converted FirstConvert(std::string_view value, std::span<char> target);
  // Convert by to_byte_: false, with target's bytes to be written again,
  // for a value with a character the table does not hold or a sequence
  // that is no UTF-8 before the target is full.
  bool ConvertByTable(std::string_view value, std::span<char> target, Converted& done) const;
  // Convert of UTF-8 into UTF-8: false, with target's bytes to be written
  // again, for a value that is no UTF-8 before the target is full.
  bool CopyUtf8(std::string_view value, std::span<char> target, Converted& done) const;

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
  std::unique_ptr<const ToByte> to_byte_;
  bool copies_utf8_ = false;
  bool made_ = false;  // MakeToByte done, or none to do (FromTable)
};

// The one warning of a run about the "?" a converter stored, with the
// counts; empty when it stored none.
std::string ReplacementWarning(const Converter& converter);

}  // namespace encoding
