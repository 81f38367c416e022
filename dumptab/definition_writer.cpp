// The definition file written after an export, on request.
#include "definition/writer.h"
#include "dumptab/host.h"
#include "dumptab/output_file.h"
#include "fields/command_line.h"
#include "platform/tablelib/names.h"
#include "screen/utilities.h"

namespace dumptab {

void DumptabHost::WriteDefinitionFile() {
  definition_path.clear();
  if (definition::EndsInDefinitionExtension(ascii_path)) {
    ReportError("No definition file: it would replace the ASCII file just written.", false);
    return;
  }
  const std::string path = definition::DefinitionFileName(ascii_path);
  if (screen::SameFile(path, tablelib::TableFileName(table_path))) {
    ReportError("No definition file: it would replace the dBase file.", false);
    return;
  }
  const definition::DefinitionText text = definition::BuildDefinition(context, context.TargetFileName);

  screen::DeleteFile(path);
  OutputFile out;
  int error = out.Create(path);
  if (error == 0) {
    out.Write(text.text);
    error = out.Close();
  }
  if (error != 0) {
    ReportError(fields::Wording(fields::SystemError(error), ErrorWords, batch), true);
    return;
  }
  if (text.width_error != 0) {
    ReportError(definition::WidthErrorMessage(text.width_error), false);
  } else if (text.type_error != 0) {
    ReportError(definition::TypeErrorMessage(text.type_error), false);
  } else {
    definition_path = path;
  }
}

}  // namespace dumptab
