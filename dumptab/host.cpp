#include "dumptab/host.h"

#include "fields/text.h"
#include "platform/console/console.h"
#include "screen/utilities.h"

namespace dumptab {

void DumptabHost::ShowMessage() {
  if (batch) {
    std::string text = fields::TrimBlanks(context.MessageLine);
    if (!text.empty()) console::PrintLine(text);
  } else {
    editor::Host::ShowMessage();
  }
  context.MessageLine.assign(fields::MessageWidth, ' ');
}

void DumptabHost::ReportError(std::string_view text, bool alarm) {
  failed = true;
  if (batch) {
    console::PrintLine(text);
    return;
  }
  std::string message(text);
  if (alarm) message += "  Press a key.";
  context.SetMessage(message);
  ShowMessage();
  if (alarm) screen::Beep();
  WaitKey();
}

const std::string& DumptabHost::PathOf(const std::string& name) const {
  if (name == context.SourceFileName) return context.SourcePath;
  if (name == context.TargetFileName) return context.TargetPath;
  return name;
}

}  // namespace dumptab
