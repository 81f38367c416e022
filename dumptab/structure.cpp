#include "dumptab/structure.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "dumptab/column_types.h"
#include "platform/tablelib/tablelib.h"

namespace dumptab {

namespace {

std::uint8_t ByteValue(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

void SetEntry(fields::FieldDescriptor& entry, std::string_view name, char type, int width,
              int decimals) {
  fields::SetName(entry, name);
  entry.type = type;
  entry.width = ByteValue(width);
  entry.decimals = ByteValue(decimals);
}

// The table's own fields and the kind LOADTAB rebuilds it as, from the
// open table.
void ReadOwn(int handle, int kind, int field_count, OwnStructure& own) {
  own = OwnStructure{};
  int error = 0;
  bool floats = false;
  for (int i = 1; error == 0 && i <= field_count; ++i) {
    OwnField field;
    std::string type;
    int number = i;
    tablelib::DbFieldInfo(handle, error, number, field.name, type, field.width, field.decimals);
    int null_byte = 0, null_mask = 0, length_byte = 0, length_mask = 0;
    if (error == 0)
      tablelib::DbFieldNullBits(handle, error, i, null_byte, null_mask, length_byte, length_mask);
    field.type = type.empty() ? ' ' : type[0];
    field.nullable = null_byte >= 0;
    floats = floats || field.type == 'F';
    own.fields.push_back(std::move(field));
  }
  if (error != 0) return;
  if (kind == tablelib::TableKindDbase3 && floats) kind = tablelib::TableKindDbase4;
  const bool written = kind == tablelib::TableKindDbase4 || kind == tablelib::TableKindFoxPro ||
                       kind == tablelib::TableKindVisualFoxPro;
  own.kind = written ? kind : 0;
}

}  // namespace

int ReadTableStructure(fields::Context& context, std::string_view file_name, OwnStructure* own) {
  int handle = 0;
  int error = 0;
  int kind = tablelib::TableKindDbase3;
  tablelib::DbOpen(handle, error, file_name, kind, tablelib::OpenExisting);
  if (error != 0) return error;

  int memo_flag = 0;
  std::int64_t record_count = 0;
  int field_count = 0;
  int record_length = 0;
  std::string date;
  tablelib::DbInfo(handle, error, kind, memo_flag, record_count, field_count, record_length, date);
  if (error != 0) {
    // The table is closed here too, so that no handle stays taken.
    int close_error = 0;
    tablelib::DbClose(handle, close_error, tablelib::CloseWrite);
    return error;
  }
  context.FieldCount = field_count;

  SetEntry(context.FieldTable[1], "Deleted Fl", 'C', 1, 0);
  std::string name;
  std::string type;
  for (int i = 1; i <= field_count; ++i) {
    if (i + 1 > context.MaxFields) break;
    int number = i;
    int width = 0;
    int decimals = 0;
    tablelib::DbFieldInfo(handle, error, number, name, type, width, decimals);
    if (error != 0) break;
    const ColumnShape shape = ShapeOf(kind, type.empty() ? ' ' : type[0], width, decimals);
    SetEntry(context.FieldTable[i + 1], name, shape.type, shape.width, shape.decimals);
    fields::SetTableField(context.FieldTable[i + 1], i);
  }
  if (own != nullptr && error == 0) ReadOwn(handle, kind, field_count, *own);

  tablelib::DbClose(handle, error, tablelib::CloseWrite);
  context.FieldCount += 1;
  return error;
}

}  // namespace dumptab
