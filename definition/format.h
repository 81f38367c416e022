// The definition file's layout: four header lines, then one line per field,
// "width , type , name". Both the line DUMPTAB writes and the lines LOADTAB
// accepts are defined here.
//
// Written field line: the width part right-aligned in 6 characters, " , ",
// the type letter, " , ", the 10 characters of the name; 23 characters and
// CR LF. The width part of an N field with decimals is "w.d" ("  10.2"), and
// so is an F's and a B's; a nullable field's type letter is followed by
// " NULL".
//
// Read field line (already trimmed of blanks and NULs): exactly two commas;
// each part trimmed. Width: a leading number rounded half to even, or for
// type N a part "w.d" (digits, a point, one or two digits) giving width w
// and d decimals; -1 marks a column that is read and thrown away. Type: one
// letter of the type list in either case, kept as written. Name: cut to 10.
#pragma once

#include <string>
#include <string_view>

#include "fields/field_table.h"

namespace definition {

constexpr int HeaderLines = 4;
constexpr std::string_view LineEnd = "\r\n";

// Header line 1 for the ASCII file `ascii_name`; lines 2 to 4 are fixed.
std::string TitleLine(std::string_view ascii_name);
constexpr std::string_view Header2 =
    "Lines 1-4 (instructions to you) are REQUIRED.  On line #5, begin defining";
constexpr std::string_view Header3 =
    "each field.  Each line MUST have 3 parts (separated by 2 commas):  the";
constexpr std::string_view Header4 =
    "field's WIDTH, TYPE (CNDLM) and NAME.  For example:   30, C, Address ";

// The separator between the three parts of a written field line.
constexpr std::string_view Separator = " , ";

// The written width part of a field, right-aligned in 6 characters: the
// width, or "w.d" for an N field with 1 to 99 decimals.
std::string WidthPart(int width, char type, int decimals);

// Checks one field line (trimmed, not empty) and stores it in entry: width,
// decimals (N, F and B written "w.d" only), the type letter as written and
// the name cut to 10 characters; a width of -1 stores width 0 only. With
// nullable_allowed (a Visual FoxPro table) the type part may be the letter
// followed by NULL ("I NULL", any case): the field may be NULL. Returns the
// fault's text, empty when the line is accepted.
std::string ReadFieldLine(std::string_view line, std::string_view type_list,
                          fields::FieldDescriptor& entry, bool nullable_allowed = false);

// The kind line of a definition file for a table that is not dBASE III:
// "--kind NAME" on a line of its own among the field lines (the first of
// them as DUMPTAB writes it), NAME as --kind takes it. A file without one
// is for dBASE III.
constexpr std::string_view KindOption = "--kind";
// The name of a kind on the command line and in the kind line (dbase3,
// dbase4, foxpro, vfp), and the kind of a name (0 for none).
std::string_view NameOfKind(int kind);
int KindOfName(std::string_view name);
// The marker of a nullable field in a field line's type part.
constexpr std::string_view NullMarker = "NULL";

}  // namespace definition
