// The rules a field of a new table keeps, by type letter: one table that
// the library's DbAddField and the field editor's checks both read.
#pragma once

#include <string>
#include <string_view>

namespace tablelib {

struct FieldRule {
  char type;
  int largest;  // the widest field of the type a person types in the editor
  bool fixed;   // the width must equal largest
  int created;  // the widest field of the type the library creates
};

// The editor's decimals never go above this; for an N field they stay below
// its width.
constexpr int MostDecimals = 15;

// The rule of a type letter, looked up case-sensitively; nullptr for a
// letter that has none. Besides C, N, L, D and M the table holds the rows of
// lower-case letters that definition files of other dBASE dialects carry:
// the editor checks widths typed for such entries by them, and DbAddField
// takes each letter as its capital.
const FieldRule* FieldRuleOf(char type);

// The most decimals a field of this type and width may have: width - 1 for
// N (at most MostDecimals, at least 0); MostDecimals for any other type,
// whose decimals the library stores as 0.
int MostDecimalsOf(char type, int width);

// The most decimals the library creates in a field of this type and width:
// width - 1 for N (at least 0), as the tables of GIS tools hold them
// (N 24.15, N 33.31); 0 for any other type.
int MostCreatedDecimalsOf(char type, int width);

// A field for a new table as DbAddField takes it (blanks removed from the
// name, letters upper-cased, an M field 10 wide, decimals 0 but for N), and
// the first rule it breaks: the library's error number (InvalidFieldName,
// InvalidFieldType, InvalidFieldWidth, InvalidDecimals) and the rule in
// words ("name 1ST does not begin with a letter", "N width 255 is above
// 254", ...); Ok and "" when it keeps them all. A name used twice is not
// checked here: that needs the table.
struct FieldCheck {
  std::string name;
  char type = '\0';  // '\0' for a type text that is not one letter
  int width = 0;
  int decimals = 0;
  int error = 0;
  std::string words;
};
FieldCheck CheckNewField(std::string_view name, std::string_view type, int width, int decimals);

// The same for a table of kind (TableKindDbase3, TableKindDbase4,
// TableKindFoxPro or TableKindVisualFoxPro), each with the types it has:
//   dBASE III   C N L D M (as above)
//   dBASE IV    and F (1 to 20 wide, with decimals)
//   FoxPro 2    and G (a memo, 10 wide like M); N and F at most 20 wide
//   Visual FoxPro and W, I 4, B 8 (with decimals), Y 8, T 8, V and Q (1 to
//               254); its memo fields M, G and W are 4 wide
// A memo field takes its kind's width whatever is given; nullable fields
// are Visual FoxPro's alone. A type the kind lacks is refused in words that
// name the kind and its types.
FieldCheck CheckNewField(int kind, std::string_view name, std::string_view type, int width,
                         int decimals, bool nullable = false);

// The type letters of the fields a table of kind takes ("CNLDM" for dBASE
// III), and the kind's name as the messages give it ("Visual FoxPro").
std::string_view CreatedTypes(int kind);
std::string_view KindName(int kind);

// The width of the memo fields (M, G, W) of a table of kind: 4 in Visual
// FoxPro, else 10.
int MemoWidth(int kind);

// The rule of a type letter in a table of kind, for the field editor: the
// rows above for dBASE III and for the letters a kind does not create; for
// the kind's own types the widths CheckNewField takes (largest its widest,
// fixed where it takes one width). nullptr for a letter without a rule.
struct KindFieldRule {
  FieldRule rule;
  bool found = false;
};
KindFieldRule FieldRuleOf(int kind, char type);

// The most decimals of a field of type and width in a table of kind: as
// MostDecimalsOf, and for F width - 1, for B 18, in the kinds that have them.
int MostDecimalsOf(int kind, char type, int width);

}  // namespace tablelib
