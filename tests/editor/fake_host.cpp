/*
 * Records what the editor asks of its host and turns test tables and key scripts into the state
 * and input of a run. A test fills the shared context, queues its keys and lets the editor run
 * until they are used up, then reads the result from the context, the recorded calls and the cells
 * of the headless console. Title and message calls are recorded and passed on to the real host, so
 * they still paint; the conversion, the definition file and the key prompt are only recorded or
 * answered here.
 */
#include "tests/editor/fake_host.h"

#include <map>

#include "platform/console/headless.h"
#include "platform/console/keys.h"

namespace editor::testing {
namespace {

std::string RightTrimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

std::vector<Field> Numbered(int count, char type, int width) {
  std::vector<Field> table;
  for (int i = 1; i <= count; ++i) {
    std::string name = "F";
    name += std::to_string(i);
    table.push_back({name, type, width});
  }
  return table;
}

std::vector<Field> TableOf(const fields::Context& context) {
  std::vector<Field> table;
  for (int i = 1; i <= context.FieldCount; ++i) {
    // Entries count from 1, so the vector's element 0 is table entry 1.
    const fields::FieldDescriptor& entry = context.FieldTable[i];
    table.push_back({fields::NameOf(entry), entry.type, entry.width, entry.decimals});
  }
  return table;
}

void FakeHost::ShowTitle() {
  calls.push_back("ShowTitle");
  Host::ShowTitle();
}

void FakeHost::ShowMessage(std::string_view text) {
  // Cutting to the message width before trimming makes the record match what MessageRow reads back
  // from the screen, even for a text longer than the row.
  messages.push_back(RightTrimmed(fields::FixedText(text, fields::MessageWidth)));
  Host::ShowMessage(text);
}

std::string FakeHost::WaitKey() {
  calls.push_back("WaitKey");
  if (answers.empty()) return "N";
  std::string answer = answers.front();
  answers.pop_front();
  return answer;
}

void FakeHost::RunConversion() {
  calls.push_back("RunConversion");
  // The table is copied at the moment of the call, so later edits to the context leave the
  // recorded conversion as it was.
  conversions.push_back({TableOf(context), context.IncludeDeletedFlag});
}

void FakeHost::WriteDefinitionFile() {
  calls.push_back("WriteDefinitionFile");
  definitions.push_back({TableOf(context)});
}

void PushScript(std::string_view script) {
  using namespace console::keys;
  static const std::map<std::string_view, console::Key> named{
      {"Enter", Enter},  {"Esc", Esc},   {"Tab", Tab},   {"S-Tab", ShiftTab}, {"Up", Up},
      {"Down", Down},    {"PgUp", PgUp}, {"PgDn", PgDn}, {"^PgUp", CtrlPgUp}, {"^PgDn", CtrlPgDn},
      {"F2", F2},        {"^A", CtrlA},  {"^D", CtrlD},  {"^Home", CtrlHome}, {"^End", CtrlEnd},
      {"Home", Home},    {"End", End},   {"Left", Left}, {"Right", Right},    {"Del", Del},
      {"BS", Backspace},
  };
  while (!script.empty()) {
    if (script.front() == '<') {
      const std::size_t close = script.find('>');
      const auto key = named.find(script.substr(1, close - 1));
      // With no closing bracket, close is npos and the lookup above merely searched for the rest
      // of the script. This test must come before close + 1 is used, which would wrap to 0, remove
      // nothing and loop forever.
      if (close == std::string_view::npos || key == named.end()) {
        ADD_FAILURE() << "unknown key in script: " << script;
        return;
      }
      console::headless::PushKey(key->second);
      script.remove_prefix(close + 1);
    } else {
      // The cast keeps bytes above 127 from turning negative where char is signed.
      console::headless::PushKey(Char(static_cast<unsigned char>(script.front())));
      script.remove_prefix(1);
    }
  }
}

void EditorTest::SetUp() {
  console::headless::Reset();
  context.TitleLine = "TITLE LINE";
  context.DescriptionLine = "DESCRIPTION LINE";
  context.SourceFileName = "SOURCE.TXT";
  context.TargetFileName = "TARGET.DBF";
}

void EditorTest::LoadtabFields(const std::vector<Field>& table, int column_count) {
  context.ClearTables();
  for (const Field& field : table) {
    // The count is raised first, so the first field lands in entry 1. The caller must keep the
    // table within the context's limit; tests with hundreds of entries call SetMaxFields
    // beforehand.
    fields::FieldDescriptor& entry = context.FieldTable[++context.FieldCount];
    fields::SetName(entry, field.name);
    entry.type = field.type;
    // The descriptor holds a width in one byte, so 254 fits but 300 would arrive as 44.
    entry.width = static_cast<std::uint8_t>(field.width);
    entry.decimals = static_cast<std::uint8_t>(field.decimals);
    context.ColumnTable[context.FieldCount] = entry;
  }
  context.ColumnCount = column_count < 0 ? context.FieldCount : column_count;
}

void EditorTest::DumptabFields(const std::vector<Field>& table) {
  std::vector<Field> all{{"Deleted Fl", 'C', 1}};
  all.insert(all.end(), table.begin(), table.end());
  LoadtabFields(all);
  // Must follow LoadtabFields, which has just set the count to the number of entries, flag
  // included.
  context.ColumnCount = 0;
}

void EditorTest::RunLoadtab(std::string_view script) {
  // The keys are queued before the editor starts, because it runs to its end within the next call.
  // Once the queue is empty the console answers Esc, which closes the edit, so scripts need no Esc
  // of their own.
  PushScript(script);
  EditFields(host, LoadtabOptions);
}

void EditorTest::RunDumptab(std::string_view script) {
  PushScript(script);
  EditFields(host, DumptabOptions);
}

std::string EditorTest::GridRow(int row) {
  using console::headless::TextAt;
  return TextAt(row, 5, 3) + "|" + TextAt(row, 10, 10) + "|" + TextAt(row, 29, 1) + "|" +
         TextAt(row, 38, 3) + "|" + TextAt(row, 49, 2);
}

std::string EditorTest::MessageRow() { return RightTrimmed(console::headless::TextAt(21, 5, 70)); }

std::pair<int, int> EditorTest::Cursor() {
  int row = 0;
  int column = 0;
  console::GetCursor(row, column);
  return {row, column};
}

}  // namespace editor::testing
