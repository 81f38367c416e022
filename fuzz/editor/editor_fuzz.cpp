// The field editor driven by key streams on the headless console. After
// every key the table and the view must be sound: FieldCount within 1 (or
// first_row) and MaxFields, and in LOADTAB not above ColumnCount;
// RecordLength the sum of the widths; the current entry between first_row
// and FieldCount and on the page; no decimals above 15 stored; a width or
// decimals value stored from a cell is the typed number held in its byte.
//
// Input: byte 0 picks the program (bit 0) and the number of entries, byte 1
// LOADTAB's ColumnCount and, with its top bit, a field limit of 300 instead
// of 25 (entries past the 13 of a page, numbers of three digits); then three
// bytes per entry (type, width, decimals); every further byte is one key.
#include <algorithm>
#include <cstdint>
#include <string>

#include "dumptab/editor_options.h"
#include "editor/editor.h"
#include "editor/session.h"
#include "fields/field_table.h"
#include "fields/text.h"
#include "fuzz/fuzz_files.h"
#include "loadtab/editor_options.h"
#include "platform/console/headless.h"
#include "platform/console/keys.h"

namespace {

using namespace console::keys;

using fuzz::Require;

class CheckingHost final : public editor::Host {
 public:
  using editor::Host::Host;
  void RunConversion() override {
    ++conversions;
    Require(context.FieldCount >= 1 && context.FieldCount <= context.MaxFields,
            "the conversion sees a FieldCount within 1 and MaxFields");
  }
  void WriteDefinitionFile() override { ++definitions; }
  int conversions = 0;
  int definitions = 0;
};

const console::Key Keys[] = {
    Enter,    Esc,       Tab,       Backspace, CtrlA,     CtrlD,     CtrlC,      ShiftTab,
    AltU,     F1,        F2,        F3,        F10,       Home,      Up,         PgUp,
    Left,     Right,     End,       Down,      PgDn,      Ins,       Del,        CtrlEnd,
    CtrlPgDn, CtrlHome,  CtrlPgUp,  Char('0'), Char('1'), Char('2'), Char('5'),  Char('9'),
    Char('8'), Char('.'), Char('-'), Char('e'), Char(' '), Char('C'), Char('N'), Char('L'),
    Char('M'), Char('D'), Char('c'), Char('n'), Char('t'), Char('i'), Char('$'), Char('A'),
    Char('Y'), Char('y'), Char('_'), Char('\x1b'), Char('\x9b'), Char('\x07'), Char('\0'),
};
constexpr std::size_t KeyCount = sizeof Keys / sizeof Keys[0];

const char Types[] = {'C', 'N', 'L', 'M', 'D', 'c', 'n', 'm', 't', 'i', 's', 'd', '$', ' ', '\0', 'Q'};

console::Key KeyOf(std::uint8_t byte) {
  // The low codes are the editor's keys; the rest are typed characters,
  // control bytes and the high half of CP437 included.
  if (byte < 2 * KeyCount) return Keys[byte % KeyCount];
  return Char(byte);
}

void CheckSound(const editor::Session& session, const fields::Context& context, bool dumptab) {
  const editor::View& view = session.view;
  Require(context.FieldCount >= session.options.first_row, "FieldCount at least first_row");
  Require(context.FieldCount <= context.MaxFields, "FieldCount at most MaxFields");
  if (!dumptab)
    Require(context.FieldCount <= std::max(context.ColumnCount, 1), "LOADTAB: FieldCount <= ColumnCount");
  Require(view.current >= session.options.first_row && view.current <= context.FieldCount,
          "the current entry lies between first_row and FieldCount");
  Require(view.current >= view.page_first && view.current - view.page_first < editor::PageSize,
          "the current entry is on the page");
  Require(view.column >= editor::NameColumn && view.column <= editor::DecimalsColumn,
          "the column is one of the four");
  int length = 0;
  for (int i = 1; i <= context.FieldCount; ++i) {
    length += context.FieldTable[i].width;
    Require(context.FieldTable[i].decimals <= 15, "no decimals above 15 are stored");
    Require(context.FieldTable[i].name[10] == '\0', "a name's 11th byte stays NUL");
  }
  Require(context.RecordLength == length, "RecordLength is the sum of the widths");
  if (dumptab) Require(fields::NameOf(context.FieldTable[1]) == "Deleted Fl", "the flag entry stays");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const bool dumptab = (data[0] & 1) != 0;
  const bool wide = (data[1] & 0x80) != 0;
  const int limit = wide ? 300 : fields::DefaultMaxFields;
  const int entries = (data[0] >> 1) % (limit + 1);
  if (size < 2 + 3 * static_cast<std::size_t>(entries)) return 0;
  console::headless::Reset();
  fields::Context context;
  context.SetMaxFields(limit);
  int first = 1;
  if (dumptab) {
    fields::SetName(context.FieldTable[1], "Deleted Fl");
    context.FieldTable[1].type = 'C';
    context.FieldTable[1].width = 1;
    first = 2;
  }
  const int count = std::min(entries + first - 1, context.MaxFields);
  for (int i = first; i <= count; ++i) {
    const std::uint8_t* bytes = data + 2 + 3 * (i - first);
    fields::FieldDescriptor& entry = context.FieldTable[i];
    fields::SetName(entry, "F" + std::to_string(i));
    entry.type = Types[bytes[0] % sizeof Types];
    entry.width = bytes[1];
    entry.decimals = static_cast<std::uint8_t>(bytes[2] % 16);
  }
  context.FieldCount = count;
  // A wide LOADTAB table has about as many columns as entries.
  const int columns = (data[1] & 0x7F) % 27 + (wide ? entries : 0);
  context.ColumnCount = dumptab ? 0 : std::min(columns, context.MaxFields);
  for (std::size_t i = 2 + 3 * static_cast<std::size_t>(entries); i < size; ++i)
    console::headless::PushKey(KeyOf(data[i]));

  CheckingHost host(context);
  editor::Options options = dumptab ? dumptab::EditorOptions : loadtab::EditorOptions;
  options.first_row = first;
  editor::Session session = editor::StartSession(host, options);
  editor::DrawForm(session);
  editor::HandleKeyAndBound(session, editor::NoKey);
  CheckSound(session, context, dumptab);
  for (;;) {
    const int current = session.view.current;
    const int column = session.view.column;
    const int before_count = context.FieldCount;
    const fields::FieldDescriptor before = context.FieldTable[current];
    if (!editor::Step(session)) break;
    CheckSound(session, context, dumptab);
    // A number stored from a cell is the typed value cut into its byte.
    if (context.FieldCount == before_count && (column == editor::WidthColumn || column == editor::DecimalsColumn)) {
      const fields::FieldDescriptor& after = context.FieldTable[current];
      const std::uint8_t stored = column == editor::WidthColumn ? after.width : after.decimals;
      const std::uint8_t old = column == editor::WidthColumn ? before.width : before.decimals;
      if (stored != old) {
        const long long typed = fields::RoundHalfEven(fields::LeadingNumber(session.edited));
        const long long most = column == editor::WidthColumn ? 255 : 15;
        Require(stored == std::clamp<long long>(typed, 0, most), "a stored number is the typed one, cut to its range");
      }
    }
  }
  Require(context.FieldCount >= 1, "FieldCount is at least 1 after Esc");
  return 0;
}
