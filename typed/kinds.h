// The values of the field types that dBASE IV, FoxPro and Visual FoxPro
// tables add: the text DUMPTAB's --typed export writes for such a field,
// back to the bytes the field stores. Plain functions over the caller's
// buffers, bounds checked (the item need not be followed by anything).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "typed/typed.h"

namespace typed {

// A field stored by StoreKindValue.
struct KindField {
  char type = 'C';
  std::uint8_t decimals = 0;
  // Visual FoxPro's _NullFlags bits, as places counted from the field's
  // first byte (the flags lie behind every field); -1: the field has none.
  int null_at = -1;
  std::uint8_t null_mask = 0;
  int length_at = -1;
  std::uint8_t length_mask = 0;
  // C, N, F, D and L stored as read (left-aligned, cut or blank-padded), as
  // the import without --typed stores them.
  bool as_text = false;
};

// Whether a field of type is stored by StoreKindValue rather than the
// dBASE III ways: F, I, B, Y, T, V, Q, and any field that may be NULL.
bool IsKindStored(char type, bool nullable);

// Writes item as the bytes of field (its width, in a record that begins as
// the table's blank record; _NullFlags at field.data() + null_at):
//   I  a whole number from -2147483648 to 2147483647: 4 bytes little-endian
//   B  a number (an exponent allowed): the double, 8 bytes little-endian
//   Y  a number, rounded to 4 decimals (halves away from zero), times
//      10,000: 64 bits little-endian
//   T  "YYYY-MM-DD hh:mm:ss" or "YYYY-MM-DD": the Julian day and the
//      milliseconds of the day, 32 bits little-endian each
//   V  the bytes, at most the width; a shorter value is followed by NULs,
//      its length in the field's last byte and its length bit set
//   Q  hexadecimal digits, two a byte, then stored as V
//   F  as N; C N D L as ToField stores them in the dialect (as C with as_text)
// An empty item (blanks alone) is NULL where the field has a NULL bit, and
// else the type's blank: zeros for I, B, Y and T, length 0 for V and Q,
// blanks for the others. Returns false for an item that does not convert or
// fit: the field is then NULL where it may be, else blank.
bool StoreKindValue(const KindField& field, std::string_view item, std::span<char> bytes,
                    Dialect dialect);

// Hexadecimal text (DUMPTAB's text of G, W and Q values, either case) into
// bytes; false for an odd number of digits or a byte that is no digit.
bool HexToBytes(std::string_view hex, std::string& bytes);

}  // namespace typed
