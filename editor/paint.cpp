#include <string>

#include "editor/editor.h"
#include "editor/session.h"
#include "screen/video.h"

namespace editor {
namespace {

// The entry number, right-aligned in 3 characters from column 5; a number
// of four digits (--max-fields) takes the blank column 4 before it, which
// is written every time so that no digit of one stays behind.
constexpr int NumberCell = 5;
// The counters keep their units in column 71 (a five-character mask at
// column 67); wider values grow to the left into the two blank cells after
// the labels, which are written every time so that no digit of a wider value
// stays behind.
constexpr int CounterCell = 65;
constexpr std::size_t CounterWidth = 7;
constexpr int NameCell = 10;
constexpr int TypeCell = 29;
constexpr int WidthCell = 38;
constexpr int DecimalsCell = 49;
constexpr int GridLeft = 4;
constexpr int GridRight = 52;
constexpr int BlankBoxStyle = 32;

void WriteCounter(Session& session, long value, int row) {
  std::string text = session.host.FormatNumber(value, ",####");
  if (text.size() < CounterWidth) text.insert(0, CounterWidth - text.size(), ' ');
  screen::WriteAt(text, row, CounterCell, FormColour);
}

}  // namespace

void DrawForm(Session& session) {
  screen::ShowEditorScreen(0);
  session.host.ShowTitle();
  screen::WriteAt(session.context.DescriptionLine, 25, 2, FormColour);
  if (!session.options.add_and_delete) {
    // No add or delete: their help texts are covered.
    const std::string cover(22, ' ');
    screen::WriteAt(cover, 9, 56, FormColour);
    screen::WriteAt(cover, 10, 56, FormColour);
  }
}

void DrawGrid(Session& session) {
  const fields::Context& context = session.context;
  Host& host = session.host;
  int row = GridTop;
  for (int i = session.view.page_first; i <= context.FieldCount && row <= GridBottom; ++i, ++row) {
    const fields::FieldDescriptor& entry = context.FieldTable[i];
    screen::WriteAt(host.FormatNumber(i, "####"), row, NumberCell - 1, FormColour);
    screen::WriteAt(fields::RawName(entry), row, NameCell, FormColour);
    screen::WriteAt(std::string_view(&entry.type, 1), row, TypeCell, FormColour);
    screen::WriteAt(host.FormatNumber(entry.width, "###"), row, WidthCell, FormColour);
    screen::WriteAt(host.FormatNumber(entry.decimals, "##"), row, DecimalsCell, FormColour);
  }
  if (row <= GridBottom)
    screen::DrawBox("", ' ', row, GridLeft, GridBottom, GridRight, BlankBoxStyle, FormColour,
                    FormColour, FormColour, -1);
  session.view.redraw = false;
}

void WriteCounters(Session& session) {
  WriteCounter(session, session.context.FieldCount, 16);
  WriteCounter(session, session.context.RecordLength, 19);
}

}  // namespace editor
