#include "encoding/converter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "encoding/code_page.h"

namespace encoding {

namespace {

const iconv_t NoHandle = reinterpret_cast<iconv_t>(-1);

// Why iconv_open failed with err, when it is not that the conversion is
// unknown: 0 for an unknown one. iconv says EINVAL also when it could not
// open the files a conversion is loaded from, so a process that can open
// no file (EMFILE, ENFILE) gets that errno instead.
int LoadFailure(int err) {
  if (err != EINVAL) return err;
  const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (probe >= 0) {
    ::close(probe);
    return 0;
  }
  return errno == EMFILE || errno == ENFILE || errno == ENOMEM ? errno : 0;
}

// One whole conversion of text, or nullopt when iconv refuses any of it.
std::optional<std::string> ConvertWhole(iconv_t handle, std::string_view text) {
  std::string out(text.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  char* to = out.data();
  std::size_t out_left = out.size();
  iconv(handle, nullptr, nullptr, nullptr, nullptr);
  if (iconv(handle, &in, &in_left, &to, &out_left) == static_cast<std::size_t>(-1)) return {};
  if (iconv(handle, nullptr, nullptr, &to, &out_left) == static_cast<std::size_t>(-1)) return {};
  out.resize(out.size() - out_left);
  return out;
}

// The characters both programs write and read as single ASCII bytes: the
// blank that pads every value, digits, signs, points, the logical letters
// and the "?" of a character a code page lacks.
constexpr std::string_view AsciiProbe =
    " 0123456789+-.,?ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// The length of the valid UTF-8 character at text, 0 when there is none.
std::size_t Utf8Length(const unsigned char* text, std::size_t left) {
  unsigned char lead = text[0];
  std::size_t length;
  std::uint32_t low = 0x80;
  std::uint32_t high = 0xBF;  // the range of the second byte
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (left < length || text[1] < low || text[1] > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (text[i] < 0x80 || text[i] > 0xBF) return 0;
  return length;
}

// "1 character that CP437 cannot hold was stored as ?", "2 characters ... were".
std::string Counted(long long count, std::string_view thing, std::string_view what,
                    std::string_view verb) {
  std::string text = std::to_string(count);
  text += ' ';
  text += thing;
  if (count != 1) text += 's';
  text += ' ';
  text += what;
  text += count == 1 ? " was " : " were ";
  text += verb;
  text += " as ?";
  return text;
}

}  // namespace

std::optional<Converter> Converter::Open(std::string_view name, Direction direction,
                                         std::string& error, int* system_error) {
  std::string canonical = CanonicalName(name);
  const char* to = direction == Direction::ToTable ? canonical.c_str() : "UTF-8";
  const char* from = direction == Direction::ToTable ? "UTF-8" : canonical.c_str();
  iconv_t handle = iconv_open(to, from);
  if (handle == NoHandle) {
    const int failure = LoadFailure(errno);
    if (failure == 0) {
      error = "iconv knows no code page " + canonical + " (iconv -l lists the names it knows)";
    } else {
      error = "iconv could not load the code page " + canonical + ": " + std::strerror(failure);
    }
    if (system_error != nullptr) *system_error = failure;
    return std::nullopt;
  }
  // A table's padding, numbers, dates and logicals are ASCII bytes: a code
  // page that stores them as other bytes (UTF-16, UTF-32, UTF-7, EBCDIC)
  // would make a table no reader can use.
  if (ConvertWhole(handle, AsciiProbe) != AsciiProbe) {
    iconv_close(handle);
    error = canonical +
            " is not ASCII-compatible: it stores blanks, digits and letters as other bytes, "
            "which no dBASE table can hold. Name a code page that keeps ASCII as it is "
            "(UTF-8, CP1252, CP850, ISO-8859-1, ...).";
    if (system_error != nullptr) *system_error = 0;
    return std::nullopt;
  }
  return Converter(handle, std::move(canonical), direction);
}

Converted Converter::FirstConvert(std::string_view value, std::span<char> target) {
  if (ascii_same_ && IsAscii(value)) return ConvertByIconv(value, target);
  MakeToByte();
  return Convert(value, target);
}

void Converter::MakeToByte() {
  made_ = true;
  if (!ascii_same_) return;
  if (name_ == "UTF-8") {
    // iconv keeps every character as it stands: the first and last of each
    // length, the replacement character and noncharacters among them.
    static constexpr std::string_view Probe =
        "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xB7\x90\xEF\xBF\xBD\xEF\xBF\xBF"
        "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF";
    const long long unheld = unheld_;
    const long long invalid = invalid_;
    char out[Probe.size()];
    const Converted back = ConvertByIconv(Probe, out);
    copies_utf8_ = !back.cut && std::string_view(out, back.size) == Probe && unheld_ == unheld &&
                   invalid_ == invalid;
    return;
  }
  std::string error;
  std::optional<Converter> from_table = Open(name_, Direction::FromTable, error);
  if (!from_table) return;
  const std::optional<ByteTable> table = from_table->MakeByteTable();
  if (!table || !table->keeps_ascii) return;
  const long long unheld = unheld_;
  const long long invalid = invalid_;
  auto to_byte = std::make_unique<ToByte>();
  for (int b = 128; b < 256; ++b) {
    if (table->undefined[b] != 0) continue;
    const std::size_t size = table->sizes[b];
    const auto* text = reinterpret_cast<const unsigned char*>(&table->bytes[b]);
    if (size < 2 || size > 3 || Utf8Length(text, size) != size) continue;
    const std::uint32_t point =
        size == 2 ? (text[0] & 0x1Fu) << 6 | (text[1] & 0x3Fu)
                  : (text[0] & 0x0Fu) << 12 | (text[1] & 0x3Fu) << 6 | (text[2] & 0x3Fu);
    // Only what iconv itself gives for the character, and only once.
    char out[4];
    const Converted back =
        ConvertByIconv(std::string_view(reinterpret_cast<const char*>(text), size), out);
    if (back.cut || back.size != 1 || static_cast<unsigned char>(out[0]) != b ||
        unheld_ != unheld || invalid_ != invalid || to_byte->Of(point) != 0)
      continue;
    if (point < to_byte->narrow.size()) {
      to_byte->narrow[point] = static_cast<std::uint8_t>(b);
    } else {
      to_byte->wide.insert(std::lower_bound(to_byte->wide.begin(), to_byte->wide.end(),
                                            std::make_pair(point, std::uint8_t{0})),
                           {point, static_cast<std::uint8_t>(b)});
    }
  }
  unheld_ = unheld;
  invalid_ = invalid;
  to_byte_ = std::move(to_byte);
}

std::uint8_t Converter::ToByte::Of(std::uint32_t point) const {
  if (point < narrow.size()) return narrow[point];
  const auto at =
      std::lower_bound(wide.begin(), wide.end(), std::make_pair(point, std::uint8_t{0}));
  return at != wide.end() && at->first == point ? at->second : 0;
}

bool Converter::CopyUtf8(std::string_view value, std::span<char> target, Converted& done) const {
  const auto* text = reinterpret_cast<const unsigned char*>(value.data());
  std::size_t at = 0;
  while (at < value.size()) {
    const std::size_t length = Utf8Length(text + at, value.size() - at);
    if (length == 0) return false;
    // A character that does not fit cuts the value, whatever follows.
    if (length > target.size() - at) break;
    at += length;
  }
  if (at != 0) std::memcpy(target.data(), value.data(), at);
  done = {at, at < value.size()};
  return true;
}

bool Converter::ConvertByTable(std::string_view value, std::span<char> target,
                               Converted& done) const {
  const ToByte& to_byte = *to_byte_;
  const auto* in = reinterpret_cast<const unsigned char*>(value.data());
  const auto* const end = in + value.size();
  char* out = target.data();
  char* const out_end = out + target.size();
  for (; in < end; ++out) {
    // A full target cuts the value whatever follows, as iconv cuts it.
    if (out == out_end) {
      done = {target.size(), true};
      return true;
    }
    const unsigned lead = *in;
    if (lead < 0x80) {
      *out = static_cast<char>(lead);
      ++in;
      continue;
    }
    // Two and three bytes of UTF-8, not overlong (no table holds a
    // surrogate): single-byte code pages hold no character of four.
    std::uint32_t point;
    if (lead >= 0xC2 && lead <= 0xDF && end - in >= 2 && (in[1] & 0xC0) == 0x80) {
      point = (lead & 0x1Fu) << 6 | (in[1] & 0x3Fu);
      in += 2;
    } else if (lead >= 0xE0 && lead <= 0xEF && end - in >= 3 && (in[1] & 0xC0) == 0x80 &&
               (in[2] & 0xC0) == 0x80) {
      point = (lead & 0x0Fu) << 12 | (in[1] & 0x3Fu) << 6 | (in[2] & 0x3Fu);
      if (point < 0x800) return false;
      in += 3;
    } else {
      return false;
    }
    const std::uint8_t byte = to_byte.Of(point);
    if (byte == 0) return false;
    *out = static_cast<char>(byte);
  }
  done = {static_cast<std::size_t>(out - target.data()), false};
  return true;
}

Converter::Converter(iconv_t handle, std::string name, Direction direction)
    : handle_(handle), name_(std::move(name)), direction_(direction) {
  made_ = direction != Direction::ToTable;
  source_utf8_ = direction == Direction::ToTable || name_ == "UTF-8";
  std::string ascii(128, '\0');
  for (int c = 0; c < 128; ++c) ascii[c] = static_cast<char>(c);
  std::optional<std::string> same = ConvertWhole(handle_, ascii);
  ascii_same_ = same && *same == ascii;
  if (direction == Direction::ToTable) {
    std::optional<std::string> mark = ConvertWhole(handle_, "?");
    if (mark && !mark->empty() && mark->size() <= sizeof replacement_) {
      std::memcpy(replacement_, mark->data(), mark->size());
      replacement_size_ = mark->size();
    }
  }
}

Converter::Converter(Converter&& other) noexcept
    : handle_(std::exchange(other.handle_, NoHandle)),
      name_(std::move(other.name_)),
      direction_(other.direction_),
      source_utf8_(other.source_utf8_),
      ascii_same_(other.ascii_same_),
      replacement_size_(other.replacement_size_),
      unheld_(other.unheld_),
      invalid_(other.invalid_),
      to_byte_(std::move(other.to_byte_)),
      copies_utf8_(other.copies_utf8_),
      made_(other.made_) {
  std::memcpy(replacement_, other.replacement_, sizeof replacement_);
}

Converter& Converter::operator=(Converter&& other) noexcept {
  if (this != &other) {
    if (handle_ != NoHandle) iconv_close(handle_);
    handle_ = std::exchange(other.handle_, NoHandle);
    name_ = std::move(other.name_);
    direction_ = other.direction_;
    source_utf8_ = other.source_utf8_;
    ascii_same_ = other.ascii_same_;
    std::memcpy(replacement_, other.replacement_, sizeof replacement_);
    replacement_size_ = other.replacement_size_;
    unheld_ = other.unheld_;
    invalid_ = other.invalid_;
    to_byte_ = std::move(other.to_byte_);
    copies_utf8_ = other.copies_utf8_;
    made_ = other.made_;
  }
  return *this;
}

Converter::~Converter() {
  if (handle_ != NoHandle) iconv_close(handle_);
}

std::size_t Converter::SourceCharacterLength(const char* text, std::size_t left) const {
  if (!source_utf8_) return 0;
  return Utf8Length(reinterpret_cast<const unsigned char*>(text), left);
}

Converted Converter::ConvertByIconv(std::string_view value, std::span<char> target) {
  if (ascii_same_ && IsAscii(value)) {
    std::size_t size = std::min(value.size(), target.size());
    std::memcpy(target.data(), value.data(), size);
    return {size, size < value.size()};
  }
  Converted result;
  char* in = const_cast<char*>(value.data());
  std::size_t in_left = value.size();
  char* out = target.data();
  std::size_t out_left = target.size();
  iconv(handle_, nullptr, nullptr, nullptr, nullptr);
  while (in_left > 0) {
    if (iconv(handle_, &in, &in_left, &out, &out_left) != static_cast<std::size_t>(-1)) break;
    int fault = errno;
    if (fault == E2BIG) {
      result.cut = true;
      break;
    }
    // EILSEQ (no character, or one the target lacks) or EINVAL (a character
    // begun at the end of the value): one "?" for it.
    std::size_t length = fault == EINVAL ? 0 : SourceCharacterLength(in, in_left);
    if (replacement_size_ > out_left) {
      result.cut = true;
      break;
    }
    std::memcpy(out, replacement_, replacement_size_);
    out += replacement_size_;
    out_left -= replacement_size_;
    if (length > 0) {
      ++unheld_;
    } else {
      ++invalid_;
      length = fault == EINVAL ? in_left : 1;
    }
    in += length;
    in_left -= length;
  }
  if (!result.cut &&
      iconv(handle_, nullptr, nullptr, &out, &out_left) == static_cast<std::size_t>(-1))
    result.cut = true;
  result.size = static_cast<std::size_t>(out - target.data());
  return result;
}

namespace {

// Whether iconv finds byte, alone, the start of a character of more bytes.
bool BeginsLongerCharacter(iconv_t handle, char byte) {
  char* in = &byte;
  std::size_t in_left = 1;
  char out[16];
  char* to = out;
  std::size_t out_left = sizeof out;
  iconv(handle, nullptr, nullptr, nullptr, nullptr);
  const bool incomplete =
      iconv(handle, &in, &in_left, &to, &out_left) == static_cast<std::size_t>(-1) &&
      errno == EINVAL;
  iconv(handle, nullptr, nullptr, nullptr, nullptr);
  return incomplete;
}

// The code point of the UTF-8 character of size bytes at text.
std::uint32_t CodePoint(const unsigned char* text, std::size_t size) {
  if (size == 1) return text[0];
  std::uint32_t point = text[0] & (0x7Fu >> size);
  for (std::size_t i = 1; i < size; ++i) point = point << 6 | (text[i] & 0x3Fu);
  return point;
}

// A mark that Unicode composes with the letter before it: the combining
// diacritics and the marks of the scripts single-byte code pages hold
// (Hebrew points, Arabic vowels, Thai and Lao marks, Vietnamese tones).
bool IsCombiningMark(std::uint32_t point) {
  return (point >= 0x0300 && point <= 0x036F) || (point >= 0x0483 && point <= 0x0489) ||
         (point >= 0x0591 && point <= 0x05C7) || (point >= 0x0610 && point <= 0x061A) ||
         (point >= 0x064B && point <= 0x065F) || point == 0x0670 ||
         (point >= 0x0E31 && point <= 0x0E4E) || (point >= 0x0EB1 && point <= 0x0ECD) ||
         (point >= 0x1DC0 && point <= 0x1DFF) || (point >= 0x20D0 && point <= 0x20FF);
}

}  // namespace

std::optional<ByteTable> Converter::MakeByteTable() {
  if (direction_ != Direction::FromTable || source_utf8_) return std::nullopt;
  const long long unheld = unheld_;
  const long long invalid = invalid_;
  ByteTable table;
  table.keeps_ascii = true;
  bool single = true;
  std::string marks;  // the bytes that are combining marks
  for (int b = 0; b < 256 && single; ++b) {
    const char byte = static_cast<char>(b);
    char out[8];
    const long long before = invalid_;
    const Converted one = Convert(std::string_view(&byte, 1), out);
    // A character of more bytes begins with a byte that alone is incomplete.
    single = !one.cut && one.size >= 1 && one.size <= 4 && !BeginsLongerCharacter(handle_, byte);
    std::memcpy(&table.bytes[b], out, std::min<std::size_t>(one.size, 4));
    table.sizes[b] = static_cast<std::uint8_t>(one.size);
    table.undefined[b] = invalid_ != before ? 1 : 0;
    if (b < 128 && (one.size != 1 || out[0] != byte)) table.keeps_ascii = false;
    if (single && !table.undefined[b] &&
        IsCombiningMark(CodePoint(reinterpret_cast<const unsigned char*>(out), one.size)))
      marks += byte;
  }
  // A character joins only with a combining mark after it (iconv makes one
  // of a letter and its accent in cp1255 and cp1258): every byte before each
  // mark, converted all at once, must give what the bytes give alone.
  if (single && !marks.empty()) {
    std::string pairs;
    for (int a = 0; a < 256; ++a) {
      for (const char mark : marks) {
        pairs += static_cast<char>(a);
        pairs += mark;
      }
    }
    std::string expected(MaxUtf8BytesPerByte * pairs.size() + 4, '\0');
    char* to = expected.data();
    for (const char byte : pairs) {
      const auto b = static_cast<unsigned char>(byte);
      std::memcpy(to, &table.bytes[b], 4);
      to += table.sizes[b];
    }
    std::string all(MaxUtf8BytesPerByte * pairs.size(), '\0');
    const Converted whole = Convert(pairs, all);
    single = !whole.cut && std::string_view(all.data(), whole.size) ==
                               std::string_view(expected.data(), to - expected.data());
  }
  unheld_ = unheld;
  invalid_ = invalid;
  if (!single) return std::nullopt;
  return table;
}

std::string ReplacementWarning(const Converter& converter) {
  std::string text;
  const bool to_table = converter.Way() == Direction::ToTable;
  const char* verb = to_table ? "stored" : "written";
  if (converter.Unheld() > 0)
    text =
        Counted(converter.Unheld(), "character", "that " + converter.Name() + " cannot hold", verb);
  if (converter.Invalid() > 0) {
    if (!text.empty()) text += "; ";
    std::string source = to_table ? "UTF-8" : converter.Name();
    text += Counted(converter.Invalid(), "byte sequence", "not valid in " + source, verb);
  }
  if (!text.empty()) text += '.';
  return text;
}

}  // namespace encoding
