#include "dumptab/host.h"

#include "fields/text.h"
#include "platform/console/console.h"
#include "screen/utilities.h"

namespace dumptab {

void DumptabHost::ShowMessage(std::string_view text) {
  if (batch) {
    std::string shown = fields::TrimBlanks(fields::FixedText(text, fields::MessageWidth));
    if (!shown.empty()) console::PrintLine(shown);
  } else {
    editor::Host::ShowMessage(text);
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
  ShowMessage(message);
  if (alarm) screen::Beep();
  WaitKey();
}

}  // namespace dumptab
