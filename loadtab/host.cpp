#include "loadtab/host.h"

#include "loadtab/import.h"
#include "screen/utilities.h"

namespace loadtab {

void LoadtabHost::RunConversion(const std::string&, const std::string&) {
  ImportResult result = ImportAscii(context, Progress::Screen);
  std::string message = ImportMessage(result, context);
  if (message.empty()) return;
  context.SetMessage(message);
  ShowMessage();
  screen::Beep();
  WaitKey();
}

// LOADTAB writes no definition file; the editor never asks it to.
void LoadtabHost::WriteDefinitionFile(const std::string&) {}

}  // namespace loadtab
