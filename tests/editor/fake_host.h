// A recording host and a fixture that runs the editor on the headless console.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "dumptab/editor_options.h"
#include "editor/editor.h"
#include "editor/host.h"
#include "fields/field_table.h"
#include "loadtab/editor_options.h"
#include "tests/support/dbf_bytes.h"

namespace editor::testing {

using Field = testsupport::TableField;

// F1 ... Fn, each of type and width.
std::vector<Field> Numbered(int count, char type = 'C', int width = 10);

// The table as a host saw it at a call: entries 1 to FieldCount.
std::vector<Field> TableOf(const fields::Context& context);

class FakeHost : public Host {
 public:
  using Host::Host;

  struct Conversion {
    std::vector<Field> table;
    bool include_deleted_flag;
  };
  struct Definition {
    std::vector<Field> table;
  };

  void ShowTitle() override;
  void ShowMessage(std::string_view text) override;
  // The next of answers; "N" once they are used up.
  std::string WaitKey() override;
  void RunConversion() override;
  void WriteDefinitionFile() override;

  std::deque<std::string> answers;
  // Every call in order: "ShowTitle", "WaitKey", "RunConversion", "WriteDefinitionFile".
  std::vector<std::string> calls;
  // The text of every ShowMessage, right-trimmed.
  std::vector<std::string> messages;
  std::vector<Conversion> conversions;
  std::vector<Definition> definitions;
};

// The editor as each program runs it.
inline constexpr const Options& LoadtabOptions = loadtab::EditorOptions;
inline constexpr const Options& DumptabOptions = dumptab::EditorOptions;

// Pushes a key script: "<Name>" tokens for keys, every other byte typed.
// Names: Enter Esc Tab S-Tab Up Down PgUp PgDn ^PgUp ^PgDn F2 ^A ^D ^Home
// ^End Home End Left Right Del BS.
void PushScript(std::string_view script);

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // LOADTAB's table: the fields, ColumnCount = column_count (-1: as many).
  void LoadtabFields(const std::vector<Field>& table, int column_count = -1);
  // DUMPTAB's table: the deleted-flag entry, then the fields.
  void DumptabFields(const std::vector<Field>& table);
  void RunLoadtab(std::string_view script);
  void RunDumptab(std::string_view script);

  // "  1|NAME      |C|  10| 0": the five cells of a grid row.
  static std::string GridRow(int row);
  // The 70 characters of the message row, right-trimmed.
  static std::string MessageRow();
  // Where the last cell edit ended: (row, column) of the cursor.
  static std::pair<int, int> Cursor();

  fields::Context context;
  FakeHost host{context};
};

}  // namespace editor::testing
