#include "loadtab/host.h"

#include "loadtab/import.h"
#include "screen/utilities.h"

namespace loadtab {

void LoadtabHost::RunConversion() {
  ImportResult result =
      ImportAscii(context, program.SourcePath, program.TargetPath, Progress::Screen);
  std::string message = ImportMessage(result, context, false);
  if (message.empty()) return;
  ShowMessage(message);
  screen::Beep();
  WaitKey();
}

}  // namespace loadtab
