// The definition-file reader against a plain model of its line rules, then
// the start-up's report and the split into ColumnTable and FieldTable.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "definition/format.h"
#include "definition/reader.h"
#include "fields/field_table.h"
#include "fields/text.h"
#include "fuzz/fuzz_files.h"
#include "loadtab/host.h"
#include "loadtab/program.h"
#include "loadtab/startup.h"
#include "platform/console/headless.h"
#include "platform/tablelib/field_rules.h"
#include "platform/tablelib/tablelib.h"

namespace {

using definition::DefinitionOutcome;
using fuzz::Require;

// A kind line after the instruction lines: "--kind NAME" or "--kind=NAME",
// NAME one of the four, before any field line, and the file's only one (the
// model's loop refuses a second). Returns the fault's text.
std::string ModelKindLine(std::string_view trimmed, fields::Context& context) {
  std::string_view name = trimmed.substr(6);
  if (!name.empty() && name.front() == '=') name.remove_prefix(1);
  const std::string plain = fields::TrimBlanks(name);
  int kind = 0;
  if (plain == "dbase3") kind = tablelib::TableKindDbase3;
  if (plain == "dbase4") kind = tablelib::TableKindDbase4;
  if (plain == "foxpro") kind = tablelib::TableKindFoxPro;
  if (plain == "vfp") kind = tablelib::TableKindVisualFoxPro;
  if (plain.empty())
    return "No table kind after --kind.  Write one of dbase3, dbase4, foxpro, vfp.";
  if (kind == 0) return "Unknown table kind.  Write one of dbase3, dbase4, foxpro, vfp.";
  if (context.FieldCount > 0) return "The --kind line must come before the field lines.";
  context.TableKind = kind;
  context.TypeList = std::string(tablelib::CreatedTypes(kind));
  return {};
}

// The reader's result, line by line over the bytes in memory: with Lines
// the line after the limit stops it, with Fields the field after it; a kind
// line counts for neither.
definition::DefinitionResult Model(std::string_view bytes, fields::Context& context,
                                   definition::FieldLimit limit) {
  definition::DefinitionResult result;
  std::size_t at = 0;
  int stored = 0;
  int kind_line = 0;  // the line of the one kind line, 0 for none
  auto at_end = [&] { return at >= bytes.size() || bytes[at] == 26; };
  auto faulty = [&](int line_number, std::string_view line, std::string fault) {
    result.outcome = DefinitionOutcome::Fault;
    result.line_number = line_number;
    result.line = std::string(line);
    result.fault = std::move(fault);
    return result;
  };
  for (int line_number = 1; !at_end(); ++line_number) {
    if (limit == definition::FieldLimit::Lines &&
        line_number - (kind_line != 0 ? 1 : 0) >= definition::LimitLine(context.MaxFields)) {
      result.outcome = DefinitionOutcome::LimitReached;
      break;
    }
    std::size_t end = at;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n' && bytes[end] != 26)
      ++end;
    std::string_view line = bytes.substr(at, std::min(end - at, definition::LongestLine));
    at = end;
    if (at < bytes.size() && bytes[at] == '\n') {
      ++at;
    } else if (at < bytes.size() && bytes[at] == '\r') {
      ++at;
      if (at < bytes.size() && bytes[at] == '\n') ++at;
    }
    // A tab is a blank.
    std::string blanks(line);
    std::replace(blanks.begin(), blanks.end(), '\t', ' ');
    std::string trimmed = fields::TrimBlanks(blanks);
    if (line_number <= 4) {
      fields::FieldDescriptor probe{};
      if (!trimmed.empty() && definition::ReadFieldLine(trimmed, context.TypeList, probe).empty())
        result.field_lines_in_header.push_back(line_number);
      continue;
    }
    if (trimmed.empty()) continue;
    if (trimmed == "--kind" || trimmed.starts_with("--kind ") || trimmed.starts_with("--kind=")) {
      // One kind line at most.
      std::string fault = kind_line != 0
                              ? "A second --kind line (the first is line " +
                                    std::to_string(kind_line) + ").  Keep one of the two."
                              : ModelKindLine(trimmed, context);
      if (!fault.empty()) return faulty(line_number, trimmed, std::move(fault));
      kind_line = line_number;
      continue;
    }
    const bool nullable_allowed = context.TableKind == tablelib::TableKindVisualFoxPro;
    if (limit == definition::FieldLimit::Fields) {
      // A faulty line counts as a field: past the limit lines are not checked.
      fields::FieldDescriptor probe{};
      const bool stores =
          !definition::ReadFieldLine(trimmed, context.TypeList, probe, nullable_allowed).empty() ||
          probe.width != 0;
      if (stores && stored == context.MaxFields) {
        result.outcome = DefinitionOutcome::LimitReached;
        break;
      }
      stored += stores ? 1 : 0;
      if (context.FieldTable.size() < static_cast<std::size_t>(context.FieldCount) + 4)
        context.FieldTable.resize(static_cast<std::size_t>(context.FieldCount) + 4);
    }
    fields::FieldDescriptor& entry = context.FieldTable[++context.FieldCount];
    std::string fault =
        definition::ReadFieldLine(trimmed, context.TypeList, entry, nullable_allowed);
    if (!fault.empty()) return faulty(line_number, trimmed, std::move(fault));
    // What an accepted line may store.
    Require(entry.width <= 254, "a stored width is at most 254");
    Require(entry.name[10] == '\0', "the name's 11th byte is NUL");
    if (entry.width != 0)
      Require(context.TypeList.find(static_cast<char>(
                  std::toupper(static_cast<unsigned char>(entry.type)))) != std::string::npos,
              "a stored type is one of the kind's in either case");
  }
  return result;
}

void CheckAgainstModel(const std::string& path, std::string_view bytes,
                       definition::FieldLimit limit) {
  fields::Context context;
  context.SetMaxFields(limit == definition::FieldLimit::Lines ? fields::DefaultMaxFields : 3);
  definition::DefinitionResult got = definition::ReadDefinitionFile(path, context, limit);
  fields::Context model_context;
  model_context.SetMaxFields(context.MaxFields);
  definition::DefinitionResult want = Model(bytes, model_context, limit);
  Require(got.outcome == want.outcome, "the outcome agrees with the model");
  Require(got.line_number == want.line_number, "the faulty line's number agrees");
  Require(got.line == want.line, "the faulty line agrees");
  Require(got.fault == want.fault, "the fault's text agrees");
  Require(got.field_lines_in_header == want.field_lines_in_header,
          "the field lines among the instruction lines agree");
  Require(context.FieldCount == model_context.FieldCount, "FieldCount agrees");
  int stored = 0;
  for (int i = 1; i <= context.FieldCount; ++i) stored += context.FieldTable[i].width != 0;
  Require(stored <= context.MaxFields, "the fields stored stay within MaxFields");
  Require(limit == definition::FieldLimit::Fields || context.FieldCount <= context.MaxFields,
          "the entries read by lines stay within MaxFields");
  Require(context.FieldTable.size() >= static_cast<std::size_t>(context.FieldCount) + 3,
          "the editor's scratch entries stay above the last one read");
  Require(context.FieldTable.size() == model_context.FieldTable.size() ||
              limit == definition::FieldLimit::Lines,
          "the table grows as the model's");
  Require(context.RecordLength == 1, "RecordLength is 1 after loading");
  Require(std::memcmp(context.FieldTable.data(), model_context.FieldTable.data(),
                      static_cast<std::size_t>(context.FieldCount + 1) *
                          sizeof(fields::FieldDescriptor)) == 0,
          "the FieldTable agrees entry for entry");
}

// The program's own step: report or warning on the headless console, then
// the tables the editor gets.
void CheckStartUp(const std::string& path, bool batch) {
  console::headless::Reset();
  loadtab::Program program;
  program.batch = batch;
  program.DefinitionFileName = "FUZZ.DEF";
  program.DefinitionPath = path;
  loadtab::LoadtabHost host(program);
  loadtab::SetUp(program, host);
  if (!loadtab::LoadDefinitionFile(program, host)) return;
  const int loaded = program.context.FieldCount;
  int kept = 0;
  for (int i = 1; i <= loaded; ++i) kept += program.context.FieldTable[i].width != 0;
  loadtab::PrepareTables(program.context);
  Require(program.context.ColumnCount == loaded, "every loaded line is a column");
  Require(program.context.FieldCount == kept, "the fields are the columns with a width");
  for (int i = 1; i <= program.context.FieldCount; ++i)
    Require(program.context.FieldTable[i].width != 0, "no field of width 0 is kept");
  Require(program.context.FieldCount <= program.context.MaxFields, "the fields fit the limit");
  Require(program.context.ColumnTable.size() > static_cast<std::size_t>(loaded),
          "the ColumnTable holds every column");
  Require(
      program.context.FieldTable.size() == static_cast<std::size_t>(program.context.MaxFields) + 3,
      "the editor gets its table at its size");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = fuzz::ScratchPath("fuzz.def");
  fuzz::WriteFile(path, data, size);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckAgainstModel(path, bytes, definition::FieldLimit::Lines);
  CheckAgainstModel(path, bytes, definition::FieldLimit::Fields);
  CheckStartUp(path, false);
  CheckStartUp(path, true);
  return 0;
}
