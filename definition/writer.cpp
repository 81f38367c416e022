#include "definition/writer.h"

#include <algorithm>
#include <vector>

#include "definition/format.h"
#include "fields/command_line.h"
#include "platform/tablelib/names.h"

namespace definition {

namespace {

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

std::size_t LastComponentStart(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

void AddLine(std::string& text, std::string_view line) {
  text += line;
  text += LineEnd;
}

bool IsNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The name of entry as LOADTAB takes it, blank-padded to 10 characters;
// taken holds the names written before, as the table library compares them.
std::string AcceptedName(const fields::FieldDescriptor& entry, std::vector<std::string>& taken) {
  const std::string stored(fields::RawName(entry));
  std::string name = tablelib::NormalisedFieldName(fields::NameOf(entry));
  const auto used = [&](const std::string& n) {
    return std::find(taken.begin(), taken.end(), n) != taken.end();
  };
  if (tablelib::IsValidFieldName(name) && !used(name)) {
    taken.push_back(name);
    return stored;
  }
  for (char& c : name) {
    if (!IsNameCharacter(c)) c = '_';
  }
  if (name.empty() || name[0] < 'A' || name[0] > 'Z') {
    std::string prefixed(1, 'F');
    name = prefixed += name;
  }
  name.resize(std::min<std::size_t>(name.size(), fields::NameWidth));
  std::string made = name;
  for (int n = 2; used(made); ++n) {
    std::string suffix(1, '_');
    suffix += std::to_string(n);
    made.assign(name, 0, fields::NameWidth - suffix.size());
    made += suffix;
  }
  taken.push_back(made);
  return fields::FixedText(made, fields::NameWidth);
}

}  // namespace

std::string DefinitionFileName(std::string_view ascii_path) {
  std::size_t start = LastComponentStart(ascii_path);
  std::string_view component = ascii_path.substr(start);
  bool lower = false;
  for (char c : component) lower = lower || IsLower(c);
  std::size_t period = component.find('.');
  std::string name(ascii_path.substr(0, start));
  name += component.substr(0, period);
  name += lower ? ".def" : ".DEF";
  return name;
}

bool EndsInDefinitionExtension(std::string_view ascii_path) {
  if (ascii_path.size() < 4) return false;
  std::string_view tail = ascii_path.substr(ascii_path.size() - 4);
  return tail[0] == '.' && (tail[1] == 'd' || tail[1] == 'D') &&
         (tail[2] == 'e' || tail[2] == 'E') && (tail[3] == 'f' || tail[3] == 'F');
}

DefinitionText BuildDefinition(const fields::Context& context, std::string_view shown_name) {
  DefinitionText result;
  std::string& text = result.text;
  AddLine(text, TitleLine(shown_name));
  AddLine(text, Header2);
  AddLine(text, Header3);
  AddLine(text, Header4);
  std::vector<std::string> taken;
  int first = context.IncludeDeletedFlag ? 1 : 2;
  for (int i = first; i <= context.FieldCount && i < static_cast<int>(context.FieldTable.size());
       ++i) {
    const fields::FieldDescriptor& entry = context.FieldTable[i];
    if (entry.width == 0) {
      result.width_error = i;
      break;
    }
    text += WidthPart(entry.width, entry.type, entry.decimals);
    text += Separator;
    if (entry.type == ' ' || entry.type == '\0') {
      result.type_error = i;
      break;
    }
    text += entry.type;
    text += Separator;
    AddLine(text, AcceptedName(entry, taken));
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
