#include "definition/format.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "fields/text.h"
#include "platform/tablelib/tablelib.h"

namespace definition {

namespace {

constexpr int WidthPartLength = 6;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsNumeric(char type) {
  return type == 'N' || type == 'n' || type == 'F' || type == 'f' || type == 'B' || type == 'b';
}

// A type part "X NULL": sets type to "X" and nullable.
void SplitNullMarker(std::string& type, bool& nullable) {
  nullable = false;
  if (type.size() <= NullMarker.size() + 1) return;
  const std::string tail = fields::UpperCase(type.substr(type.size() - NullMarker.size()));
  if (tail != NullMarker) return;
  std::string letter = fields::TrimBlanks(type.substr(0, type.size() - NullMarker.size()));
  if (letter.size() != 1 || letter.size() + 1 > type.size() - NullMarker.size()) return;
  type = letter;
  nullable = true;
}

// A width part "w.d": digits, a point and one or two digits, nothing else.
bool ReadWidthWithDecimals(std::string_view part, long long& width, int& decimals) {
  const std::size_t point = part.find('.');
  if (point == 0 || point == std::string_view::npos) return false;
  const std::size_t places = part.size() - point - 1;
  if (places < 1 || places > 2) return false;
  width = 0;
  for (std::size_t i = 0; i < point; ++i) {
    if (!IsDigit(part[i])) return false;
    // Anything this large is refused as a width all the same.
    if (width < 100000) width = width * 10 + (part[i] - '0');
  }
  decimals = 0;
  for (std::size_t i = point + 1; i < part.size(); ++i) {
    if (!IsDigit(part[i])) return false;
    decimals = decimals * 10 + (part[i] - '0');
  }
  return true;
}

}  // namespace

std::string TitleLine(std::string_view ascii_name) {
  std::string line = "Definition file for: ";
  line += ascii_name;
  line += ".  Use with LOADTAB to create dBase files.";
  return line;
}

std::string WidthPart(int width, char type, int decimals) {
  std::string digits = std::to_string(width);
  // Two digits at most after the point, as the reader takes them.
  if (IsNumeric(type) && decimals > 0 && decimals < 100) {
    digits += '.';
    digits += std::to_string(decimals);
  }
  std::string part(digits.size() < WidthPartLength ? WidthPartLength - digits.size() : 0, ' ');
  return part += digits;
}

std::string_view NameOfKind(int kind) {
  switch (kind) {
    case tablelib::TableKindDbase4:
      return "dbase4";
    case tablelib::TableKindFoxPro:
      return "foxpro";
    case tablelib::TableKindVisualFoxPro:
      return "vfp";
    default:
      return "dbase3";
  }
}

int KindOfName(std::string_view name) {
  for (int kind : {tablelib::TableKindDbase3, tablelib::TableKindDbase4, tablelib::TableKindFoxPro,
                   tablelib::TableKindVisualFoxPro})
    if (NameOfKind(kind) == name) return kind;
  return 0;
}

std::string ReadFieldLine(std::string_view line, std::string_view type_list,
                          fields::FieldDescriptor& entry, bool nullable_allowed) {
  if (std::count(line.begin(), line.end(), ',') != 2) return "This line doesn't have 3 fields.";
  std::array<std::string, 4> parts;
  fields::SplitString(line, ",", parts);
  std::string& type = parts[2];
  bool nullable = false;
  if (nullable_allowed) SplitNullMarker(type, nullable);
  fields::SetNullable(entry, nullable);
  long long width = 0;
  int decimals = 0;
  if (type.size() != 1 || !IsNumeric(type[0]) ||
      !ReadWidthWithDecimals(parts[1], width, decimals)) {
    width = fields::RoundHalfEven(fields::LeadingNumber(parts[1]));
    decimals = 0;
  }
  if (width == -1) {
    entry.width = 0;
    return {};
  }
  if (width > 254 || width < 1) return "Column width is > 254 or < 1.";
  entry.width = static_cast<std::uint8_t>(width);
  if (type.size() != 1 || type_list.find(fields::UpperCase(type)) == std::string_view::npos) {
    std::string fault = "Invalid field type: ";
    fault += type;
    fault += ".  It must be one of these: ";
    fault += type_list;
    return fault;
  }
  entry.type = type[0];
  entry.decimals = static_cast<std::uint8_t>(decimals);
  fields::SetName(entry, parts[3]);
  return {};
}

}  // namespace definition
