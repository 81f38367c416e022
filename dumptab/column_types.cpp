#include "dumptab/column_types.h"

#include <algorithm>

#include "platform/tablelib/field_rules.h"
#include "platform/tablelib/tablelib.h"

namespace dumptab {

namespace {

constexpr int LongestCharacter = 254;
constexpr int LongestNumber = 19;
constexpr int MemoWidth = 10;
constexpr int IntegerWidth = 11;     // "-2147483648"
constexpr int TimestampWidth = 19;   // "YYYY-MM-DD hh:mm:ss"
constexpr int CurrencyDecimals = 4;

ColumnShape Characters(int width) {
  if (width > LongestCharacter) return {'M', MemoWidth, 0, false};
  return {'C', width, 0, false};
}

}  // namespace

ColumnShape ShapeOf(int kind, char type, int width, int decimals) {
  switch (type) {
    case 'N':
    case 'F':
      return {'N', width, decimals, false};
    case 'L':
      return {'L', 1, 0, false};
    case 'D':
      return {'D', 8, 0, false};
    case 'M':
      return {'M', MemoWidth, 0, false};
    case 'G':
    case 'P':
    case 'W':
      if (IsMemoField(kind, type, width)) return {'M', MemoWidth, 0, false};
      return Characters(2 * width);
    case 'B':
      if (IsMemoField(kind, type, width)) return {'M', MemoWidth, 0, false};
      if (kind != tablelib::TableKindVisualFoxPro) return Characters(2 * width);
      return {'N', LongestNumber, std::clamp(decimals, 0, tablelib::MostDecimals), true};
    case 'O':
    case '^':
      return {'N', LongestNumber, 0, true};
    case 'I':
    case '+':
      // Harbour's 8-byte integers have no fixed text width.
      if (width > 4) return {'N', LongestNumber, 0, true};
      return {'N', IntegerWidth, 0, false};
    case 'Y':
      return {'N', LongestNumber, CurrencyDecimals, true};
    case 'T':
    case '@':
      return {'C', TimestampWidth, 0, false};
    case 'Q':
      return Characters(2 * width);
    default:
      return Characters(width);
  }
}

bool IsStoredText(int kind, char type) {
  if (kind == tablelib::TableKindVisualFoxPro) return false;
  return type == 'C' || type == 'N' || type == 'F' || type == 'L' || type == 'D';
}

bool IsMemoField(int kind, char type, int width) {
  if (type == 'M') return true;
  const bool binary = type == 'G' || type == 'P' || type == 'W' ||
                      (type == 'B' && kind != tablelib::TableKindVisualFoxPro);
  return binary && (width == 4 || width == MemoWidth);
}

bool IsConvertedText(char type) { return type == 'C' || type == 'V' || type == 'M'; }

}  // namespace dumptab
