// The definition file written after an export, on request.
#include "definition/writer.h"
#include "dumptab/host.h"
#include "dumptab/output_file.h"
#include "dumptab/paths.h"
#include "fields/command_line.h"
#include "screen/utilities.h"

namespace dumptab {

void DumptabHost::WriteDefinitionFile(const std::string& name) {
  definition_path.clear();
  const std::string& ascii_path = PathOf(name);
  if (definition::EndsInDefinitionExtension(ascii_path)) {
    ReportError("No definition file: it would replace the ASCII file just written.", false);
    return;
  }
  const std::string path = definition::DefinitionFileName(ascii_path);
  if (SameFile(path, TablePathAsOpened(context.SourcePath))) {
    ReportError("No definition file: it would replace the dBase file.", false);
    return;
  }
  const definition::DefinitionText text = definition::BuildDefinition(context, name);

  screen::DeleteFile(path);
  OutputFile out;
  int error = out.Create(path);
  if (error == 0) {
    out.Write(text.text);
    error = out.Close();
  }
  if (error != 0) {
    ReportError("Error" + fields::NumberText(error) + " occurred.", true);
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
