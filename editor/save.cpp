/*
 * Runs one save from the questions to the cleared message row. Both questions come before the
 * conversion; one that is switched off leaves IncludeDeletedFlag as it was, or means no definition
 * file.
 */
#include "editor/editor.h"
#include "editor/session.h"
#include "fields/text.h"

namespace editor {
namespace {

// WaitKey answers in capitals; a host that does not still gets "y" as yes.
bool IsYes(const std::string& answer) { return fields::UpperCase(answer) == "Y"; }

}  // namespace

void SaveCommand(Session& session) {
  fields::Context& context = session.context;
  Host& host = session.host;
  if (session.options.ask_deleted_flag) {
    Alert(session, "Should I include the Deleted Record Flag?  Press (Y)es or (N)o -->");
    context.IncludeDeletedFlag = IsYes(host.WaitKey());
  }
  bool definition = false;
  if (session.options.ask_definition_file) {
    Alert(session,
          "Save a DEFINITION FILE for " + context.TargetFileName + "?  Press (Y)es or (N)o -->");
    definition = IsYes(host.WaitKey());
  }
  Alert(session, "Saving " + context.TargetFileName + ".  Just a moment . . .");
  host.RunConversion();
  // Follows the conversion whatever its outcome, since RunConversion returns no result to test.
  if (definition) host.WriteDefinitionFile();
  ShowText(session, "");
}

}  // namespace editor
