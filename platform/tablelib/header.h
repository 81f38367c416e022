// A table's structure as its header states it: reading a header (with every
// check that tells a dBASE file from anything else) and writing one.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/tablelib/tablelib.h"

namespace tablelib {

// A field name as looked up: blanks and NULs trimmed at both ends, letters
// upper-cased, zero-padded. Names longer than the key never match.
struct NameKey {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  bool operator==(const NameKey&) const = default;
};
constexpr int NameKeyLength = 16;

// False when the trimmed name does not fit a key.
bool MakeNameKey(const char* name, std::size_t length, NameKey& key);

struct Field {
  std::string name;  // as stored, up to its first NUL
  char type = 'C';
  int width = 0;
  int decimals = 0;
  int offset = 0;    // within the record; the deletion flag is byte 0
  NameKey key;
  // Visual FoxPro: the bits of _NullFlags that mark the value NULL and, for
  // V and Q, shorter than the field (its length in the last byte); -1: none.
  int null_bit = -1;
  int length_bit = -1;
  bool nullable = false;  // a field being created: NULL allowed
};

struct Structure {
  int kind = TableKindDbase3;        // a TableKind of tablelib.h
  std::uint8_t version = 0;          // the version byte as found or written
  std::uint8_t language_driver = 0;  // byte 29 as found or written
  int year = 0;                      // since 1900 (dBASE II: as stored, 0-99)
  int month = 0;
  int day = 0;
  std::int64_t record_count = 0;
  int header_length = 0;             // where record 1 begins
  int record_length = 1;
  std::vector<Field> fields;        // without the hidden _NullFlags field
  bool unique_names = true;          // no two fields share a lookup key
  bool memo_marked = false;          // versions only read: the version byte or flags mark memos
  int null_flags_offset = 0;         // Visual FoxPro's _NullFlags in the record, when
  int null_flags_width = 0;          // null_flags_width > 0
};

// Reads the structure from the first bytes of a file of file_size bytes
// (head holds min(file_size, the header length) of them, at least a few KB). Returns 0, or
// NotDbaseFile when the bytes are not a header of the dBASE family that fits
// in the file; reason then says which byte breaks which rule. dBASE II
// tables keep their strict rules; every other version takes what other
// readers take: a missing or 0x0A terminator, a record longer than its
// fields, up to MaxReadFields fields, any type letter (IsKnownFieldType tells
// the ones read by their layout), and in dBASE III, FoxPro and Visual FoxPro
// tables C fields wider than 255 (the decimals byte the high byte of the
// width, unless the record cannot hold them so).
int ParseHeader(std::span<const std::uint8_t> head, std::uint64_t file_size, Structure& structure,
                std::string& reason);

// Whether field is read as a memo reference: M, and G, P, W and B outside
// Visual FoxPro that are 4 or 10 bytes wide (the others are binary values
// stored in the record).
bool IsMemoType(const Structure& structure, const Field& field);

// Sets each field's offset and key, unique_names, and the record length
// from the widths.
void LayOutFields(Structure& structure);

// The header of structure (version byte, date, count, lengths,
// descriptors, terminator): header_length bytes. For Visual FoxPro also
// the memo flag, each field's place and flags, the hidden _NullFlags field
// behind the others (null_flags_width > 0) and the empty container link.
std::vector<std::uint8_t> EncodeHeader(const Structure& structure);

// Lays out a structure being created of its kind (fields laid out): the
// _NullFlags bits of a Visual FoxPro table and its width in the record, the
// version byte, memo_marked and the header length.
void FinishCreatedStructure(Structure& structure);

}  // namespace tablelib
