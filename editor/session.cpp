/*
 * Sets up the editing session and drives its loop. StartSession brings the options and the field
 * count into range, a first NoKey pass settles the cursor and counters, and then each Step edits a
 * cell, stores it and acts on the exit key.
 */
#include "editor/session.h"

#include <algorithm>

#include "editor/editor.h"
#include "screen/utilities.h"

namespace editor {

Session StartSession(Host& host, const Options& given) {
  fields::Context& context = host.context;
  Options options = given;
  options.first_row = std::clamp(options.first_row, 1, context.MaxFields);
  const int first_row = options.first_row;
  const int count = std::clamp(context.FieldCount, first_row, context.MaxFields);
  // Blanks the entries that a raised count newly covers: a FieldCount of 0 with first_row 2 blanks
  // entries 1 and 2.
  for (int i = std::max(context.FieldCount + 1, 1); i <= count; ++i)
    context.FieldTable[i] = BlankEntry();
  context.FieldCount = count;
  // The cursor starts on first_row; an entry it never was on must not
  // trigger the zero-width check on the first pass.
  View view;
  view.current = first_row;
  view.previous = first_row;
  return Session{host, context, options, view, 3, ""};
}

fields::FieldDescriptor BlankEntry() {
  fields::FieldDescriptor entry{};
  fields::SetName(entry, "");
  entry.type = ' ';
  return entry;
}

void ShowText(Session& session, std::string_view text) { session.host.ShowMessage(text); }

void Alert(Session& session, std::string_view text) {
  ShowText(session, text);
  screen::Beep();
}

bool Step(Session& session) {
  CellEdit edit = EditCell(session);
  // Esc leaves before StoreCell, so the text typed in that cell is dropped.
  if (edit.exit_code == EscKey) return false;
  HandleKeyAndBound(session, StoreCell(session, edit));
  return true;
}

void EditFields(Host& host, const Options& options) {
  Session session = StartSession(host, options);
  DrawForm(session);
  HandleKeyAndBound(session, NoKey);
  while (Step(session)) {
  }
}

}  // namespace editor
