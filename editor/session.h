// The steps of the field editor's edit cycle over one call's view state.
// EditFields is StartSession, DrawForm, HandleKeyAndBound with NoKey, then Step
// until it returns false; tests and the fuzz target drive the same steps and read the
// view between them, where every after-key step has run.
#pragma once

#include <string>
#include <string_view>

#include "editor/editor.h"
#include "editor/host.h"
#include "fields/field_table.h"

namespace editor {

// Keys as EditLine reports them with empty exit keys: control characters as
// their negated code, extended keys as their negated scan code.
constexpr int NoKey = 0;  // also a key cancelled by an alert
constexpr int EnterKey = 13;
constexpr int EscKey = 27;
constexpr int TabKey = -9;
constexpr int ShiftTabKey = -15;
constexpr int UpKey = -72;
constexpr int DownKey = -80;
constexpr int PgUpKey = -73;
constexpr int PgDnKey = -81;
constexpr int CtrlPgUpKey = -132;
constexpr int CtrlPgDnKey = -118;
constexpr int F2Key = -60;
constexpr int CtrlAKey = -1;
constexpr int CtrlDKey = -4;

constexpr int NameColumn = 1;
constexpr int TypeColumn = 2;
constexpr int WidthColumn = 3;
constexpr int DecimalsColumn = 4;

// The grid: rows 7-19, one entry a row.
constexpr int GridTop = 7;
constexpr int GridBottom = 19;
constexpr int PageSize = GridBottom - GridTop + 1;

constexpr int FormColour = 0x70;
constexpr int EditColour = 0x0F;

struct View {
  int current = 1;  // the entry being edited
  int column = NameColumn;
  int page_first = 1;  // the entry on grid row 7
  int previous = 1;    // current before the last key
  bool redraw = true;
  int hint_column = 0;  // column whose hint was shown last; 0 none
};

struct Session {
  Host& host;
  fields::Context& context;
  Options options;
  View view;
  int column_count = 3;  // of the entry the last key was handled on
  std::string edited;    // the cell just edited, trimmed
};

struct CellEdit {
  std::string text;  // trimmed
  int exit_code = NoKey;
};

// A session on host.context. Bounds first_row to 1..MaxFields and FieldCount
// to first_row..MaxFields (the context's limit); entries it adds are blank
// (a table handed over with FieldCount 0 is one empty entry).
Session StartSession(Host& host, const Options& options);

// The stored form, the title, the description line and LOADTAB's covers.
void DrawForm(Session& session);

// One pass of the cycle: edits the current cell, checks it and settles the
// key that ended the edit (none when the check failed). False when the edit
// ended with Esc; nothing is stored then.
bool Step(Session& session);

// Key handling, the after-key steps and paging, up to the cell to edit.
void HandleKeyAndBound(Session& session, int key);
// The key's own effect on the view and the table (F2 runs the save command).
void HandleKey(Session& session, int key);
// Bounds the view and the table, recomputes RecordLength, writes the
// counters and, when flagged, the grid.
void AfterKey(Session& session);

// Offers the current cell to EditLine, with its hint.
CellEdit EditCell(Session& session);
// Checks the edited cell and stores it; the key to handle next, NoKey when
// the check failed (message shown, beep).
int StoreCell(Session& session, const CellEdit& edit);

// F2: the questions, RunConversion, on request WriteDefinitionFile, then a
// blank message row.
void SaveCommand(Session& session);

void DrawGrid(Session& session);
void WriteCounters(Session& session);

// Puts text on the message row.
void ShowText(Session& session, std::string_view text);
// ShowText and Beep; the caller cancels the key.
void Alert(Session& session, std::string_view text);

// Blank name and type, width and decimals 0.
fields::FieldDescriptor BlankEntry();

// 4 for an "N" entry (with Decimals), else 3.
int ColumnCountOf(const fields::FieldDescriptor& entry);
// The screen row of the current entry (outside 7-19 until paging has run).
int ScreenRow(const View& view);

}  // namespace editor
