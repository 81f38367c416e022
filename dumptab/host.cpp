/*
 * Sends messages to the console in batch mode and otherwise to the message row, where errors and
 * notices then wait for a key.
 */
#include "dumptab/host.h"

#include "fields/text.h"
#include "platform/console/console.h"
#include "screen/utilities.h"

namespace dumptab {

void DumptabHost::ShowMessage(std::string_view text) {
  if (batch) {
    std::string shown = fields::TrimBlanks(fields::FixedText(text, fields::MessageWidth));
    // A text that is all blanks prints nothing, so batch output gets no empty line.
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
    // Returns before WaitKey, since batch mode has no keys to end the wait.
    return;
  }
  std::string message(text);
  if (alarm) message += "  Press a key.";
  ShowMessage(message);
  if (alarm) screen::Beep();
  WaitKey();
}

void DumptabHost::ReportNotice(std::string_view text, std::string_view detail) {
  if (batch) {
    std::string line(text);
    if (!detail.empty()) line += "  (" + std::string(detail) + ")";
    console::PrintLine(line);
    return;
  }
  ShowMessage(std::string(text) + "  Press a key.");
  WaitKey();
}

}  // namespace dumptab
