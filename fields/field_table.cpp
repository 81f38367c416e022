#include "fields/field_table.h"

#include <algorithm>
#include <cstring>

#include "fields/text.h"

namespace fields {

void SetName(FieldDescriptor& entry, std::string_view text) {
  std::string fixed = FixedText(text, NameWidth);
  std::memcpy(entry.name, fixed.data(), NameWidth);
  entry.name[NameWidth] = '\0';
}

std::string_view RawName(const FieldDescriptor& entry) {
  return std::string_view(entry.name, NameWidth);
}

std::string NameOf(const FieldDescriptor& entry) { return TrimBlanks(RawName(entry)); }

void SetTableField(FieldDescriptor& entry, int number) {
  entry.reserved[0] = static_cast<std::uint8_t>(number & 0xFF);
  entry.reserved[1] = static_cast<std::uint8_t>((number >> 8) & 0xFF);
}

int TableField(const FieldDescriptor& entry) { return entry.reserved[0] | entry.reserved[1] << 8; }

namespace {
constexpr std::uint8_t NullableMark = 'N';
}

void SetNullable(FieldDescriptor& entry, bool nullable) {
  if (nullable) {
    entry.reserved[2] = NullableMark;
  } else if (entry.reserved[2] == NullableMark) {
    entry.reserved[2] = 0;
  }
}

bool IsNullable(const FieldDescriptor& entry) { return entry.reserved[2] == NullableMark; }

std::string FixedText(std::string_view text, std::size_t width) {
  std::string fixed(text.substr(0, std::min(text.size(), width)));
  fixed.resize(width, ' ');
  return fixed;
}

void Context::SetMessage(std::string_view text) { MessageLine = FixedText(text, MessageWidth); }

void Context::ClearTables() {
  std::fill(FieldTable.begin(), FieldTable.end(), FieldDescriptor{});
  std::fill(ColumnTable.begin(), ColumnTable.end(), FieldDescriptor{});
  FieldCount = 0;
  ColumnCount = 0;
}

void Context::SetMaxFields(int limit) {
  MaxFields = limit;
  FieldTable.assign(static_cast<std::size_t>(limit) + 3, FieldDescriptor{});
  ColumnTable.assign(static_cast<std::size_t>(limit) + 1, FieldDescriptor{});
  FieldCount = 0;
  ColumnCount = 0;
}

}  // namespace fields
