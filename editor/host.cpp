#include "editor/host.h"

#include <algorithm>

#include "screen/keyboard.h"
#include "screen/video.h"

namespace editor {

void Host::ShowTitle() { screen::WriteAt(context.TitleLine, 1, 1, 0x4F); }

std::string Host::FormatNumber(long value, std::string_view format) {
  const auto positions = static_cast<std::size_t>(
      std::count_if(format.begin(), format.end(), [](char c) { return c == '#' || c == ','; }));
  const bool separators = format.find(',') != std::string_view::npos;
  // Through unsigned, so that the most negative value keeps its digits.
  const unsigned long magnitude =
      value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  std::string digits = std::to_string(magnitude);
  if (separators)
    for (std::size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, 1, ',');
  // The blank a value >= 0 carries for its sign is only padding: it shows
  // where the mask is wider than the number and is the first to go.
  std::string text = value < 0 ? "-" + digits : digits;
  if (text.size() < positions) text.insert(0, positions - text.size(), ' ');
  return text;
}

void Host::ShowMessage(std::string_view text) {
  context.SetMessage(text);
  screen::WriteAt(fields::FixedText(context.MessageLine, fields::MessageWidth), 21, 5, 0x70);
}

std::string Host::WaitKey() { return screen::WaitForKey(); }

}  // namespace editor
