// The definition file written after an export, on request.
#include "dumptab/definition_text.h"
#include "dumptab/host.h"
#include "dumptab/output_file.h"
#include "dumptab/paths.h"
#include "fields/command_line.h"
#include "screen/utilities.h"

namespace dumptab {

void DumptabHost::WriteDefinitionFile(const std::string& name) {
  definition_path.clear();
  const std::string& ascii_path = PathOf(name);
  if (EndsInDefinitionExtension(ascii_path)) {
    ReportError("No definition file: it would replace the ASCII file just written.", false);
    return;
  }
  const std::string path = DefinitionFileName(ascii_path);
  if (SameFile(path, TablePathAsOpened(context.SourcePath))) {
    ReportError("No definition file: it would replace the dBase file.", false);
    return;
  }
  DefinitionText definition = BuildDefinition(
      context, name,
      [this](long value, std::string_view format) { return FormatNumber(value, format); });

  screen::DeleteFile(path);
  OutputFile out;
  int error = out.Create(path);
  if (error == 0) {
    out.Write(definition.text);
    error = out.Close();
  }
  if (error != 0) {
    ReportError("Error" + fields::NumberText(error) + " occurred.", true);
    return;
  }
  if (definition.width_error != 0) {
    ReportError(WidthErrorMessage(definition.width_error), false);
  } else if (definition.type_error != 0) {
    ReportError(TypeErrorMessage(definition.type_error), false);
  } else {
    definition_path = path;
  }
}

}  // namespace dumptab
