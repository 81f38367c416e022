/*
 * Turns a definition file into entries of the field table. ReadDefinitionFile walks the lines
 * through one BlockReader, skips the header and blank lines, and hands each remaining line to
 * ReadFieldLine, which checks it and fills one entry. ReadLine leaves a byte 26 unread, so that
 * AtEnd still finds it and ends the loop. The first fault stops the reading, with the fields
 * before it left in the context.
 */
#include "loadtab/definition_file.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "fields/definition_format.h"
#include "fields/text.h"
#include "loadtab/block_reader.h"
#include "screen/utilities.h"

namespace loadtab {

namespace {

constexpr int EndOfFile = 26;
// Definition files are small; a small block keeps a huge wrong file cheap.
constexpr std::size_t DefinitionBlockSize = 64 * 1024;

bool AtEnd(BlockReader& reader) {
  int c = reader.Peek();
  return c < 0 || c == EndOfFile;
}

// Reads the bytes up to the next CR (taking a LF right after it), a byte 26
// or the end, into line when keep is set: at most LongestLine of them, so
// that a file without line ends costs no more memory than a long line.
void ReadLine(BlockReader& reader, std::string& line, bool keep) {
  line.clear();
  for (;;) {
    const char* p = reader.next;
    while (p < reader.end && *p != '\r' && *p != EndOfFile) ++p;
    // A line that spans blocks is gathered piece by piece; beyond the cap its bytes are passed
    // over but still consumed.
    if (keep && line.size() < LongestLine)
      line.append(reader.next, std::min<std::size_t>(p - reader.next, LongestLine - line.size()));
    reader.next = p;
    // Stopping short of end means a CR or byte 26 was found; otherwise the line goes on in the
    // next block.
    if (p < reader.end) break;
    if (!reader.Refill()) return;
  }
  if (reader.Peek() == '\r') {
    reader.Take();
    if (reader.Peek() == '\n') reader.Take();
  }
}

}  // namespace

std::string ReadFieldLine(std::string_view line, std::string_view type_list,
                          fields::FieldDescriptor& entry) {
  if (screen::CountMatches(line, ",") != 2) return "This line doesn't have 3 fields.";
  std::array<std::string, 4> parts;
  fields::SplitString(line, ",", parts);
  long long width = fields::RoundHalfEven(fields::LeadingNumber(parts[1]));
  // Returns before type and name are looked at, so they may hold anything here, though both commas
  // are still needed.
  if (width == -1) {
    entry.width = 0;
    return {};
  }
  if (width > 254 || width < 1) return "Column width is > 254 or < 1.";
  entry.width = static_cast<std::uint8_t>(width);
  const std::string& type = parts[2];
  if (type.size() != 1 || type_list.find(fields::UpperCase(type)) == std::string_view::npos) {
    std::string fault = "Invalid field type: ";
    fault += type;
    fault += ".  It must be one of these: ";
    fault += type_list;
    return fault;
  }
  entry.type = type[0];
  fields::SetName(entry, parts[3]);
  return {};
}

DefinitionResult ReadDefinitionFile(const std::string& path, fields::Context& context) {
  DefinitionResult result;
  context.FieldCount = 0;
  context.RecordLength = 1;
  BlockReader reader(DefinitionBlockSize);
  if (int error = reader.Open(path); error != 0) {
    result.outcome = DefinitionOutcome::Unreadable;
    result.error = error;
    return result;
  }
  std::string line;
  for (int line_number = 1; !AtEnd(reader); ++line_number) {
    if (line_number >= LimitLine) {
      result.outcome = DefinitionOutcome::LimitReached;
      break;
    }
    bool field_line = line_number > fields::DefinitionHeaderLines;
    ReadLine(reader, line, field_line);
    if (!field_line) continue;
    std::string trimmed = fields::TrimBlanks(line);
    if (trimmed.empty()) continue;
    ++context.FieldCount;
    std::string fault =
        ReadFieldLine(trimmed, context.TypeList, context.FieldTable[context.FieldCount]);
    if (!fault.empty()) {
      result.outcome = DefinitionOutcome::Fault;
      result.line_number = line_number;
      result.line = std::move(trimmed);
      result.fault = std::move(fault);
      return result;
    }
  }
  // Refill gives false for a failed read as well as for the end of the file, so only the stored
  // error tells them apart.
  if (reader.Error() != 0) {
    result.outcome = DefinitionOutcome::Unreadable;
    result.error = reader.Error();
  }
  return result;
}

}  // namespace loadtab
