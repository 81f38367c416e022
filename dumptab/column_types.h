// How a field of any table kind becomes a column of the export: whether its
// text is the record's bytes as stored, and the dBASE III type and width
// that the field editor shows and the definition file names for it, so that
// LOADTAB rebuilds a table that holds the exported text.
#pragma once

namespace dumptab {

struct ColumnShape {
  char type = 'C';
  int width = 0;
  int decimals = 0;
  // The width and decimals are those of the widest text the export wrote
  // (numbers whose text has no fixed width: Y, Visual FoxPro's B, O).
  bool measured = false;
};

// The shape of a field of type and width (decimals as stored) in a table of
// kind (a tablelib::TableKind):
//   C, V      C of its width (M beyond 254)       N, F  N of its width.decimals
//   L, D      L 1, D 8                             I, +  N 11 (any 32-bit integer),
//                                                         of 8 bytes N 19, measured
//   Y         N 19.4, measured                     B of Visual FoxPro, O, ^: N 19, measured
//   T, @      C 19 ("YYYY-MM-DD hh:mm:ss")         Q     C of twice its width (hex), M beyond 254
//   M, G, P, W, B of dBASE IV and 7 (memos): M 10; a binary one of another
//             width stored in the record: as Q
//   any other letter: C of its width.
ColumnShape ShapeOf(int kind, char type, int width, int decimals);

// True when the export text of the field is its bytes as stored, so that the
// line can be built from the record alone: C, N, F, L and D of every kind but
// Visual FoxPro, whose fields may be marked NULL.
bool IsStoredText(int kind, char type);

// The fields whose values are in the memo file: M, and G, P, W and B
// outside Visual FoxPro that are as wide as a memo reference (4 or 10).
bool IsMemoField(int kind, char type, int width);

// The types whose text --encoding converts: characters (C, V) and memo text (M).
bool IsConvertedText(char type);

}  // namespace dumptab
