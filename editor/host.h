// The six operations through which the field editor calls back into the
// program that runs it. ShowTitle, FormatNumber, WaitKey and the cell write of
// ShowMessage behave the same in both programs and are written here once.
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
  // The 70 characters of MessageLine at row 21, column 5 in 0x70.
  virtual void ShowMessage();
  // Discards waiting keys, waits for one, returns it upper-cased: one
  // character, or NUL and the scan code for an extended key.
  virtual std::string WaitKey();
  // The conversion, run on every save; reports its own errors and returns.
  virtual void RunConversion(const std::string& source, const std::string& target) = 0;
  // The definition file, on request after a save.
  virtual void WriteDefinitionFile(const std::string& name) = 0;

  fields::Context& context;
};

}  // namespace editor
