#include "loadtab/startup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ascii/item_reader.h"
#include "definition/columns.h"
#include "definition/format.h"
#include "definition/reader.h"
#include "encoding/code_page.h"
#include "encoding/converter.h"
#include "fields/command_line.h"
#include "fields/text.h"
#include "platform/console/console.h"
#include "platform/files/files.h"
#include "platform/staging/staging.h"
#include "platform/tablelib/field_rules.h"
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

// Lines 1-4 are instructions and never fields: a file that begins with
// field lines loses them without a word otherwise.
std::string HeaderFieldLinesWarning(const std::string& name,
                                    const definition::DefinitionResult& result) {
  const std::vector<int>& lines = result.field_lines_in_header;
  std::string numbers;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) numbers += i + 1 == lines.size() ? " and " : ", ";
    numbers += std::to_string(lines[i]);
  }
  return "Warning: " + name + (lines.size() == 1 ? ": line " : ": lines ") + numbers +
         (lines.size() == 1 ? " reads" : " read") +
         " as a field line, but lines 1-4 of a definition file are instructions and are "
         "not read. Give the file its four instruction lines (loadtab --make-definition "
         "writes them) so that its fields begin on line 5.";
}

// With --header, the texts of the ASCII file's first line, for --columns to
// name the columns by; none from standard input, which the import reads once.
std::vector<std::string> HeaderTexts(const Program& program) {
  std::vector<std::string> texts;
  if (!program.options.header || program.SourcePath == StandardInputName) return texts;
  constexpr std::size_t Kept = 256;  // longer texts name no column anyone types
  ascii::ItemReader reader;
  reader.SetDelimiter(program.options.delimiter);
  if (reader.Open(program.SourcePath) != 0) return texts;
  char item[Kept];
  while (!reader.AtEnd()) {
    std::string text = fields::TrimBlanks(std::string_view(item, reader.Read(item, sizeof item)));
    if (texts.empty() && text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    texts.push_back(std::move(text));
    if (reader.LineEnded()) break;
  }
  return texts;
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
  const std::size_t first = program.append && line.names.size() == 2 ? 1 : 0;
  program.DefinitionPath = first == 0 ? line.Name(0) : "";
  program.SourcePath = line.Name(1 - first);
  program.TargetPath = line.Name(2 - first);
  program.DefinitionFileName = fields::ShownName(program.DefinitionPath, program.batch);
  context.SourceFileName = fields::ShownName(program.SourcePath, program.batch);
  context.TargetFileName = fields::ShownName(program.TargetPath, program.batch);
}

bool CheckFiles(Program& program, editor::Host& host) {
  fields::Context& context = program.context;
  // An append takes the table's fields when no definition file is named.
  const bool from_table = program.append && program.DefinitionPath.empty();
  if ((program.DefinitionFileName.empty() && !from_table) || context.SourceFileName.empty() ||
      context.TargetFileName.empty()) {
    console::PrintLine(
        "Error:   You must enter 3 file names:  Definition File, Data File, dBase file.");
    console::PrintLine(SyntaxLine);
    return false;
  }
  // A name the system cannot open would read as a missing file or a full
  // disk below.
  const std::pair<const std::string&, const char*> names[] = {
      {program.DefinitionPath, "definition file"},
      {program.SourcePath, "ASCII file"},
      {program.TargetPath, "dBase file"}};
  for (const auto& [path, what] : names) {
    if (const std::string fault = files::PathLimitFault(path); !fault.empty()) {
      console::PrintLine("The name of the " + std::string(what) + " " + fault +
                         ".  Give a shorter name.");
      return false;
    }
  }
  // Standard input is there; how long it is shows only for a file behind it.
  const bool standard_input = program.SourcePath == StandardInputName;
  if ((!from_table && files::FileExists(program.DefinitionPath) == 0) ||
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
  std::string shown = fields::ShownName(table, program.batch);
  program.replacing = false;
  program.appending = false;
  if (program.append && files::FileExists(table) == 0) {
    console::PrintLine(shown + " does not exist: --append adds records to an existing table.");
    return false;
  }
  for (;;) {
    if (files::FileExists(table) == 0) break;
    if (program.batch || from_table) {
      if (program.append) {
        program.appending = true;
        break;
      }
      if (program.overwrite) {
        program.replacing = true;
        break;
      }
      console::PrintLine(shown + " exists.  Use --overwrite to replace it.");
      return false;
    }
    console::PrintLine();
    // --append adds the third answer; without it the question is as it was.
    if (program.append) {
      console::PrintLine(shown + " exists.  Append to it, Overwrite it or Quit?");
      console::PrintLine();
      console::Print("Press:  (A)ppend,  (O)verwrite  or  (Q)uit  --> ");
    } else {
      console::PrintLine(shown + " exists.  Overwrite it or Quit?");
      console::PrintLine();
      console::Print("Press:  (O)verwrite  or  (Q)uit  --> ");
    }
    std::string key = host.WaitKey();
    if (key == "A" && program.append) {
      program.appending = true;
      break;
    }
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
  // An append writes the table's own memo file in place, and no .cpg file.
  if (program.appending) return "";
  const std::string table = staging::ResolvedPath(tablelib::TableFileName(program.TargetPath));
  const std::string table_shown =
      fields::ShownName(tablelib::TableFileName(program.TargetPath), program.batch);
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
        staging::CheckTarget(companion.path, Inputs(program)),
        fields::ShownName(companion.path, program.batch), companion.what + table_shown,
        InputsShown(program), program.replacing || (program.batch && program.overwrite), advice);
    if (!refusal.empty()) return refusal;
  }
  return "";
}

namespace {

// A field as the mismatch lines show it: "NAME C 20", "PRICE N 10.2",
// "CITY C NULL 20".
std::string FieldText(std::string_view name, char type, bool nullable, int width, int decimals) {
  std::string text(name);
  text.append(1, ' ')
      .append(1, type)
      .append(nullable ? " NULL " : " ")
      .append(std::to_string(width));
  if ((type == 'N' || type == 'F' || type == 'B') && decimals > 0)
    text.append(1, '.').append(std::to_string(decimals));
  return text;
}

struct TableField {
  std::string name;
  char type = 'C';
  int width = 0;
  int decimals = 0;
  bool nullable = false;
};

// The definition's entry as the library would create it in a table of
// kind: the name normalised, the type upper-cased, a memo field of the
// kind's width, decimals only where the type has them.
TableField EntryField(int kind, const fields::FieldDescriptor& entry) {
  const tablelib::FieldCheck check =
      tablelib::CheckNewField(kind, fields::NameOf(entry), std::string_view(&entry.type, 1),
                              entry.width, entry.decimals, fields::IsNullable(entry));
  TableField field;
  field.name = tablelib::NormalisedFieldName(fields::NameOf(entry));
  field.type = static_cast<char>(std::toupper(static_cast<unsigned char>(entry.type)));
  field.width = check.error == 0 ? check.width : entry.width;
  field.decimals = check.error == 0 ? check.decimals : (field.type == 'N' ? entry.decimals : 0);
  field.nullable = fields::IsNullable(entry);
  return field;
}

// The entry wanted against the table's field has, whose name is held as
// the library reads names (another writer may keep "name" in lower case).
bool SameField(const TableField& wanted, const TableField& has) {
  return wanted.name == tablelib::NormalisedFieldName(has.name) && wanted.type == has.type &&
         wanted.width == has.width && wanted.decimals == has.decimals &&
         wanted.nullable == has.nullable;
}

// What the table opened as handle refuses an append for, in one line, or "".
std::string AppendRefusal(const Program& program, int handle, int kind, const std::string& shown) {
  int error = 0;
  int version = 0;
  tablelib::DbVersion(handle, error, version);
  if (!tablelib::AppendsTo(kind) || !tablelib::IsWrittenVersion(version)) {
    char found[16];
    std::snprintf(found, sizeof found, "0x%02X", static_cast<unsigned>(version));
    return shown + " is a table of version " + found +
           ": LOADTAB appends only to the dBASE III, dBASE IV, FoxPro 2 and Visual FoxPro tables "
           "it writes itself.";
  }
  // The kind the definition file or --kind names would be dropped unsaid.
  const std::string own(definition::NameOfKind(kind));
  if (program.context.TableKind != kind)
    return shown + " is a table of --kind " + own + ", not one of --kind " +
           std::string(definition::NameOfKind(program.context.TableKind)) +
           ": an append keeps the table's kind, so name none (or " + own + ").";
  int memo_state = 0;
  std::string memo_path;
  tablelib::DbMemoInfo(handle, error, memo_state, memo_path);
  if (memo_state == tablelib::MemoMissing)
    return shown + " has memo fields, but its memo file " +
           fields::ShownName(memo_path, program.batch) + " is missing: the memos cannot be added.";
  if (program.options.encoding.empty()) return "";
  int mark = 0;
  tablelib::DbLanguageDriver(handle, error, mark);
  std::string why;
  const auto converter =
      encoding::Converter::Open(program.options.encoding, encoding::Direction::ToTable, why);
  const int wanted = converter ? encoding::LanguageDriverOf(converter->Name()) : 0;
  if (mark == 0 || mark == wanted) return "";
  char marks[64];
  std::snprintf(marks, sizeof marks, " (language driver 0x%02X, --encoding 0x%02X)", mark, wanted);
  return shown + " holds text of another code page than --encoding " + program.options.encoding +
         marks + ": give --encoding the table's code page.";
}

}  // namespace

std::vector<std::string> CheckAppend(Program& program, bool from_table, bool edited) {
  fields::Context& context = program.context;
  const std::string shown =
      fields::ShownName(tablelib::TableFileName(program.TargetPath), program.batch);
  int handle = 0;
  int error = 0;
  int kind = tablelib::TableKindDbase3;
  tablelib::DbOpen(handle, error, program.TargetPath, kind, tablelib::OpenExisting);
  if (error != 0) {
    const std::string meaning(tablelib::ErrorMeaning(error));
    return {"I can't open " + shown + " to append to it: error " + std::to_string(error) + " (" +
            (meaning.empty() ? std::string(std::strerror(error)) : meaning) + ")."};
  }
  // Without --kind the table's fields bring its kind, as a definition file would.
  if (from_table && !context.TableKindGiven && tablelib::AppendsTo(kind)) {
    context.TableKind = kind;
    context.TypeList = std::string(tablelib::CreatedTypes(kind));
  }
  std::vector<std::string> lines;
  if (std::string refusal = AppendRefusal(program, handle, kind, shown); !refusal.empty())
    lines.push_back(std::move(refusal));
  std::vector<TableField> table;
  int memo_flag = 0;
  std::int64_t records = 0;
  int count = 0;
  int record_length = 0;
  std::string date;
  tablelib::DbInfo(handle, error, kind, memo_flag, records, count, record_length, date);
  for (int i = 1; i <= count && error == 0; ++i) {
    TableField field;
    int number = i;
    std::string type;
    tablelib::DbFieldInfo(handle, error, number, field.name, type, field.width, field.decimals);
    field.type = type.empty() ? 'C' : type[0];
    int null_byte = -1, null_mask = 0, length_byte = 0, length_mask = 0;
    if (error == 0)
      tablelib::DbFieldNullBits(handle, error, number, null_byte, null_mask, length_byte,
                                length_mask);
    field.nullable = null_byte >= 0;
    table.push_back(std::move(field));
  }
  tablelib::DbClose(handle, error, tablelib::CloseWrite);
  // The columns are put into the fields by name: each name must be one.
  for (std::size_t i = 0; i < table.size() && lines.empty(); ++i) {
    const std::string name = tablelib::NormalisedFieldName(table[i].name);
    for (std::size_t j = 0; j < i && lines.empty(); ++j)
      if (tablelib::NormalisedFieldName(table[j].name) == name)
        lines.push_back(shown + " has two fields named " + name + " (" + std::to_string(j + 1) +
                        " and " + std::to_string(i + 1) +
                        "): LOADTAB appends only to tables whose fields have names of their own.");
  }
  // The editor shows no more than the field limit; a batch run takes them all.
  if (lines.empty() && from_table && !program.batch && count > context.MaxFields)
    lines.push_back(shown + " has " + std::to_string(count) + " fields; the limit is " +
                    std::to_string(context.MaxFields) + ": run again with --max-fields " +
                    std::to_string(count) + ".");
  if (!lines.empty()) return lines;
  if (from_table) {
    // The table's fields are the definition: one column for each.
    const int limit = std::max(count, context.MaxFields);
    context.FieldTable.assign(static_cast<std::size_t>(limit) + 3, fields::FieldDescriptor{});
    context.FieldCount = count;
    for (int i = 1; i <= count; ++i) {
      const TableField& field = table[static_cast<std::size_t>(i) - 1];
      fields::FieldDescriptor& entry = context.FieldTable[static_cast<std::size_t>(i)];
      fields::SetName(entry, field.name);
      entry.type = field.type;
      entry.width = static_cast<std::uint8_t>(field.width);
      entry.decimals = static_cast<std::uint8_t>(field.decimals);
      fields::SetNullable(entry, field.nullable);
    }
    PrepareTables(context);
    return {};
  }
  // In the editor the fields are the user's, no longer the definition file's.
  const std::string ours = edited ? "the field list" : program.DefinitionFileName;
  const int given = context.FieldCount;
  for (int i = 1; i <= std::max(given, count); ++i) {
    const std::string at = "  field " + std::to_string(i) + ": ";
    const bool in_definition = i <= given;
    const bool in_table = i <= count;
    const TableField wanted =
        in_definition ? EntryField(kind, context.FieldTable[static_cast<std::size_t>(i)])
                      : TableField{};
    const TableField* has = in_table ? &table[static_cast<std::size_t>(i) - 1] : nullptr;
    if (in_definition && in_table && SameField(wanted, *has)) continue;
    lines.push_back(
        at + ours + " has " +
        (in_definition
             ? FieldText(wanted.name, wanted.type, wanted.nullable, wanted.width, wanted.decimals)
             : std::string("no field")) +
        ", " + shown + " has " +
        (in_table ? FieldText(has->name, has->type, has->nullable, has->width, has->decimals)
                  : std::string("no field")));
  }
  if (lines.empty()) return lines;
  lines.insert(lines.begin(), "The fields of " + ours + " are not those of " + shown + ":");
  lines.push_back("Give the table's fields in the definition file, in order" +
                  std::string(program.batch ? ", or leave it out." : "."));
  return lines;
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
  if (!result.field_lines_in_header.empty() &&
      result.outcome != definition::DefinitionOutcome::Unreadable) {
    console::PrintLine(HeaderFieldLinesWarning(program.DefinitionFileName, result));
    if (!program.batch) {
      console::Print("Press a key . . .");
      host.WaitKey();
      console::PrintLine();
    }
  }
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

bool PickColumns(Program& program) {
  if (program.columns.empty()) return true;
  fields::Context& context = program.context;
  std::vector<std::string> names;
  for (int i = 1; i <= context.FieldCount; ++i)
    names.push_back(fields::NameOf(context.FieldTable[i]));
  const definition::ColumnPick pick =
      definition::PickColumns(program.columns, names, HeaderTexts(program));
  if (!pick.error.empty()) {
    console::PrintLine(pick.error);
    if (!program.batch) Quit(program);
    return false;
  }
  for (int i = 1; i <= context.FieldCount; ++i)
    if (!pick.stored[static_cast<std::size_t>(i - 1)]) context.FieldTable[i].width = 0;
  return true;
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
