// Reading a definition file: four header lines, then one field line each
// "width, type, name". Lines end at CR (with a LF right after it); a byte 26
// ends the file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "fields/field_table.h"

namespace loadtab {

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

// Checks one field line (trimmed, not empty) and stores it in entry: the
// width, the type letter as written and the name cut to 10 characters; a
// width of -1 stores width 0 only (a column read and thrown away). Returns
// the fault's text, empty when the line is accepted.
std::string ReadFieldLine(std::string_view line, std::string_view type_list,
                          fields::FieldDescriptor& entry);

// Reads the file at path into FieldTable entries 1 to FieldCount in file
// order (the table must be empty), FieldCount counting the field lines read;
// sets RecordLength to 1. On a fault the entry of the faulty line may be
// half written.
DefinitionResult ReadDefinitionFile(const std::string& path, fields::Context& context);

}  // namespace loadtab
