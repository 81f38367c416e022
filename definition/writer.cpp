#include "definition/writer.h"

#include <unordered_set>

#include "definition/format.h"
#include "definition/names.h"
#include "fields/command_line.h"
#include "platform/tablelib/names.h"
#include "platform/tablelib/tablelib.h"

namespace definition {

namespace {

constexpr int SkippedWidth = -1;  // a column read and not stored

void AddLine(std::string& text, std::string_view line) {
  text += line;
  text += LineEnd;
}

// The name of entry as LOADTAB takes it, blank-padded to 10 characters:
// as it stands when valid once its blanks are removed and not taken yet,
// else a valid name made from it. taken holds the names written before, as
// the table library compares them.
std::string AcceptedName(const fields::FieldDescriptor& entry, std::size_t column,
                         std::unordered_set<std::string>& taken) {
  const std::string name = tablelib::NormalisedFieldName(fields::NameOf(entry));
  if (tablelib::IsValidFieldName(name) && !taken.contains(name)) {
    taken.insert(name);
    return std::string(fields::RawName(entry));
  }
  const std::string made = UniqueName(ValidName(name, column), taken);
  taken.insert(made);
  return fields::FixedText(made, fields::NameWidth);
}

}  // namespace

std::string DefinitionFileName(std::string_view ascii_path) {
  return tablelib::WithExtension(ascii_path, "def");
}

bool EndsInDefinitionExtension(std::string_view ascii_path) {
  if (ascii_path.size() < 4) return false;
  std::string_view tail = ascii_path.substr(ascii_path.size() - 4);
  return tail[0] == '.' && (tail[1] == 'd' || tail[1] == 'D') &&
         (tail[2] == 'e' || tail[2] == 'E') && (tail[3] == 'f' || tail[3] == 'F');
}

DefinitionText BuildDefinition(const fields::Context& context, std::string_view shown_name,
                               const std::vector<bool>& skipped_entries) {
  DefinitionText result;
  std::string& text = result.text;
  AddLine(text, TitleLine(shown_name));
  AddLine(text, Header2);
  AddLine(text, Header3);
  AddLine(text, Header4);
  if (context.TableKind != tablelib::TableKindDbase3)
    AddLine(text, std::string(KindOption) + " " + std::string(NameOfKind(context.TableKind)));
  std::unordered_set<std::string> taken;
  int first = context.IncludeDeletedFlag ? 1 : 2;
  for (int i = first; i <= context.FieldCount && i < static_cast<int>(context.FieldTable.size());
       ++i) {
    const fields::FieldDescriptor& entry = context.FieldTable[i];
    const bool skipped = static_cast<std::size_t>(i) < skipped_entries.size() && skipped_entries[i];
    if (entry.width == 0 && !skipped) {
      result.width_error = i;
      break;
    }
    text += WidthPart(skipped ? SkippedWidth : entry.width, entry.type, entry.decimals);
    text += Separator;
    if (entry.type == ' ' || entry.type == '\0') {
      result.type_error = i;
      break;
    }
    text += entry.type;
    if (fields::IsNullable(entry)) {
      text += ' ';
      text += NullMarker;
    }
    text += Separator;
    AddLine(text, AcceptedName(entry, static_cast<std::size_t>(i - first), taken));
  }
  return result;
}

std::string WidthErrorMessage(int entry) {
  return "The width of field # " + fields::NumberText(entry) + " is invalid ( 0 ?).";
}

std::string TypeErrorMessage(int entry) {
  return "Field #: " + fields::NumberText(entry) +
         ".  Type not specified.  Enter N, D, L, M or the generic C.";
}

}  // namespace definition
