#include "loadtab/host.h"

#include "fields/text.h"
#include "loadtab/import.h"
#include "loadtab/startup.h"
#include "screen/utilities.h"

namespace loadtab {

void LoadtabHost::RunConversion() {
  // The fields may have changed in the editor: the companions are checked now.
  if (const std::string refusal = CheckCompanions(program); !refusal.empty()) {
    ShowMessage(refusal);
    screen::Beep();
    WaitKey();
    return;
  }
  // An append takes the table's fields as they are: the first that differs is said.
  if (program.appending) {
    const std::vector<std::string> refusal = CheckAppend(program, false, true);
    if (!refusal.empty()) {
      ShowMessage(fields::TrimBlanks(refusal.size() > 1 ? refusal[1] : refusal[0]));
      screen::Beep();
      WaitKey();
      return;
    }
  }
  ImportResult result = ImportAscii(context, program.SourcePath, program.TargetPath,
                                    Progress::Screen, program.options);
  // The next F2 of the run replaces the files this one wrote.
  if (result.committed) program.replacing = true;
  std::string message = ImportMessage(result, context, false);
  if (!message.empty()) {
    ShowMessage(message);
    screen::Beep();
    WaitKey();
  }
  // What the options counted, one message at a time, each until a key.
  for (const std::string& warning : ImportWarnings(result, context, true)) {
    ShowMessage(warning);
    WaitKey();
  }
  // A new table that was not created needs no word; an old one the user
  // agreed to replace does.
  if (!result.committed && result.table_existed) {
    ShowMessage(UntouchedMessage(result, context, false) + "  Press a key.");
    WaitKey();
  }
}

}  // namespace loadtab
