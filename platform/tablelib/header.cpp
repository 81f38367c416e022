#include "platform/tablelib/header.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/tablelib/dbf_format.h"
#include "platform/tablelib/errors.h"

namespace tablelib {

namespace {

bool IsBlankOrNul(char c) { return c == ' ' || c == '\0'; }

// The name bytes of a descriptor up to the first NUL.
std::string StoredName(const std::uint8_t* at) {
  std::size_t length = 0;
  while (length < dbf::NameSize && at[length] != 0) ++length;
  return std::string(reinterpret_cast<const char*>(at), length);
}

bool TypeAllowed(char type, std::string_view types) { return types.find(type) != types.npos; }

// Field sizes must add up to the record length the header states.
int CheckRecordLength(Structure& structure) {
  const int stated = structure.record_length;
  LayOutFields(structure);
  return structure.record_length == stated ? Ok : NotDbaseFile;
}

int ParseDbase3(std::span<const std::uint8_t> head, Structure& s) {
  if (head.size() < static_cast<std::size_t>(dbf::FileHeaderSize)) return NotDbaseFile;
  s.kind = 3;
  s.version = head[0];
  s.year = head[dbf::DateOffset];
  s.month = head[dbf::DateOffset + 1];
  s.day = head[dbf::DateOffset + 2];
  s.record_count = dbf::Get32(&head[dbf::RecordCountOffset]);
  s.header_length = static_cast<int>(dbf::Get16(&head[dbf::HeaderLengthOffset]));
  s.record_length = static_cast<int>(dbf::Get16(&head[dbf::RecordLengthOffset]));
  if (s.header_length <= dbf::FileHeaderSize || s.header_length > dbf::MaxHeaderLength)
    return NotDbaseFile;
  if (s.record_length > dbf::MaxRecordLength) return NotDbaseFile;
  // The caller hands over the whole header when the file holds it.
  if (static_cast<std::size_t>(s.header_length) > head.size()) return NotDbaseFile;
  for (int i = 0;; ++i) {
    const int at = dbf::FileHeaderSize + i * dbf::DescriptorSize;
    if (at >= s.header_length) return NotDbaseFile;
    if (head[at] == dbf::HeaderTerminator) break;
    if (i == dbf::MaxFields || at + dbf::DescriptorSize > s.header_length) return NotDbaseFile;
    Field field;
    field.name = StoredName(&head[at]);
    field.type = static_cast<char>(head[at + dbf::TypeOffset]);
    field.width = head[at + dbf::WidthOffset];
    field.decimals = head[at + dbf::DecimalsOffset];
    if (!TypeAllowed(field.type, "CNLDM")) return NotDbaseFile;
    s.fields.push_back(std::move(field));
  }
  return CheckRecordLength(s);
}

int ParseDbase2(std::span<const std::uint8_t> head, Structure& s) {
  namespace d2 = dbf::dbase2;
  if (head.size() < static_cast<std::size_t>(d2::HeaderLength)) return NotDbaseFile;
  s.kind = 2;
  s.version = head[0];
  s.record_count = dbf::Get16(&head[d2::RecordCountOffset]);
  s.month = head[d2::DateOffset];
  s.day = head[d2::DateOffset + 1];
  s.year = head[d2::DateOffset + 2];
  s.record_length = static_cast<int>(dbf::Get16(&head[d2::RecordLengthOffset]));
  s.header_length = d2::HeaderLength;
  if (s.record_length > d2::MaxRecordLength) return NotDbaseFile;
  for (int i = 0; i < d2::MaxFields; ++i) {
    const int at = d2::FirstDescriptor + i * d2::DescriptorSize;
    if (head[at] == dbf::HeaderTerminator) break;
    Field field;
    field.name = StoredName(&head[at]);
    field.type = static_cast<char>(head[at + d2::TypeOffset]);
    field.width = head[at + d2::WidthOffset];
    field.decimals = head[at + d2::DecimalsOffset];
    if (!TypeAllowed(field.type, "CNL")) return NotDbaseFile;
    s.fields.push_back(std::move(field));
  }
  return CheckRecordLength(s);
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

int ParseHeader(std::span<const std::uint8_t> head, std::uint64_t file_size,
                Structure& structure) {
  structure = Structure{};
  if (head.empty() || head.size() > file_size) return NotDbaseFile;
  const int version = head[0] & ~dbf::IgnoredVersionBits;
  int error = NotDbaseFile;
  if (version == dbf::VersionDbase3) error = ParseDbase3(head, structure);
  if (version == dbf::VersionDbase2) error = ParseDbase2(head, structure);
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

std::vector<std::uint8_t> EncodeHeader(const Structure& s) {
  std::vector<std::uint8_t> bytes(s.header_length, 0);
  bytes[0] = s.version;
  bytes[dbf::DateOffset] = static_cast<std::uint8_t>(s.year);
  bytes[dbf::DateOffset + 1] = static_cast<std::uint8_t>(s.month);
  bytes[dbf::DateOffset + 2] = static_cast<std::uint8_t>(s.day);
  dbf::Put32(&bytes[dbf::RecordCountOffset], static_cast<std::uint32_t>(s.record_count));
  dbf::Put16(&bytes[dbf::HeaderLengthOffset], static_cast<std::uint32_t>(s.header_length));
  dbf::Put16(&bytes[dbf::RecordLengthOffset], static_cast<std::uint32_t>(s.record_length));
  int at = dbf::FileHeaderSize;
  for (const Field& field : s.fields) {
    // The name's 11th byte stays NUL.
    std::memcpy(&bytes[at], field.name.data(),
                std::min<std::size_t>(field.name.size(), dbf::NameSize - 1));
    bytes[at + dbf::TypeOffset] = static_cast<std::uint8_t>(field.type);
    bytes[at + dbf::WidthOffset] = static_cast<std::uint8_t>(field.width);
    bytes[at + dbf::DecimalsOffset] = static_cast<std::uint8_t>(field.decimals);
    at += dbf::DescriptorSize;
  }
  bytes[at] = dbf::HeaderTerminator;
  return bytes;
}

}  // namespace tablelib
