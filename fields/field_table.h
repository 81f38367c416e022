// The field table and the state both programs share with the field editor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fields {

// The field limit of a run without --max-fields.
constexpr int DefaultMaxFields = 25;
constexpr int MessageWidth = 70;
constexpr int NameWidth = 10;

// One field, member for member like a dBASE III field descriptor. A zeroed
// entry reads as an empty name, a NUL type and width 0.
struct FieldDescriptor {
  char name[11];  // 10 characters blank-padded, the 11th always NUL
  char type;
  std::uint8_t data_address[4];
  std::uint8_t width;
  std::uint8_t decimals;
  std::uint8_t reserved[14];
};
static_assert(sizeof(FieldDescriptor) == 32);
static_assert(offsetof(FieldDescriptor, type) == 11);
static_assert(offsetof(FieldDescriptor, width) == 16);
static_assert(offsetof(FieldDescriptor, decimals) == 17);

// Stores text blank-padded and cut to 10 characters, NUL in the 11th.
void SetName(FieldDescriptor& entry, std::string_view text);
// The name without leading and trailing blanks and NULs.
std::string NameOf(const FieldDescriptor& entry);
// The 10 stored characters as they stand (NULs of a never-written entry included).
std::string_view RawName(const FieldDescriptor& entry);

// The number (1-based) of the table field an entry was read from, kept in
// its first two reserved bytes so that it moves with the entry; 0 for an
// entry that was not read from a table.
void SetTableField(FieldDescriptor& entry, int number);
int TableField(const FieldDescriptor& entry);

// Whether the entry's field may be NULL (a Visual FoxPro table's), kept in
// its third reserved byte as a mark that neither zeros nor blanks are.
void SetNullable(FieldDescriptor& entry, bool nullable);
bool IsNullable(const FieldDescriptor& entry);

// One run's shared state. Tables are 1-based: index 0 is never used.
struct Context {
  // The most entries the FieldTable may hold (--max-fields); set with
  // SetMaxFields, which sizes both tables.
  int MaxFields = DefaultMaxFields;
  // Entries 1..MaxFields + 2: the two above the limit are the editor's
  // scratch space for insert and delete.
  std::vector<FieldDescriptor> FieldTable = std::vector<FieldDescriptor>(DefaultMaxFields + 3);
  int FieldCount = 0;
  // Entries 1..MaxFields, or 1..ColumnCount where a batch run read more
  // skipped columns.
  std::vector<FieldDescriptor> ColumnTable = std::vector<FieldDescriptor>(DefaultMaxFields + 1);
  int ColumnCount = 0;
  int RecordLength = 0;
  std::string TypeList = "CNLMD";
  // The kind of table written (a tablelib TableKind: 3 is dBASE III), and
  // whether the command line chose it (--kind), which a definition file
  // that names another kind then contradicts.
  int TableKind = 3;
  bool TableKindGiven = false;
  bool IncludeDeletedFlag = false;
  std::string MessageLine = std::string(MessageWidth, ' ');
  std::string TitleLine;
  std::string DescriptionLine;
  // The names as shown: upper-cased words of the command line. Only for
  // showing; each program opens its files by the names as typed, which it
  // keeps to itself.
  std::string SourceFileName;
  std::string TargetFileName;

  // Stores text in MessageLine left-aligned, blank-padded and cut at 70.
  void SetMessage(std::string_view text);
  // Empties every entry of both tables and both counts.
  void ClearTables();
  // Makes limit the field limit and empties both tables, sized for it.
  void SetMaxFields(int limit);
};

// Left-aligned, blank-padded, cut: the fixed-width text assignment.
std::string FixedText(std::string_view text, std::size_t width);

}  // namespace fields
