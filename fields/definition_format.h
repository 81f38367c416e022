// The definition file's layout: four header lines, then one line per field.
#pragma once

#include <string>
#include <string_view>

namespace fields {

constexpr int DefinitionHeaderLines = 4;
constexpr std::string_view LineEnd = "\r\n";

// Header line 1 for the ASCII file `ascii_name`; lines 2 to 4 are fixed.
std::string DefinitionTitleLine(std::string_view ascii_name);
constexpr std::string_view DefinitionHeader2 =
    "Lines 1-4 (instructions to you) are REQUIRED.  On line #5, begin defining";
constexpr std::string_view DefinitionHeader3 =
    "each field.  Each line MUST have 3 parts (separated by 2 commas):  the";
constexpr std::string_view DefinitionHeader4 =
    "field's WIDTH, TYPE (CNDLM) and NAME.  For example:   30, C, Address ";

// The separator between the three parts of a written field line.
constexpr std::string_view FieldLineSeparator = " , ";

}  // namespace fields
