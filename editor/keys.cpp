/*
 * Turns an exit key into cursor, page and table changes and then makes the result consistent.
 * HandleKey may leave current, column or page_first out of range; AfterKey brings them back,
 * refuses to leave an entry of width 0, and refreshes the counters and, when asked, the grid.
 * HandleKeyAndBound repeats the pair until the cursor's row lies within the grid. Entries and
 * columns count from 1, and the view's redraw flag gathers requests until AfterKey acts on it.
 */
#include <algorithm>

#include "editor/editor.h"
#include "editor/session.h"

namespace editor {
namespace {

constexpr std::string_view NotHereMessage =
    "Insert or Delete fields in the Definition File, not here.";

void MoveUp(Session& session) {
  View& view = session.view;
  if (view.current > view.page_first) {
    --view.current;
  } else if (view.page_first > 1) {
    --view.page_first;
    --view.current;
    view.redraw = true;
  }
}

void MoveDown(Session& session) {
  View& view = session.view;
  // Once the gap reaches PageSize only the page moves, so the row of current goes up by one.
  // HandleKeyAndBound counts on this when it feeds DownKey to bring back a cursor below the grid.
  if (view.current - view.page_first < PageSize) {
    ++view.current;
  } else {
    ++view.page_first;
    view.redraw = true;
  }
}

void MoveRight(Session& session) {
  fields::Context& context = session.context;
  View& view = session.view;
  if (++view.column <= session.column_count) return;
  const bool on_last = view.current == context.FieldCount;
  const bool named = !fields::NameOf(context.FieldTable[context.FieldCount]).empty();
  // Moving off a last entry that is named, or the only one, appends a blank entry if there is
  // room. Otherwise current steps past the end, say to 4 of 3, and AfterKey sets it back to 3.
  if (on_last && (named || context.FieldCount == 1) && context.FieldCount < context.MaxFields) {
    ++context.FieldCount;
    context.FieldTable[context.FieldCount] = BlankEntry();
  }
  ++view.current;
  view.column = NameColumn;
  view.redraw = true;
}

void AddField(Session& session) {
  fields::Context& context = session.context;
  if (!session.options.add_and_delete) {
    Alert(session, NotHereMessage);
    return;
  }
  if (context.FieldCount >= context.MaxFields || session.edited.empty()) return;
  auto& table = context.FieldTable;
  const int current = session.view.current;
  // Copies from the end because the ranges overlap: with 4 entries and current 2, entries 2 to 4
  // move to 3 to 5 and entry 2 becomes blank.
  std::copy_backward(table.begin() + current, table.begin() + context.FieldCount + 1,
                     table.begin() + context.FieldCount + 2);
  ++context.FieldCount;
  table[current] = BlankEntry();
  session.view.redraw = true;
}

void DeleteField(Session& session) {
  fields::Context& context = session.context;
  if (!session.options.add_and_delete) {
    Alert(session, NotHereMessage);
    return;
  }
  // The last entry the cursor may reach stays: deleting it would leave the
  // cursor on an entry outside the table.
  if (context.FieldCount <= session.options.first_row) return;
  View& view = session.view;
  auto& table = context.FieldTable;
  std::copy(table.begin() + view.current + 1, table.begin() + context.FieldCount + 1,
            table.begin() + view.current);
  --context.FieldCount;
  view.current = std::min(view.current, context.FieldCount);
  // Keeps AfterKey's width check off the removed entry: after deleting the last of 4, a previous
  // still at 4 would send the cursor back there if its width was 0.
  view.previous = view.current;
  view.redraw = true;
}

}  // namespace

int ScreenRow(const View& view) { return GridTop + view.current - view.page_first; }

void HandleKey(Session& session, int key) {
  fields::Context& context = session.context;
  View& view = session.view;
  // Counted anew after StoreCell, so a type just changed from N to C already gives 3 columns for
  // this key.
  session.column_count = ColumnCountOf(context.FieldTable[view.current]);
  switch (key) {
    case F2Key:
      SaveCommand(session);
      break;
    case UpKey:
      MoveUp(session);
      break;
    case DownKey:
      MoveDown(session);
      break;
    case PgUpKey:
      view.page_first = std::max(1, view.page_first - PageSize);
      view.current = std::max(session.options.first_row, view.current - PageSize);
      view.redraw = true;
      break;
    case PgDnKey:
      if (context.FieldCount > PageSize) {
        view.page_first += PageSize;
        view.current += PageSize;
        view.redraw = true;
      }
      break;
    case CtrlPgUpKey:
      view.page_first = 1;
      view.current = session.options.first_row;
      view.redraw = true;
      break;
    case CtrlPgDnKey:
      view.current = context.FieldCount;
      // A last entry farther away becomes the top row of the page; a nearer one is scrolled to, if
      // needed, by HandleKeyAndBound.
      if (context.FieldCount - view.page_first > PageSize) {
        view.page_first = context.FieldCount;
        view.redraw = true;
      }
      break;
    case EnterKey:
    case TabKey:
      MoveRight(session);
      break;
    case ShiftTabKey:
      // From the first column this falls below NameColumn, which AfterKey turns into the last
      // column of the same entry.
      --view.column;
      break;
    case CtrlAKey:
      AddField(session);
      break;
    case CtrlDKey:
      DeleteField(session);
      break;
    default:
      break;
  }
}

void AfterKey(Session& session) {
  fields::Context& context = session.context;
  View& view = session.view;
  // Here previous still names the entry the cursor came from, because HandleKeyAndBound updates it
  // only after this call.
  if (view.current != view.previous && context.FieldTable[view.previous].width == 0) {
    view.current = view.previous;
    Alert(session, "The Width column may not be 0.  Enter a value there, then move on.");
  }
  if (view.column > session.column_count) {
    view.column = NameColumn;
  } else if (view.column < NameColumn) {
    view.column = session.column_count;
  }
  if (session.options.count_within_columns && context.FieldCount > context.ColumnCount)
    context.FieldCount = context.ColumnCount;
  // Never below the lowest entry the cursor may reach, so that the bounds
  // below keep the cursor inside the table; never above MaxFields, whatever
  // a host left there.
  context.FieldCount = std::clamp(context.FieldCount, session.options.first_row, context.MaxFields);
  if (view.current > context.FieldCount) {
    view.current = context.FieldCount;
    view.redraw = true;
  } else if (view.current < session.options.first_row) {
    view.current = session.options.first_row;
    view.redraw = true;
  }
  if (view.page_first > context.FieldCount) {
    view.page_first = context.FieldCount;
    view.redraw = true;
  } else if (view.page_first < 1) {
    view.page_first = 1;
    view.redraw = true;
  }
  int length = 0;
  for (int i = 1; i <= context.FieldCount; ++i) length += context.FieldTable[i].width;
  context.RecordLength = length;
  WriteCounters(session);
  if (view.redraw) DrawGrid(session);
}

void HandleKeyAndBound(Session& session, int key) {
  View& view = session.view;
  for (;;) {
    HandleKey(session, key);
    AfterKey(session);
    view.previous = view.current;
    const int row = ScreenRow(view);
    if (row > GridBottom) {
      // One scroll step per pass, as if Down were pressed on row 20.
      view.redraw = true;
      key = DownKey;
    } else if (row < GridTop) {
      // The new top row is drawn in the next pass: NoKey moves nothing but takes AfterKey through
      // its redraw.
      view.page_first = view.current;
      view.redraw = true;
      key = NoKey;
    } else {
      return;
    }
  }
}

}  // namespace editor
