#include "definition/reader.h"

#include <algorithm>
#include <cstring>

#include "ascii/block_reader.h"
#include "definition/format.h"
#include "fields/text.h"
#include "platform/tablelib/field_rules.h"
#include "platform/tablelib/tablelib.h"

namespace definition {

namespace {

constexpr int EndOfFile = 26;
// Definition files are small; a small block keeps a huge wrong file cheap.
constexpr std::size_t DefinitionBlockSize = 64 * 1024;

bool AtEnd(ascii::BlockReader& reader) {
  int c = reader.Peek();
  return c < 0 || c == EndOfFile;
}

// Reads the bytes up to the next CR or LF (taking a LF right after a CR), a
// byte 26 or the end, into line when keep is set: at most LongestLine of them, so
// that a file without line ends costs no more memory than a long line.
void ReadLine(ascii::BlockReader& reader, std::string& line, bool keep) {
  line.clear();
  for (;;) {
    const char* p = reader.next;
    while (p < reader.end && *p != '\r' && *p != '\n' && *p != EndOfFile) ++p;
    if (keep && line.size() < LongestLine)
      line.append(reader.next, std::min<std::size_t>(p - reader.next, LongestLine - line.size()));
    reader.next = p;
    if (p < reader.end) break;
    if (!reader.Refill()) return;
  }
  const int end = reader.Peek();
  if (end == '\r' || end == '\n') reader.Take();
  if (end == '\r' && reader.Peek() == '\n') reader.Take();
}

// A definition line with its tabs as blanks: editors and spreadsheets put
// tabs where the format has blanks.
std::string TrimmedLine(std::string& line) {
  std::replace(line.begin(), line.end(), '\t', ' ');
  return fields::TrimBlanks(line);
}

// The field line's fault under the context's kind, entry filled as far as read.
std::string FieldLineFault(const std::string& trimmed, const fields::Context& context,
                           fields::FieldDescriptor& entry) {
  return ReadFieldLine(trimmed, context.TypeList, entry,
                       context.TableKind == tablelib::TableKindVisualFoxPro);
}

// A line that ReadFieldLine accepts, a skipped column included.
bool ReadsAsFieldLine(const std::string& trimmed, const fields::Context& context) {
  if (trimmed.empty()) return false;
  fields::FieldDescriptor scratch{};
  return FieldLineFault(trimmed, context, scratch).empty();
}

// A field line that the table stores: not empty and not a skipped column
// (a nullable one included).
bool StoresField(const std::string& trimmed, const fields::Context& context) {
  if (trimmed.empty()) return false;
  fields::FieldDescriptor scratch{};
  return !FieldLineFault(trimmed, context, scratch).empty() || scratch.width != 0;
}

// After the limit: counts the lines left, and the field lines among them,
// into result without checking them.
void CountTheRest(ascii::BlockReader& reader, std::string& line, FieldLimit limit,
                  const fields::Context& context, DefinitionResult& result) {
  // With Fields the skipped columns read on count for nothing.
  while (!AtEnd(reader) && (limit == FieldLimit::Lines ? result.lines_after_header
                                                       : result.field_lines) <= CountedLines) {
    ReadLine(reader, line, true);
    ++result.lines_after_header;
    const std::string trimmed = TrimmedLine(line);
    if (limit == FieldLimit::Lines ? !trimmed.empty() : StoresField(trimmed, context))
      ++result.field_lines;
  }
}

// A kind line (format.h): sets the context's kind and type list; the
// fault's text when it cannot stand.
std::string ReadKindLine(std::string_view line, fields::Context& context) {
  std::string_view rest = line.substr(KindOption.size());
  if (!rest.empty() && rest.front() == '=') rest.remove_prefix(1);
  const std::string name = fields::TrimBlanks(rest);
  if (name.empty()) return "No table kind after --kind.  Write one of dbase3, dbase4, foxpro, vfp.";
  const int kind = KindOfName(name);
  if (kind == 0) return "Unknown table kind.  Write one of dbase3, dbase4, foxpro, vfp.";
  if (context.FieldCount > 0) return "The --kind line must come before the field lines.";
  if (context.TableKindGiven && kind != context.TableKind)
    return "This file is for --kind " + name + " tables, not --kind " +
           std::string(NameOfKind(context.TableKind)) + ".";
  context.TableKind = kind;
  context.TypeList = std::string(tablelib::CreatedTypes(kind));
  return {};
}

bool IsKindLine(std::string_view trimmed) {
  return trimmed.starts_with(KindOption) &&
         (trimmed.size() == KindOption.size() || trimmed[KindOption.size()] == ' ' ||
          trimmed[KindOption.size()] == '=');
}

// result with the fault of the line at line_number.
DefinitionResult& Faulty(DefinitionResult& result, int line_number, std::string line,
                         std::string fault) {
  result.outcome = DefinitionOutcome::Fault;
  result.line_number = line_number;
  result.line = std::move(line);
  result.fault = std::move(fault);
  return result;
}

}  // namespace

DefinitionResult ReadDefinitionFile(const std::string& path, fields::Context& context,
                                    FieldLimit limit) {
  DefinitionResult result;
  context.FieldCount = 0;
  context.RecordLength = 1;
  ascii::BlockReader reader(DefinitionBlockSize);
  if (int error = reader.Open(path); error != 0) {
    result.outcome = DefinitionOutcome::Unreadable;
    result.error = error;
    return result;
  }
  std::string line;
  // A kind line is no field line: the limit counts the lines after it.
  int limit_line = LimitLine(context.MaxFields);
  int stored = 0;
  int kind_line = 0;
  for (int line_number = 1; !AtEnd(reader); ++line_number) {
    if (limit == FieldLimit::Lines && line_number >= limit_line) {
      result.outcome = DefinitionOutcome::LimitReached;
      result.lines_after_header = limit_line - 1 - HeaderLines;
      result.field_lines = context.FieldCount;
      CountTheRest(reader, line, limit, context, result);
      break;
    }
    bool field_line = line_number > HeaderLines;
    ReadLine(reader, line, true);
    std::string trimmed = TrimmedLine(line);
    if (!field_line) {
      if (ReadsAsFieldLine(trimmed, context)) result.field_lines_in_header.push_back(line_number);
      continue;
    }
    if (trimmed.empty()) continue;
    if (IsKindLine(trimmed)) {
      // Two kind lines would leave the table's kind to their order.
      if (kind_line != 0)
        return Faulty(result, line_number, std::move(trimmed),
                      "A second --kind line (the first is line " + std::to_string(kind_line) +
                          ").  Keep one of the two.");
      if (std::string fault = ReadKindLine(trimmed, context); !fault.empty())
        return Faulty(result, line_number, std::move(trimmed), std::move(fault));
      kind_line = line_number;
      ++limit_line;
      continue;
    }
    if (limit == FieldLimit::Fields && stored == context.MaxFields &&
        StoresField(trimmed, context)) {
      result.outcome = DefinitionOutcome::LimitReached;
      result.lines_after_header = line_number - HeaderLines;
      result.field_lines = stored + 1;
      CountTheRest(reader, line, limit, context, result);
      break;
    }
    ++context.FieldCount;
    // The editor's two scratch entries stay above the last one read.
    if (context.FieldTable.size() < static_cast<std::size_t>(context.FieldCount) + 3)
      context.FieldTable.resize(static_cast<std::size_t>(context.FieldCount) + 3);
    fields::FieldDescriptor& entry = context.FieldTable[context.FieldCount];
    std::string fault = FieldLineFault(trimmed, context, entry);
    if (entry.width != 0) ++stored;
    if (!fault.empty()) return Faulty(result, line_number, std::move(trimmed), std::move(fault));
  }
  if (reader.Error() != 0) {
    result.outcome = DefinitionOutcome::Unreadable;
    result.error = reader.Error();
  }
  return result;
}

}  // namespace definition
