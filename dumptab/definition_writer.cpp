// The definition file written after an export, on request.
#include "dumptab/definition_text.h"
#include "dumptab/host.h"
#include "dumptab/output_file.h"
#include "fields/command_line.h"
#include "platform/tablelib/names.h"
#include "screen/utilities.h"

namespace dumptab {

void DumptabHost::WriteDefinitionFile() {
  definition_path.clear();
  if (EndsInDefinitionExtension(ascii_path)) {
    ReportError("No definition file: it would replace the ASCII file just written.", false);
    return;
  }
  const std::string path = DefinitionFileName(ascii_path);
  if (screen::SameFile(path, tablelib::TableFileName(table_path))) {
    ReportError("No definition file: it would replace the dBase file.", false);
    return;
  }
  DefinitionText definition = BuildDefinition(
      context, context.TargetFileName,
      [this](long value, std::string_view format) { return FormatNumber(value, format); });

  screen::DeleteFile(path);
  OutputFile out;
  int error = out.Create(path);
  if (error == 0) {
    out.Write(definition.text);
    error = out.Close();
  }
  if (error != 0) {
    ReportError(fields::Wording(fields::SystemError(error), ErrorWords, batch), true);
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
