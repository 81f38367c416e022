#include "platform/tablelib/header.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/tablelib/dbf_format.h"
#include "platform/tablelib/errors.h"

namespace tablelib {

namespace {

bool IsBlankOrNul(char c) { return c == ' ' || c == '\0'; }

// The name bytes of a descriptor up to the first NUL.
std::string StoredName(const std::uint8_t* at, int size = dbf::NameSize) {
  std::size_t length = 0;
  while (length < static_cast<std::size_t>(size) && at[length] != 0) ++length;
  return std::string(reinterpret_cast<const char*>(at), length);
}

bool TypeAllowed(char type, std::string_view types) {
  return type != '\0' && types.find(type) != types.npos;
}

// Sets reason to the formatted words and returns NotDbaseFile.
[[gnu::format(printf, 2, 3)]] int Refuse(std::string& reason, const char* format, ...) {
  char text[256];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  reason = text;
  return NotDbaseFile;
}

// A type letter as words can show it.
int Shown(char type) {
  const unsigned char c = static_cast<unsigned char>(type);
  return c >= 0x20 && c < 0x7F ? c : '?';
}

// Field sizes must add up to the record length the header states.
int CheckRecordLength(Structure& structure, std::string& reason) {
  const int stated = structure.record_length;
  LayOutFields(structure);
  if (structure.record_length == stated) return Ok;
  return Refuse(reason, "the record length at byte 10 is %d, but one plus the field widths is %d",
                stated, structure.record_length);
}

// The version byte, date, count and lengths, where dBASE III has them.
void ReadFileHeader(std::span<const std::uint8_t> head, Structure& s) {
  s.version = head[0];
  s.year = head[dbf::DateOffset];
  s.month = head[dbf::DateOffset + 1];
  s.day = head[dbf::DateOffset + 2];
  s.record_count = dbf::Get32(&head[dbf::RecordCountOffset]);
  s.header_length = static_cast<int>(dbf::Get16(&head[dbf::HeaderLengthOffset]));
  s.record_length = static_cast<int>(dbf::Get16(&head[dbf::RecordLengthOffset]));
  s.language_driver = head[dbf::LanguageDriverOffset];
}

int ParseDbase2(std::span<const std::uint8_t> head, Structure& s, std::string& reason) {
  namespace d2 = dbf::dbase2;
  if (head.size() < static_cast<std::size_t>(d2::HeaderLength))
    return Refuse(reason, "the file is %zu bytes long, shorter than a dBASE II header of %d",
                  head.size(), d2::HeaderLength);
  s.kind = TableKindDbase2;
  s.version = head[0];
  s.record_count = dbf::Get16(&head[d2::RecordCountOffset]);
  s.month = head[d2::DateOffset];
  s.day = head[d2::DateOffset + 1];
  s.year = head[d2::DateOffset + 2];
  s.record_length = static_cast<int>(dbf::Get16(&head[d2::RecordLengthOffset]));
  s.header_length = d2::HeaderLength;
  if (s.record_length > d2::MaxRecordLength)
    return Refuse(reason, "the record length at byte 6 is %d, above %d", s.record_length,
                  d2::MaxRecordLength);
  for (int i = 0; i < d2::MaxFields; ++i) {
    const int at = d2::FirstDescriptor + i * d2::DescriptorSize;
    if (head[at] == dbf::HeaderTerminator) break;
    Field field;
    field.name = StoredName(&head[at]);
    field.type = static_cast<char>(head[at + d2::TypeOffset]);
    field.width = head[at + d2::WidthOffset];
    field.decimals = head[at + d2::DecimalsOffset];
    if (!TypeAllowed(field.type, "CNL"))
      return Refuse(reason, "field %d at byte %d has the type '%c' (byte %d), not one of C, N, L",
                    i + 1, at, Shown(field.type), at + d2::TypeOffset);
    s.fields.push_back(std::move(field));
  }
  return CheckRecordLength(s, reason);
}

// How a version other than dBASE II lays out its header.
struct Layout {
  int kind;
  const char* name;
  // A C field's width is the width byte plus 256 times the decimals byte.
  bool wide_characters = false;
  int file_header_size = dbf::FileHeaderSize;
  int descriptor_size = dbf::DescriptorSize;
  int name_size = dbf::NameSize;
  int type_offset = dbf::TypeOffset;
  int width_offset = dbf::WidthOffset;
  int decimals_offset = dbf::DecimalsOffset;
};

// Clipper and Harbour write wide C fields under 0x03, as FoxPro does.
const Layout Dbase3Layout{TableKindDbase3, "dBASE III", true};
const Layout Dbase4Layout{TableKindDbase4, "dBASE IV"};
const Layout Dbase7Layout{TableKindDbase7,
                          "dBASE 7",
                          false,
                          dbf::dbase7::FileHeaderSize,
                          dbf::dbase7::DescriptorSize,
                          dbf::dbase7::NameSize,
                          dbf::dbase7::TypeOffset,
                          dbf::dbase7::WidthOffset,
                          dbf::dbase7::DecimalsOffset};
const Layout FoxBaseLayout{TableKindFoxBase, "FoxBASE"};
const Layout FoxProLayout{TableKindFoxPro, "FoxPro", true};
const Layout VisualFoxProLayout{TableKindVisualFoxPro, "Visual FoxPro", true};

// Whether a field of type may be width bytes wide: the types of fixed size
// have their width (Harbour writes integers of 1, 2, 3, 4 and 8 bytes under
// 0x03); any other type takes the width its descriptor gives.
bool WidthFits(const Layout& layout, char type, int width) {
  switch (type) {
    case 'I':
      if (layout.kind == TableKindDbase3)
        return width == 1 || width == 2 || width == 3 || width == 4 || width == 8;
      return width == 4;
    case '+':
      return width == 4;
    case 'O':
    case '@':
    case 'Y':
    case 'T':
    case '^':
      return width == 8;
    case 'B':
      return layout.kind != TableKindVisualFoxPro || width == 8;
    default:
      return true;
  }
}

// Numbers the _NullFlags bits in field order: a V or Q field's length bit,
// then a nullable field's NULL bit.
void AssignNullBits(Structure& s, const std::vector<std::uint8_t>& flags) {
  int bit = 0;
  for (std::size_t i = 0; i < s.fields.size(); ++i) {
    Field& field = s.fields[i];
    if (field.type == 'V' || field.type == 'Q') field.length_bit = bit++;
    if ((flags[i] & dbf::FieldNullable) != 0) field.null_bit = bit++;
  }
}

// A type byte that is no printable character is no field of any layout.
bool IsTypeLetter(char type) {
  const unsigned char c = static_cast<unsigned char>(type);
  return c > 0x20 && c < 0x7F;
}

// Some writers put 0x00 in the terminator's place; it is one only where
// nothing but zero bytes follow it in the header, so that the NUL of a
// name or a number is never taken for one.
bool NulTerminated(std::span<const std::uint8_t> head, int at, int header_length) {
  for (int i = at; i < header_length; ++i)
    if (head[static_cast<std::size_t>(i)] != dbf::NulTerminator) return false;
  return true;
}

int ParseLayout(std::span<const std::uint8_t> head, const Layout& layout, Structure& s,
                std::string& reason) {
  if (head.size() < static_cast<std::size_t>(layout.file_header_size))
    return Refuse(reason, "the file is %zu bytes long, shorter than a %s header of %d", head.size(),
                  layout.name, layout.file_header_size);
  s.kind = layout.kind;
  ReadFileHeader(head, s);
  if (s.header_length <= layout.file_header_size)
    return Refuse(reason,
                  "the header length at byte 8 is %d, not above the %d bytes of a %s header",
                  s.header_length, layout.file_header_size, layout.name);
  if (static_cast<std::size_t>(s.header_length) > head.size())
    return Refuse(reason, "the header length at byte 8 is %d, beyond the end of the file",
                  s.header_length);
  if (s.record_length < 1) return Refuse(reason, "the record length at byte 10 is 0");
  std::vector<std::uint8_t> flags;
  // The decimals byte of each C field read as the high byte of its width.
  std::vector<std::pair<std::size_t, int>> wide;
  bool null_flags_seen = false;
  for (int i = 0;; ++i) {
    const int at = layout.file_header_size + i * layout.descriptor_size;
    // Some writers leave the terminator out when the descriptors fill the header.
    if (at >= s.header_length) break;
    if (head[at] == dbf::HeaderTerminator || head[at] == dbf::AlternativeTerminator ||
        NulTerminated(head, at, s.header_length))
      break;
    if (at + layout.descriptor_size > s.header_length)
      return Refuse(reason,
                    "field descriptor %d at byte %d runs past the header length %d: the header "
                    "holds fewer fields than its descriptors",
                    i + 1, at, s.header_length);
    if (i == dbf::MaxReadFields)
      return Refuse(reason, "more than %d field descriptors", dbf::MaxReadFields);
    Field field;
    field.name = StoredName(&head[at], layout.name_size);
    field.type = static_cast<char>(head[at + layout.type_offset]);
    field.width = head[at + layout.width_offset];
    field.decimals = head[at + layout.decimals_offset];
    const int type_at = at + layout.type_offset;
    if (!IsTypeLetter(field.type))
      return Refuse(reason, "field %d at byte %d has the type byte 0x%02X (byte %d), not a letter",
                    i + 1, at, static_cast<unsigned char>(field.type), type_at);
    if (layout.wide_characters && field.type == 'C' && field.decimals != 0) {
      wide.emplace_back(s.fields.size(), field.decimals);
      field.width += 256 * field.decimals;
      field.decimals = 0;
    }
    if (!WidthFits(layout, field.type, field.width))
      return Refuse(reason,
                    "field %d at byte %d: a field of type '%c' cannot be %d bytes wide (byte %d)",
                    i + 1, at, Shown(field.type), field.width, at + layout.width_offset);
    if (field.type == '0' && layout.kind == TableKindVisualFoxPro) {
      if (null_flags_seen)
        return Refuse(reason, "field %d at byte %d is a second _NullFlags field", i + 1, at);
      null_flags_seen = true;
    }
    flags.push_back(layout.kind == TableKindVisualFoxPro ? head[at + dbf::VisualFoxProFlagsOffset]
                                                         : 0);
    s.fields.push_back(std::move(field));
  }
  const int stated = s.record_length;
  LayOutFields(s);
  if (s.record_length > stated && !wide.empty()) {
    // Wide widths the record cannot hold: the writer meant the width byte
    // alone and put something else in the decimals byte.
    for (const auto& [index, high] : wide) {
      s.fields[index].width -= 256 * high;
      s.fields[index].decimals = high;
    }
    LayOutFields(s);
  }
  if (s.record_length > stated)
    return Refuse(reason, "the record length at byte 10 is %d, but one plus the field widths is %d",
                  stated, s.record_length);
  // Bytes beyond the fields are ignored.
  s.record_length = stated;
  for (std::size_t i = 0; i < s.fields.size() && layout.kind == TableKindVisualFoxPro; ++i) {
    if (s.fields[i].type != '0') continue;
    s.null_flags_offset = s.fields[i].offset;
    s.null_flags_width = s.fields[i].width;
    s.fields.erase(s.fields.begin() + static_cast<std::ptrdiff_t>(i));
    flags.erase(flags.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }
  if (s.null_flags_width > 0) AssignNullBits(s, flags);
  const int version = head[0];
  s.memo_marked =
      version == dbf::VersionDbase4Memo || version == dbf::VersionDbase4Memo2 ||
      version == dbf::VersionDbase4SqlMemo || version == dbf::VersionDbase7Memo ||
      version == dbf::VersionFoxPro ||
      (layout.kind == TableKindVisualFoxPro && (head[dbf::FlagsOffset] & dbf::MemoFileFlag) != 0);
  return Ok;
}

// How well a layout explains a header it parsed: the fields of a type no
// layout describes, then the record bytes after the fields; fewer is better.
std::pair<int, int> Misfit(const Structure& s) {
  int unknown = 0;
  int end = 1;
  for (const Field& field : s.fields) {
    unknown += IsKnownFieldType(s.kind, field.type) ? 0 : 1;
    end = field.offset + field.width;
  }
  return {unknown, s.record_length - end};
}

// dBASE IV and dBASE 7 share the version byte 4: dBASE 7's header is the
// one whose 48-byte descriptors fit where dBASE IV's 32-byte ones do not,
// or explain the header better (dBASE 7's language driver name stands
// where dBASE IV's first descriptor would).
int ParseVersion4(std::span<const std::uint8_t> head, Structure& s, std::string& reason) {
  const int error = ParseLayout(head, Dbase4Layout, s, reason);
  if (error == Ok && Misfit(s) == std::pair{0, 0}) return Ok;
  Structure dbase7;
  std::string dbase7_reason;
  if (ParseLayout(head, Dbase7Layout, dbase7, dbase7_reason) == Ok &&
      (error != Ok || Misfit(dbase7) < Misfit(s))) {
    s = std::move(dbase7);
    reason.clear();
    return Ok;
  }
  if (error == Ok) return Ok;
  reason += "; as dBASE 7: " + dbase7_reason;
  return error;
}

// The layout of a version byte that is only read, or nullptr.
const Layout* LayoutOf(std::uint8_t version) {
  static const struct {
    std::uint8_t version;
    const Layout* layout;
  } Versions[] = {
      {dbf::VersionDbase4Memo, &Dbase4Layout},
      {dbf::VersionDbase4Memo2, &Dbase4Layout},
      {dbf::VersionDbase4Sql, &Dbase4Layout},
      {dbf::VersionDbase4SqlSystem, &Dbase4Layout},
      {dbf::VersionDbase4SqlMemo, &Dbase4Layout},
      {dbf::VersionDbase7Memo, &Dbase7Layout},
      {dbf::VersionFoxBase, &FoxBaseLayout},
      {dbf::VersionFoxPro, &FoxProLayout},
      {dbf::VersionVisualFoxPro, &VisualFoxProLayout},
      {dbf::VersionVisualFoxProAuto, &VisualFoxProLayout},
      {dbf::VersionVisualFoxProVar, &VisualFoxProLayout},
  };
  for (const auto& entry : Versions)
    if (entry.version == version) return entry.layout;
  return nullptr;
}

}  // namespace

bool MakeNameKey(const char* name, std::size_t length, NameKey& key) {
  std::size_t begin = 0;
  while (begin < length && IsBlankOrNul(name[begin])) ++begin;
  while (length > begin && IsBlankOrNul(name[length - 1])) --length;
  if (length - begin > static_cast<std::size_t>(NameKeyLength)) return false;
  char bytes[NameKeyLength] = {};
  for (std::size_t i = begin; i < length; ++i) {
    const char c = name[i];
    bytes[i - begin] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  std::memcpy(&key.low, bytes, sizeof key.low);
  std::memcpy(&key.high, bytes + sizeof key.low, sizeof key.high);
  return true;
}

bool IsKnownFieldType(int kind, char type) {
  if (type == '0') return kind == TableKindVisualFoxPro;
  return type != '\0' &&
         std::string_view("CNFLDMBGPWIO+@YTVQ^").find(type) != std::string_view::npos;
}

bool IsMemoType(const Structure& structure, const Field& field) {
  const char type = field.type;
  if (type == 'M') return true;
  const bool binary = type == 'G' || type == 'P' || type == 'W' ||
                      (type == 'B' && structure.kind != TableKindVisualFoxPro);
  return binary && (field.width == 4 || field.width == dbf::memo::ReferenceWidth);
}

int ParseHeader(std::span<const std::uint8_t> head, std::uint64_t file_size, Structure& structure,
                std::string& reason) {
  structure = Structure{};
  reason.clear();
  if (head.empty()) return Refuse(reason, "the file is empty");
  if (head.size() > file_size) return Refuse(reason, "the file is shorter than its header");
  const int version = head[0] & ~dbf::IgnoredVersionBits;
  int error = Ok;
  if (version == dbf::VersionDbase3) {
    error = ParseLayout(head, Dbase3Layout, structure, reason);
  } else if (version == dbf::VersionDbase2) {
    error = ParseDbase2(head, structure, reason);
  } else {
    const Layout* layout = LayoutOf(head[0]);
    if (head[0] == dbf::VersionDbase4) {
      error = ParseVersion4(head, structure, reason);
    } else if (layout != nullptr) {
      error = ParseLayout(head, *layout, structure, reason);
    } else {
      error = Refuse(reason, "the version byte (byte 0) is 0x%02X, not one of a dBASE-family table",
                     head[0]);
    }
  }
  if (error != Ok) structure = Structure{};
  return error;
}

void LayOutFields(Structure& structure) {
  int offset = 1;
  structure.unique_names = true;
  for (std::size_t i = 0; i < structure.fields.size(); ++i) {
    Field& field = structure.fields[i];
    field.offset = offset;
    offset += field.width;
    MakeNameKey(field.name.data(), field.name.size(), field.key);
    for (std::size_t j = 0; j < i; ++j)
      if (structure.fields[j].key == field.key) structure.unique_names = false;
  }
  structure.record_length = offset;
}

void FinishCreatedStructure(Structure& s) {
  LayOutFields(s);
  bool memo = false;
  for (const Field& field : s.fields) memo = memo || IsMemoType(s, field);
  const bool visual_fox = s.kind == TableKindVisualFoxPro;
  int bits = 0;
  for (Field& field : s.fields) {
    field.null_bit = field.length_bit = -1;
    if (!visual_fox) continue;
    if (field.type == 'V' || field.type == 'Q') field.length_bit = bits++;
    if (field.nullable) field.null_bit = bits++;
  }
  s.null_flags_offset = s.record_length;
  s.null_flags_width = (bits + 7) / 8;
  s.record_length += s.null_flags_width;
  const int descriptors = static_cast<int>(s.fields.size()) + (s.null_flags_width > 0 ? 1 : 0);
  s.header_length = dbf::FileHeaderSize + dbf::DescriptorSize * descriptors + 1 +
                    (visual_fox ? dbf::BacklinkSize : 0);
  s.memo_marked = memo;
  switch (s.kind) {
    case TableKindDbase4:
      s.version = memo ? dbf::VersionDbase4Memo : dbf::VersionDbase3;
      break;
    case TableKindFoxPro:
      s.version = dbf::VersionFoxPro;
      break;
    case TableKindVisualFoxPro:
      s.version = dbf::VersionVisualFoxPro;
      for (const Field& field : s.fields)
        if (field.type == 'V' || field.type == 'Q' || field.type == 'W')
          s.version = dbf::VersionVisualFoxProVar;
      break;
    default:
      s.version = memo ? (dbf::VersionDbase3 | dbf::MemoBit) : dbf::VersionDbase3;
      break;
  }
}

std::vector<std::uint8_t> EncodeHeader(const Structure& s) {
  std::vector<std::uint8_t> bytes(s.header_length, 0);
  const bool visual_fox = s.kind == TableKindVisualFoxPro;
  if (visual_fox && s.memo_marked) bytes[dbf::FlagsOffset] = dbf::MemoFileFlag;
  bytes[0] = s.version;
  bytes[dbf::DateOffset] = static_cast<std::uint8_t>(s.year);
  bytes[dbf::DateOffset + 1] = static_cast<std::uint8_t>(s.month);
  bytes[dbf::DateOffset + 2] = static_cast<std::uint8_t>(s.day);
  dbf::Put32(&bytes[dbf::RecordCountOffset], static_cast<std::uint32_t>(s.record_count));
  dbf::Put16(&bytes[dbf::HeaderLengthOffset], static_cast<std::uint32_t>(s.header_length));
  dbf::Put16(&bytes[dbf::RecordLengthOffset], static_cast<std::uint32_t>(s.record_length));
  bytes[dbf::LanguageDriverOffset] = s.language_driver;
  int at = dbf::FileHeaderSize;
  for (const Field& field : s.fields) {
    // The name's 11th byte stays NUL.
    std::memcpy(&bytes[at], field.name.data(),
                std::min<std::size_t>(field.name.size(), dbf::NameSize - 1));
    bytes[at + dbf::TypeOffset] = static_cast<std::uint8_t>(field.type);
    bytes[at + dbf::WidthOffset] = static_cast<std::uint8_t>(field.width);
    bytes[at + dbf::DecimalsOffset] = static_cast<std::uint8_t>(field.decimals);
    if (visual_fox) {
      dbf::Put32(&bytes[at + dbf::DisplacementOffset], static_cast<std::uint32_t>(field.offset));
      const bool binary = field.type == 'G' || field.type == 'W' || field.type == 'Q';
      bytes[at + dbf::VisualFoxProFlagsOffset] = static_cast<std::uint8_t>(
          (field.nullable ? dbf::FieldNullable : 0) | (binary ? dbf::FieldBinary : 0));
    }
    at += dbf::DescriptorSize;
  }
  if (s.null_flags_width > 0) {
    std::memcpy(&bytes[at], dbf::NullFlagsName, sizeof dbf::NullFlagsName - 1);
    bytes[at + dbf::TypeOffset] = '0';
    dbf::Put32(&bytes[at + dbf::DisplacementOffset],
               static_cast<std::uint32_t>(s.null_flags_offset));
    bytes[at + dbf::WidthOffset] = static_cast<std::uint8_t>(s.null_flags_width);
    bytes[at + dbf::VisualFoxProFlagsOffset] = dbf::FieldHidden | dbf::FieldBinary;
    at += dbf::DescriptorSize;
  }
  bytes[at] = dbf::HeaderTerminator;
  return bytes;
}

}  // namespace tablelib
