#include "loadtab/startup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "definition/reader.h"
#include "encoding/code_page.h"
#include "fields/command_line.h"
#include "fields/text.h"
#include "platform/console/console.h"
#include "platform/files/files.h"
#include "platform/staging/staging.h"
#include "platform/tablelib/memo.h"
#include "platform/tablelib/names.h"
#include "platform/tablelib/tablelib.h"

namespace loadtab {

namespace {

constexpr std::string_view TitleText = "  KVX Tool Kit  (ASCII to DBF)";
constexpr std::string_view DescriptionText =
    "Create dBase files from comma-delimited ASCII files.  Specify fields to save.";
// A faulty line longer than one screen is shown cut.
constexpr std::size_t ShownLineLimit = console::Rows * console::Columns;

std::string TitleLine() {
  std::string right = "LOADTAB " KVX_VERSION "  ";
  std::string line = fields::FixedText(TitleText, console::Columns - right.size());
  return line + right;
}

// A line of the file as stderr shows it: no byte of it may reach a terminal
// as a control character.
std::string Printable(std::string_view line) {
  std::string shown(line);
  for (char& c : shown) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127 || (byte >= 128 && byte < 160)) c = '?';
  }
  return shown;
}

// The length of a file redirected to standard input; 0 for a pipe or a
// terminal, whose length is not known before it is read.
std::int64_t StandardInputLength() {
  struct stat info {};
  if (::fstat(STDIN_FILENO, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return info.st_size - std::max<off_t>(0, ::lseek(STDIN_FILENO, 0, SEEK_CUR));
}

std::string ReasonText(int error) {
  std::string reason = std::strerror(error);
  return reason + ".";
}

// What a batch run says of a definition file with more fields than the
// limit (skipped columns are not fields): the limit that reads it all, or
// why none does.
std::string LimitAdvice(const std::string& name, const definition::DefinitionResult& result,
                        int limit) {
  const int needed = result.field_lines;
  std::string text = name + " has ";
  if (needed > definition::CountedLines)
    text += "more than " + std::to_string(definition::CountedLines) + " fields";
  else
    text += std::to_string(needed) + " fields";
  text += "; the limit is " + std::to_string(limit);
  if (needed > tablelib::MaxCreatedFields)
    return text + ", and LOADTAB creates at most " + std::to_string(tablelib::MaxCreatedFields) +
           ": give the columns to leave out the width -1.";
  return text + ": run again with --max-fields " + std::to_string(needed) + ".";
}

// The files the import reads, and how the checks name them.
std::vector<std::string> Inputs(const Program& program) {
  return {program.DefinitionPath,
          program.SourcePath == StandardInputName ? std::string() : program.SourcePath};
}
std::vector<std::string> InputsShown(const Program& program) {
  return {"the definition file " + program.DefinitionFileName,
          "the ASCII file " + program.context.SourceFileName};
}

}  // namespace

void SetUp(Program& program, editor::Host& host) {
  fields::Context& context = program.context;
  context.ClearTables();
  context.MessageLine = std::string(fields::MessageWidth, ' ');
  context.TypeList = "CNLMD";
  context.TitleLine = TitleLine();
  context.DescriptionLine = std::string(DescriptionText);
  if (program.batch) return;
  console::Clear();
  host.ShowTitle();
  console::PrintLine();
  console::PrintLine();
}

void ReadNames(Program& program, const fields::CommandLine& line) {
  fields::Context& context = program.context;
  program.DefinitionPath = line.Name(0);
  program.SourcePath = line.Name(1);
  program.TargetPath = line.Name(2);
  program.DefinitionFileName = fields::UpperCase(program.DefinitionPath);
  context.SourceFileName = fields::UpperCase(program.SourcePath);
  context.TargetFileName = fields::UpperCase(program.TargetPath);
}

bool CheckFiles(Program& program, editor::Host& host) {
  fields::Context& context = program.context;
  if (program.DefinitionFileName.empty() || context.SourceFileName.empty() ||
      context.TargetFileName.empty()) {
    console::PrintLine(
        "Error:   You must enter 3 file names:  Definition File, Data File, dBase file.");
    console::PrintLine(SyntaxLine);
    return false;
  }
  // Standard input is there; how long it is shows only for a file behind it.
  const bool standard_input = program.SourcePath == StandardInputName;
  if (files::FileExists(program.DefinitionPath) == 0 ||
      (!standard_input && files::FileExists(program.SourcePath) == 0)) {
    console::PrintLine("I can't find either " + program.DefinitionFileName + " or " +
                       context.SourceFileName + " or both.");
    return false;
  }
  std::int64_t needed =
      2 * (standard_input ? StandardInputLength() : files::FileLength(program.SourcePath));
  if (needed > files::DiskFree(program.TargetPath)) {
    console::PrintLine("Sorry, there's not enough disk space.");
    console::PrintLine("We need a minimum of " + fields::PrintedNumber(needed) + " bytes.");
    return false;
  }
  // The question is about the file the table will replace: the library adds
  // the extension to a name typed without one.
  std::string table = tablelib::TableFileName(program.TargetPath);
  std::string shown = fields::UpperCase(table);
  program.replacing = false;
  for (;;) {
    if (files::FileExists(table) == 0) break;
    if (program.batch) {
      if (program.overwrite) {
        program.replacing = true;
        break;
      }
      console::PrintLine(shown + " exists.  Use --overwrite to replace it.");
      return false;
    }
    console::PrintLine();
    console::PrintLine(shown + " exists.  Overwrite it or Quit?");
    console::PrintLine();
    console::Print("Press:  (O)verwrite  or  (Q)uit  --> ");
    std::string key = host.WaitKey();
    if (key == "O") {
      program.replacing = true;
      break;
    }
    if (key == "Q") return false;
    BeepOnScreen(program);
  }
  // The table is written by renaming a new file over it: only a plain file
  // that is none of the inputs may stand there.
  const std::string refusal = staging::TargetRefusal(staging::CheckTarget(table, Inputs(program)),
                                                     shown, "", InputsShown(program), true, "");
  if (refusal.empty()) return true;
  if (!program.batch) console::PrintLine();
  console::PrintLine(refusal);
  return false;
}

std::string CheckCompanions(const Program& program) {
  const fields::Context& context = program.context;
  const std::string table = staging::ResolvedPath(tablelib::TableFileName(program.TargetPath));
  const std::string table_shown = fields::UpperCase(tablelib::TableFileName(program.TargetPath));
  const bool memo = HasMemoFields(context);
  const struct {
    bool written;
    std::string path;
    const char* what;
  } companions[] = {
      {memo, tablelib::MemoFileName(table, tablelib::MemoExtension(context.TableKind)),
       "the memo file of "},
      {!program.options.encoding.empty(), encoding::CpgFileName(table), "the code page file of "},
  };
  const std::string advice = program.batch ? "Use --overwrite to replace it."
                                           : "Remove it or give the table another name.";
  for (const auto& companion : companions) {
    if (!companion.written) continue;
    const std::string refusal = staging::TargetRefusal(
        staging::CheckTarget(companion.path, Inputs(program)), fields::UpperCase(companion.path),
        companion.what + table_shown, InputsShown(program),
        program.replacing || (program.batch && program.overwrite), advice);
    if (!refusal.empty()) return refusal;
  }
  return "";
}

void Quit(const Program& program) {
  if (program.batch) return;
  console::PrintLine();
  console::PrintLine();
  console::PrintLine("Ending....");
  BeepOnScreen(program);
}

bool LoadDefinitionFile(Program& program, editor::Host& host) {
  fields::Context& context = program.context;
  // A batch run builds the table as the file says: its skipped columns
  // are not bounded by the field limit.
  definition::DefinitionResult result = definition::ReadDefinitionFile(
      program.DefinitionPath, context,
      program.batch ? definition::FieldLimit::Fields : definition::FieldLimit::Lines);
  const std::string& name = program.DefinitionFileName;
  switch (result.outcome) {
    case definition::DefinitionOutcome::Read:
      return true;
    case definition::DefinitionOutcome::LimitReached: {
      std::string limit = fields::NumberText(context.MaxFields);
      console::PrintLine("Your file has more fields than this version can handle:  " + limit);
      if (program.batch) {
        // Going on without the other columns would build a table that
        // lacks them: a batch run fails and says how to read them all.
        console::PrintLine(LimitAdvice(name, result, context.MaxFields));
        return false;
      }
      console::Print("Stopping at:  " + limit + "   Press a key . . .");
      host.WaitKey();
      return true;
    }
    case definition::DefinitionOutcome::Unreadable:
      console::PrintLine("I can't read " + name + ".  " + ReasonText(result.error));
      Quit(program);
      return false;
    case definition::DefinitionOutcome::Fault:
      break;
  }
  context.SetMessage(result.fault);
  std::string_view line = std::string_view(result.line).substr(0, ShownLineLimit);
  if (program.batch) {
    console::PrintLine("Error in " + name + " at line" + fields::NumberText(result.line_number) +
                       ":");
    console::PrintLine(Printable(line));
    // The fault as the screen shows it: cut at the message row's width.
    console::PrintLine(Printable(fields::TrimBlanks(context.MessageLine)));
    return false;
  }
  console::Clear();
  console::PrintLine();
  console::PrintLine("Error in " + name + " at line " + fields::PrintedNumber(result.line_number) +
                     ".  Press a key to end.");
  console::PrintLine();
  console::PrintLine();
  console::PrintLine(line);
  console::PrintLine();
  console::PrintLine(context.MessageLine);
  BeepOnScreen(program);
  host.WaitKey();
  return false;
}

void PrepareTables(fields::Context& context) {
  auto copy = [](const fields::FieldDescriptor& from, fields::FieldDescriptor& to) {
    std::memcpy(to.name, from.name, sizeof to.name);
    to.type = from.type;
    to.width = from.width;
    to.decimals = from.decimals;
    fields::SetNullable(to, fields::IsNullable(from));
  };
  const int loaded = context.FieldCount;
  // A batch run reads any number of skipped columns.
  if (context.ColumnTable.size() < static_cast<std::size_t>(loaded) + 1)
    context.ColumnTable.resize(static_cast<std::size_t>(loaded) + 1);
  for (int i = 1; i <= loaded; ++i) {
    copy(context.FieldTable[i], context.ColumnTable[i]);
    std::memset(context.ColumnTable[i].reserved, ' ', sizeof context.ColumnTable[i].reserved);
    fields::SetNullable(context.ColumnTable[i], fields::IsNullable(context.FieldTable[i]));
  }
  std::fill(context.FieldTable.begin(), context.FieldTable.end(), fields::FieldDescriptor{});
  context.ColumnCount = loaded;
  context.FieldCount = 0;
  for (int i = 1; i <= loaded; ++i) {
    if (context.ColumnTable[i].width == 0) continue;
    copy(context.ColumnTable[i], context.FieldTable[++context.FieldCount]);
  }
  // The entries read beyond the limit were skipped columns: the editor's
  // table is back to its size.
  context.FieldTable.resize(
      static_cast<std::size_t>(std::max(context.FieldCount, context.MaxFields)) + 3);
}

}  // namespace loadtab
