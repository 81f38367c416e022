#include "editor/cells.h"

#include <algorithm>
#include <array>

#include "editor/session.h"
#include "fields/command_line.h"
#include "fields/text.h"
#include "platform/tablelib/field_rules.h"
#include "platform/tablelib/tablelib.h"
#include "screen/keyboard.h"

namespace editor {
namespace {

// Grid columns of the four cells and the lengths EditLine edits there.
constexpr std::array<int, 5> CellColumn{0, 10, 29, 38, 49};
constexpr std::array<int, 5> CellLength{0, 10, 1, 3, 3};

constexpr std::string_view NameHint =
    "dBase field names may contain these characters:   A-Z, 0-9 and _.";
constexpr std::string_view ExistingNameHint =
    "Don't edit names or we'll be unable to find them.  Use:  A-Z, 0-9, _";

bool IsBlankType(char type) { return type == ' ' || type == '\0'; }

// A value stored without its check (ctrl-D) is cut to the member's range:
// a width to what its byte holds, decimals to 0-15.
std::uint8_t ByteOf(long long value, long long largest = 255) {
  return static_cast<std::uint8_t>(std::clamp<long long>(value, 0, largest));
}

long long NumberOf(const std::string& text) {
  return fields::RoundHalfEven(fields::LeadingNumber(text));
}

// Stored in MessageLine, shown only when the column changed since the last hint.
void Hint(Session& session, std::string_view text) {
  if (session.view.column == session.view.hint_column) {
    session.context.SetMessage(text);
    return;
  }
  session.host.ShowMessage(text);
  session.view.hint_column = session.view.column;
}

std::string PreparedText(Session& session) {
  const fields::Context& context = session.context;
  const fields::FieldDescriptor& entry = context.FieldTable[session.view.current];
  switch (session.view.column) {
    case NameColumn: {
      std::string name(fields::RawName(entry));
      std::replace(name.begin(), name.end(), '\0', ' ');
      Hint(session, session.options.names_find_fields ? ExistingNameHint : NameHint);
      return name;
    }
    case TypeColumn:
      Hint(session, "Enter one of these: " + context.TypeList);
      if (!IsBlankType(entry.type)) return std::string(1, entry.type);
      return context.TypeList.empty() ? " " : context.TypeList.substr(0, 1);
    case WidthColumn: {
      WidthRule rule = WidthRuleFor(entry.type, context.TableKind);
      if (rule.fixed)
        ShowText(session, WidthMessage(entry.type, context.TableKind));
      else
        Hint(session, WidthHint(rule.largest));
      return std::to_string(entry.width == 0 ? 1 : entry.width);
    }
    default:
      Hint(session, "Enter 1 - 15");
      return std::to_string(entry.decimals);
  }
}

bool StoreName(Session& session, const CellEdit& edit) {
  fields::Context& context = session.context;
  if (!edit.text.empty() || edit.exit_code == CtrlDKey) {
    fields::SetName(context.FieldTable[session.view.current], edit.text);
    return true;
  }
  // An empty last entry may be left; it is not stored.
  if (session.view.current == context.FieldCount && context.FieldCount != 1) return true;
  Alert(session, "Enter a name first, then move on.");
  return false;
}

bool StoreType(Session& session, const CellEdit& edit) {
  fields::Context& context = session.context;
  if (context.TypeList.find(edit.text) == std::string::npos) {
    Alert(session, "This field must be one of these: " + context.TypeList);
    return false;
  }
  context.FieldTable[session.view.current].type = edit.text.empty() ? ' ' : edit.text[0];
  return true;
}

bool StoreWidth(Session& session, const CellEdit& edit) {
  fields::FieldDescriptor& entry = session.context.FieldTable[session.view.current];
  const int kind = session.context.TableKind;
  long long value = NumberOf(edit.text);
  WidthRule rule = WidthRuleFor(entry.type, kind);
  bool fits = rule.fixed ? value == rule.largest : value >= 1 && value <= rule.largest;
  // A width read from a definition file (N 24 of a GIS table) is kept when
  // the cell is left as it was: only what a person types is checked.
  fits = fits || (!rule.fixed && value >= 1 && value == entry.width);
  if (!fits && (rule.fixed || edit.exit_code != CtrlDKey)) {
    Alert(session, WidthMessage(entry.type, kind));
    return false;
  }
  entry.width = ByteOf(value);
  session.view.redraw = true;
  return true;
}

bool StoreDecimals(Session& session, const CellEdit& edit) {
  fields::FieldDescriptor& entry = session.context.FieldTable[session.view.current];
  // The table's rule: an N field holds fewer decimals than its width.
  const int most = tablelib::MostDecimalsOf(session.context.TableKind, entry.type, entry.width);
  long long value = NumberOf(edit.text);
  const bool kept = value == entry.decimals;
  if ((value < 0 || value > most) && !kept && edit.exit_code != CtrlDKey) {
    Alert(session, RangeMessage(most));
    return false;
  }
  if (!kept) entry.decimals = ByteOf(value, tablelib::MostDecimals);
  session.view.redraw = true;
  return true;
}

}  // namespace

WidthRule WidthRuleFor(char type, int kind) {
  // A letter without a rule of its own is checked as "C" is.
  tablelib::KindFieldRule found = tablelib::FieldRuleOf(kind, type);
  if (!found.found) found = tablelib::FieldRuleOf(kind, 'C');
  return WidthRule{found.rule.largest, found.rule.fixed};
}

std::string RangeMessage(int largest) {
  return "Error:  this number must be > 0 and <" + fields::NumberText(largest + 1) +
         "   ctrl-D = Delete Field";
}

std::string WidthMessage(char type, int kind) {
  const WidthRule rule = WidthRuleFor(type, kind);
  if (kind != tablelib::TableKindDbase3 && rule.fixed)
    return std::string(tablelib::KindName(kind)) + " " + std::string(1, type) + " fields must be " +
           std::to_string(rule.largest) + (rule.largest == 1 ? " byte wide." : " bytes wide.");
  switch (type) {
    case 'D':
      return "dBase DATE fields must be 8 characters wide.";
    case 'M':
      return "dBase MEMO fields must be 10 characters wide.";
    case 'L':
      return "dBase LOGICAL fields must be 1 character wide.";
    default:
      return RangeMessage(rule.largest);
  }
}

std::string WidthHint(int largest) { return "Enter 1 -" + fields::NumberText(largest); }

// The types with decimals: N, and F and B of the kinds that have them.
int ColumnCountOf(const fields::FieldDescriptor& entry) {
  return entry.type == 'N' || entry.type == 'F' || entry.type == 'B' ? 4 : 3;
}

CellEdit EditCell(Session& session) {
  const int column = session.view.column;
  std::string text = fields::FixedText(PreparedText(session), CellLength[column]);
  const int row = ScreenRow(session.view);
  const bool numeric = column == WidthColumn || column == DecimalsColumn;
  int length = 0;
  int exit_code = NoKey;
  int cursor_column = CellColumn[column];
  screen::EditLine("", text, length, exit_code, numeric ? 1 : 0, 1, FormColour, EditColour, row,
                   CellColumn[column], cursor_column);
  return CellEdit{fields::TrimBlanks(text), exit_code};
}

int StoreCell(Session& session, const CellEdit& edit) {
  session.edited = edit.text;
  bool stored = false;
  switch (session.view.column) {
    case NameColumn:
      stored = StoreName(session, edit);
      break;
    case TypeColumn:
      stored = StoreType(session, edit);
      break;
    case WidthColumn:
      stored = StoreWidth(session, edit);
      break;
    default:
      stored = StoreDecimals(session, edit);
      break;
  }
  return stored ? edit.exit_code : NoKey;
}

}  // namespace editor
