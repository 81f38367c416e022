#include "editor/session.h"

#include <algorithm>

#include "editor/editor.h"
#include "screen/utilities.h"

namespace editor {

Session StartSession(Host& host, int host_mode, int first_row) {
  fields::Context& context = host.context;
  first_row = std::clamp(first_row, 1, fields::MaxFields);
  const int count = std::clamp(context.FieldCount, first_row, fields::MaxFields);
  for (int i = std::max(context.FieldCount + 1, 1); i <= count; ++i)
    context.FieldTable[i] = BlankEntry();
  context.FieldCount = count;
  // The cursor starts on first_row; an entry it never was on must not
  // trigger the zero-width check on the first pass.
  View view;
  view.current = first_row;
  view.previous = first_row;
  return Session{host, context, host_mode, first_row, view, 3, ""};
}

fields::FieldDescriptor BlankEntry() {
  fields::FieldDescriptor entry{};
  fields::SetName(entry, "");
  entry.type = ' ';
  return entry;
}

void PutUp(Session& session, std::string_view text) {
  session.context.SetMessage(text);
  session.host.ShowMessage();
}

void Alert(Session& session, std::string_view text) {
  PutUp(session, text);
  screen::Beep();
}

bool Step(Session& session) {
  CellEdit edit = EditCell(session);
  if (edit.exit_code == EscKey) return false;
  Settle(session, StoreCell(session, edit));
  return true;
}

void EditFields(Host& host, int host_mode, int first_row) {
  Session session = StartSession(host, host_mode, first_row);
  DrawForm(session);
  Settle(session, NoKey);
  while (Step(session)) {
  }
}

}  // namespace editor
