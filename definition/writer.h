// The definition file that DUMPTAB writes beside an export: its name and its
// text, built from the field table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fields/field_table.h"

namespace definition {

// The ASCII file's name with its extension replaced by ".def" (".DEF" when
// the last path component holds no lower-case letter), by the rule of
// tablelib::WithExtension: out.txt -> out.def, report.2024.txt ->
// report.2024.def, my.dir/OUT -> my.dir/OUT.DEF.
std::string DefinitionFileName(std::string_view ascii_path);

// True when the name ends in ".def" in any case: its definition file would be
// the export itself (on a case-blind file system even when the cases differ).
bool EndsInDefinitionExtension(std::string_view ascii_path);

struct DefinitionText {
  std::string text;
  // The entry (1-based, the flag entry counting as 1) at which writing stopped:
  // its width is 0, or its type is blank. 0 when every line was written.
  int width_error = 0;
  int type_error = 0;
};

// The four header lines for shown_name, the kind line (format.h) when the
// context's TableKind is not dBASE III, then one 23-character line per
// exported entry (a nullable one with " NULL" after its type): entry 1 (the deletion flag) when
// IncludeDeletedFlag is set, then entries 2 to FieldCount. Lines end with CR LF. An entry i with
// skipped_entries[i] set (a table's field of width 0, whose column is empty)
// has the width -1: a column LOADTAB reads and does not store. Any other
// width of 0 stops before its line; a blank type stops after the line's
// width and " , ".
// A name is written as the entry holds it unless LOADTAB would refuse it
// (outside the naming rules, or used by an earlier line in any case, as
// tables written elsewhere may have): then as a valid name no earlier line
// uses, made from it.
DefinitionText BuildDefinition(const fields::Context& context, std::string_view shown_name,
                               const std::vector<bool>& skipped_entries = {});

// The messages for the two faults of BuildDefinition.
std::string WidthErrorMessage(int entry);
std::string TypeErrorMessage(int entry);

}  // namespace definition
