// Reading a definition file (layout in definition/format.h). A line ends at
// CR, CR LF or LF; a byte 26 ends the file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "fields/field_table.h"

namespace definition {

enum class DefinitionOutcome {
  Read,          // read to its end
  LimitReached,  // a line after the 25 field lines exists; the fields before it stand
  Fault,         // a field line broke the rules: line_number, line and fault tell which
  Unreadable,    // the file could not be opened or read: error holds the errno number
};

struct DefinitionResult {
  DefinitionOutcome outcome = DefinitionOutcome::Read;
  int line_number = 0;
  std::string line;   // the faulty line, without blanks and NULs at its ends
  std::string fault;  // the fault's text
  int error = 0;
};

// The line number whose existence stops the reading: the 26th after the header.
constexpr int LimitLine = 4 + fields::MaxFields + 1;

// A line is judged by its first LongestLine bytes; the rest, up to its end,
// is read and dropped.
constexpr std::size_t LongestLine = std::size_t{1} << 20;

// Reads the file at path into FieldTable entries 1 to FieldCount in file
// order (the table must be empty), FieldCount counting the field lines read;
// sets RecordLength to 1. On a fault the entry of the faulty line may be
// half written.
DefinitionResult ReadDefinitionFile(const std::string& path, fields::Context& context);

}  // namespace definition
