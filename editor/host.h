// What the field editor needs of the program that runs it: the title, number
// masks, the message row, one key, the conversion and the definition file.
// The program owns its files: the editor names none. ShowTitle,
// FormatNumber, WaitKey and the cell write of ShowMessage behave the same in
// both programs and are written here once.
#pragma once

#include <string>
#include <string_view>

#include "fields/field_table.h"

namespace editor {

class Host {
 public:
  explicit Host(fields::Context& context) : context(context) {}
  virtual ~Host() = default;

  // TitleLine at row 1, column 1 in 0x4F.
  virtual void ShowTitle();
  // value right-aligned in as many characters as format has positions, each
  // "#" and "," counting one; a "," adds thousands separators. "###" -> 3
  // characters, ",####" -> 5. A number too wide for the mask is shown whole.
  virtual std::string FormatNumber(long value, std::string_view format);
  // Stores text in MessageLine (left-aligned, blank-padded, cut at 70) and
  // writes its 70 characters at row 21, column 5 in 0x70.
  virtual void ShowMessage(std::string_view text);
  // Discards waiting keys, waits for one, returns it upper-cased: one
  // character, or NUL and the scan code for an extended key.
  virtual std::string WaitKey();
  // The conversion between the program's files, run on every save with the
  // FieldTable as it stands; reports its own errors and returns.
  virtual void RunConversion() = 0;
  // The definition file, when the user asked for one after a save.
  virtual void WriteDefinitionFile() = 0;

  fields::Context& context;
};

}  // namespace editor
