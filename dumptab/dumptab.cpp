#include "dumptab/dumptab.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "definition/writer.h"
#include "dumptab/editor_options.h"
#include "dumptab/host.h"
#include "dumptab/structure.h"
#include "editor/editor.h"
#include "encoding/code_page.h"
#include "encoding/converter.h"
#include "fields/command_line.h"
#include "fields/text.h"
#include "many/many.h"
#include "platform/console/console.h"
#include "platform/files/files.h"
#include "platform/staging/staging.h"
#include "platform/tablelib/errors.h"
#include "platform/tablelib/memo.h"
#include "platform/tablelib/names.h"
#include "platform/tablelib/tablelib.h"
#include "screen/out_of_memory.h"
#include "screen/progress_line.h"
#include "screen/utilities.h"

namespace dumptab {

namespace {

constexpr std::string_view Title = "  KVX Tool Kit  (DBF to ASCII)";
constexpr std::string_view Description =
    "Create comma-delimited ASCII files from dBase files.  Specify fields to save.";
constexpr std::string_view ProceedPrompt = "Proceed anyway?   Press (Y)es or (N)o --> ";

constexpr std::string_view Usage =
    "Usage: dumptab [--max-fields N] [--header] [--delimiter C] [--typed]\n"
    "               [--encoding NAME] [--sync] [--recover] [--skip-deleted]\n"
    "               [--bom] TABLE ASCII [STRUCTURE]\n"
    "       dumptab --batch [--overwrite] [--deleted-flag] [--definition]\n"
    "               [--strict] [--max-fields N] [--header] [--delimiter C]\n"
    "               [--typed] [--encoding NAME] [--sync] [--recover]\n"
    "               [--skip-deleted] [--bom] TABLE ASCII [STRUCTURE]\n"
    "       dumptab --batch --output-dir DIR [--jobs N] [--overwrite]\n"
    "               [--deleted-flag] [--definition] [OPTIONS] TABLE...\n"
    "       dumptab -h | --help | --version\n"
    "\n"
    "Writes every record of the dBASE table TABLE (dBASE II to 7, FoxBASE,\n"
    "FoxPro, Visual FoxPro) to the comma-delimited ASCII file ASCII, one quoted\n"
    "line per record. Without --batch the fields are shown first in a field\n"
    "editor on an 80 x 25 terminal screen: F2 exports (and asks about the\n"
    "deletion-flag column and a definition file), Esc ends the program.\n"
    "STRUCTURE, when given, must exist; it is not read. Each word of the command\n"
    "line is one file name, blanks and all: quote a name that holds blanks, as in\n"
    "\"Q3 report.csv\". The ASCII file and the definition file are written under\n"
    "temporary names beside them and replace the old files only when the export\n"
    "ends with every record (or Esc); after an error or a signal the old files\n"
    "are as they were.\n"
    "\n"
    "Options:\n"
    "  --batch          no screen and no questions: export the fields as the\n"
    "                   table has them; messages go to stderr; exit status 0 on\n"
    "                   success, 1 on any failure (a table with more fields than\n"
    "                   the limit). ASCII - writes to standard output (no\n"
    "                   --definition then)\n"
    "  --overwrite      with --batch: replace an existing ASCII file\n"
    "  --deleted-flag   with --batch: write the deletion-flag column first\n"
    "  --definition     with --batch: write the definition file for LOADTAB too\n"
    "  --strict         with --batch: any warning (values --typed writes empty,\n"
    "                   a memo file not found, characters not converted) fails\n"
    "                   the export\n"
    "  --progress       with --batch: show the progress line on stderr also when\n"
    "                   it is not a terminal (a log file)\n"
    "  --quiet          with --batch: only errors and warnings with their counts:\n"
    "                   no progress line, also on a terminal, and no summary\n"
    "                   line\n"
    "  --output-dir DIR with --batch: export each TABLE to an ASCII file in DIR\n"
    "                   named after it (sales.dbf -> DIR/sales.txt; with\n"
    "                   --definition DIR/sales.def too), several side by side;\n"
    "                   each table's status in one summary; exit status 0 only\n"
    "                   when every export succeeded\n"
    "  --jobs N         with --output-dir: export at most N tables at a time (1\n"
    "                   to 256; without it, as many as the machine has\n"
    "                   processors)\n"
    "  --max-fields N   the field limit: N entries, the deletion flag and N - 1\n"
    "                   fields of the table (25 without the option; 1 to 1024)\n"
    "  --header         write a first line of the field names\n"
    "  --delimiter C    separate the columns by C (one character, or tab)\n"
    "  --typed          numbers without padding, dates YYYY-MM-DD, logicals T or\n"
    "                   F, blank and NULL values empty; a value that is none of\n"
    "                   its type (\"*****\", 20240230) empty too, and counted\n"
    "  --encoding NAME  convert the table's text from code page NAME (cp437,\n"
    "                   cp850, cp1252, iso-8859-1, ...) to UTF-8; auto takes it\n"
    "                   from the .cpg file beside the table or header byte 29\n"
    "  --sync           flush the new files to the disk before they replace the\n"
    "                   old ones, so that they survive a power loss\n"
    "  --recover        export every whole record the file holds, also those\n"
    "                   its header does not count\n"
    "  --skip-deleted   leave out the records flagged deleted, and say how many\n"
    "  --bom            begin the ASCII file with a UTF-8 byte-order mark, for\n"
    "                   spreadsheets that read UTF-8 only after one (with\n"
    "                   --encoding, or a table whose text is UTF-8)\n"
    "  --help, -h       print this text and exit\n"
    "  --version        print the version and exit\n"
    "  --               end the options\n";

// How the start-up ended.
enum class Outcome {
  Edit,   // the field table is ready for the editor (or the batch export)
  Ended,  // a check failed or the user declined
};

std::string TitleText() {
  const std::string version = "Version " KVX_VERSION "  ";
  std::string title(Title);
  title.append(console::Columns - title.size() - version.size(), ' ');
  return title + version;
}

void PrepareContext(fields::Context& context) {
  context.MessageLine.assign(fields::MessageWidth, ' ');
  context.TypeList = "CNLMD";
  context.TitleLine = TitleText();
  context.DescriptionLine = std::string(Description);
}

// Empty console lines only lay out the screen; on stderr they are left out.
void EmptyLines(const DumptabHost& host, int count) {
  if (host.batch) return;
  for (int i = 0; i < count; ++i) console::PrintLine();
}

// "Ending....", then the beep of a failed start-up.
Outcome EndStartUp(const DumptabHost& host) {
  console::PrintLine("Ending....");
  if (!host.batch) screen::Beep();
  return Outcome::Ended;
}

// The interactive "Proceed anyway?" question: true for "Y".
bool ProceedAnyway(DumptabHost& host) {
  console::Print(ProceedPrompt);
  return host.WaitKey() == "Y";
}

// The files the export writes, checked once the questions about them are
// answered: the ASCII file, and with --definition its definition file, are
// none of the inputs (the table, its memo file, the structure file), and
// are plain files or absent; the ASCII file may be a pipe or a terminal,
// which are written as streams. Returns "" or why the export may not run.
std::string CheckOutputs(const fields::Context& context, const DumptabHost& host,
                         const fields::CommandLine& line, const std::string& structure_path,
                         const std::string& structure_name) {
  const std::string table = tablelib::TableFileName(host.table_path);
  std::vector<std::string> inputs = {table, structure_path};
  std::vector<std::string> shown = {"the dBase file " + context.SourceFileName,
                                    "the structure file " + structure_name};
  for (const char* extension : {"dbt", "DBT", "fpt", "FPT"}) {
    inputs.push_back(tablelib::MemoFileName(table, "") + extension);
    shown.push_back("the memo file of " + context.SourceFileName);
  }
  staging::Target ascii = staging::CheckTarget(host.ascii_path, inputs);
  struct stat info {};
  if (ascii.kind == staging::TargetKind::Special && ::stat(host.ascii_path.c_str(), &info) == 0 &&
      (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)))
    ascii.kind = staging::TargetKind::Absent;
  std::string refusal = staging::TargetRefusal(ascii, context.TargetFileName, "", shown, true, "");
  if (!refusal.empty() || !host.batch || !line.definition) return refusal;
  const std::string definition_path = definition::DefinitionFileName(host.ascii_path);
  return staging::TargetRefusal(staging::CheckTarget(definition_path, inputs),
                                fields::ShownName(definition_path, host.batch),
                                "the definition file of " + context.TargetFileName, shown,
                                line.overwrite, "Use --overwrite to replace it.");
}

// A name the system cannot open would read as a missing file or a full
// disk in the checks: said as such.
std::string PathLimitFaults(const DumptabHost& host, const std::string& structure_path) {
  const std::pair<const std::string&, const char*> names[] = {{host.table_path, "dBase file"},
                                                              {host.ascii_path, "ASCII file"},
                                                              {structure_path, "structure file"}};
  for (const auto& [path, what] : names)
    if (const std::string fault = files::PathLimitFault(path); !fault.empty())
      return "The name of the " + std::string(what) + " " + fault + ".  Give a shorter name.";
  return "";
}

Outcome CheckFiles(fields::Context& context, DumptabHost& host, const fields::CommandLine& line,
                   const std::string& structure_path, const std::string& structure_name) {
  bool quit = false;
  const bool to_stdout = host.batch && host.ascii_path == StandardOutputName;
  if (context.SourceFileName.empty() || context.TargetFileName.empty()) {
    console::PrintLine(
        "Error:   Enter two file names:  a dBase file and the ASCII file to create.");
    console::PrintLine("Syntax:  DUMPTAB   dBase.DBF   ASCII.Fil   <Enter>");
    quit = true;
  } else if (const std::string fault = PathLimitFaults(host, structure_path); !fault.empty()) {
    console::PrintLine(fault);
    quit = true;
  } else if (files::FileExists(host.table_path) == 0) {
    console::PrintLine("I can't find file: " + context.SourceFileName);
    quit = true;
  } else if (!structure_path.empty() && files::FileExists(structure_path) == 0) {
    console::PrintLine("I can't find the Structure File: " + structure_name);
    quit = true;
  } else if (to_stdout && line.definition) {
    console::PrintLine(
        "No definition file for - (standard output): name an ASCII file to use --definition.");
    quit = true;
  } else if (!to_stdout) {
    std::int64_t needed = files::FileLength(host.table_path);
    if (needed > files::DiskFree(host.ascii_path)) {
      console::PrintLine("Sorry, there's not enough disk space.");
      console::PrintLine("We need a minimum of " + fields::PrintedNumber(needed) + " bytes.");
      quit = true;
    }
  }

  while (!quit && !to_stdout && files::FileExists(host.ascii_path) != 0) {
    if (host.batch) {
      if (line.overwrite) break;
      console::PrintLine(context.TargetFileName + " exists.  Use --overwrite to replace it.");
      quit = true;
      break;
    }
    console::PrintLine();
    console::PrintLine(context.TargetFileName + " exists.  Overwrite it or Quit?");
    console::Print("  Press (O)verwrite  or  (Q)uit  --> ");
    std::string key = host.WaitKey();
    if (key == "O") break;
    if (key == "Q") {
      quit = true;
      break;
    }
    screen::Beep();
  }
  if (!quit && !to_stdout) {
    const std::string refusal = CheckOutputs(context, host, line, structure_path, structure_name);
    if (!refusal.empty()) {
      EmptyLines(host, 1);
      console::PrintLine(refusal);
      quit = true;
    }
  }

  EmptyLines(host, 2);
  return quit ? EndStartUp(host) : Outcome::Edit;
}

// What a batch run says of a table with more fields than the limit: the
// limit that takes them all (one entry more than the fields, for the
// deletion flag), or that none does.
std::string LimitAdvice(const fields::Context& context, int entries) {
  const int table_fields = entries - 1;
  std::string text = context.SourceFileName + " has " + std::to_string(table_fields) + " fields, " +
                     std::to_string(entries) + " entries with the deletion flag; the limit is " +
                     std::to_string(context.MaxFields);
  if (entries > fields::MaxFieldsLimit)
    return text + ", and DUMPTAB reads at most " + std::to_string(fields::MaxFieldsLimit - 1) +
           " fields (--max-fields " + std::to_string(fields::MaxFieldsLimit) + ").";
  return text + ": run again with --max-fields " + std::to_string(entries) + ".";
}

Outcome ReadStructure(fields::Context& context, DumptabHost& host) {
  int error = ReadTableStructure(context, host.table_path, &host.own_structure);
  if (error != 0) {
    EmptyLines(host, 1);
    console::PrintLine("Error #" + fields::PrintedNumber(error) +
                       "occurred reading the dBase header of " + context.SourceFileName);
    EmptyLines(host, 1);
    if (error == tablelib::NotDbaseFile) {
      console::PrintLine("Invalid dBase DBF file!  Can't continue.  Ending.");
      if (host.batch && !tablelib::DbLastReason().empty())
        console::PrintLine("(" + tablelib::DbLastReason() + ")");
      EmptyLines(host, 1);
      return Outcome::Ended;
    }
    if (host.batch) {
      const fields::Result cause = fields::LibraryError(error, tablelib::DbSystemError(error));
      if (!cause.detail.empty()) console::PrintLine("(" + cause.detail + ")");
      return EndStartUp(host);
    }
    EmptyLines(host, 1);
    if (!ProceedAnyway(host)) return Outcome::Ended;
  }

  if (context.FieldCount > context.MaxFields) {
    EmptyLines(host, 2);
    const int entries = context.FieldCount;
    context.FieldCount = context.MaxFields;
    console::PrintLine("Your file has more fields than this version can handle:  " +
                       fields::NumberText(context.MaxFields));
    // Going on would export the table without its other columns: a batch
    // run fails and says how to export them all.
    if (host.batch) {
      console::PrintLine(LimitAdvice(context, entries));
      return EndStartUp(host);
    }
    EmptyLines(host, 1);
    if (!ProceedAnyway(host)) return Outcome::Ended;
  }
  return Outcome::Edit;
}

Outcome StartUp(fields::Context& context, DumptabHost& host, const fields::CommandLine& line) {
  PrepareContext(context);
  if (!host.batch) {
    console::Clear();
    host.ShowTitle();
    EmptyLines(host, 2);
  }

  // Each word is one name, opened as typed; the screen shows it upper-cased,
  // batch messages as typed.
  host.table_path = line.Name(0);
  host.ascii_path = line.Name(1);
  context.SourceFileName = fields::ShownName(host.table_path, host.batch);
  context.TargetFileName = fields::ShownName(host.ascii_path, host.batch);
  // A fourth word and any after it take the third one's place, as they did
  // in the split of a typed command tail: the last word names the structure
  // file.
  const std::string structure_path = line.names.size() > 2 ? line.names.back() : "";
  host.structure_path = structure_path;

  if (CheckFiles(context, host, line, structure_path,
                 fields::ShownName(structure_path, host.batch)) == Outcome::Ended) {
    return Outcome::Ended;
  }
  return ReadStructure(context, host);
}

int RunBatch(fields::Context& context, DumptabHost& host, const fields::CommandLine& line) {
  context.IncludeDeletedFlag = line.deleted_flag;
  host.hold_commit = line.definition;
  host.RunConversion();
  if (host.failed) {
    console::PrintLine("The export of " + context.SourceFileName + " to " + context.TargetFileName +
                       " failed.");
    if (!host.untouched.empty()) console::PrintLine(host.untouched);
    return 1;
  }
  if (line.definition) {
    host.WriteDefinitionFile();
    host.CommitFiles();
  }
  if (!host.ascii_written) {
    console::PrintLine("The export of " + context.SourceFileName + " to " + context.TargetFileName +
                       " failed.");
    if (!host.untouched.empty()) console::PrintLine(host.untouched);
    return 1;
  }
  std::string summary = std::to_string(host.records_written);
  summary += host.records_written == 1 ? " record of " : " records of ";
  summary += context.SourceFileName + " written to ";
  summary += host.ascii_path == StandardOutputName ? std::string("standard output")
                                                   : context.TargetFileName;
  if (!host.converted_from.empty()) summary += ", text converted from " + host.converted_from;
  if (!host.definition_path.empty()) {
    summary += ", definition file " + fields::ShownName(host.definition_path, host.batch);
  }
  if (!line.quiet) console::PrintLine(summary + ".");
  if (!host.untouched.empty()) console::PrintLine(host.untouched);
  return host.failed ? 1 : 0;
}

// One run of the program on the files the command line names.
int RunOne(const fields::CommandLine& line) {
  if (console::Start(line.batch ? console::Mode::Batch : console::Mode::Interactive) != 0) {
    std::fputs(
        "dumptab: the field editor needs a terminal on standard input and output.\n"
        "Use --batch to export without the screen (see dumptab --help).\n",
        stderr);
    return 2;
  }

  fields::Context context;
  context.SetMaxFields(line.max_fields != 0 ? line.max_fields : fields::DefaultMaxFields);
  DumptabHost host(context, line.batch);  // from here on host.batch says which mode
  host.options = {.header = line.header,
                  .delimiter = line.delimiter,
                  .typed = line.typed,
                  .strict = line.strict,
                  .encoding = line.encoding,
                  .sync = line.sync,
                  .recover = line.recover,
                  .skip_deleted = line.skip_deleted,
                  .bom = line.bom,
                  .batch_progress = screen::BatchProgress(line.progress, line.quiet)};
  if (StartUp(context, host, line) == Outcome::Ended) {
    console::Stop(console::Leave::KeepMessages);
    return host.batch ? 1 : 0;
  }
  if (host.batch) {
    int status = RunBatch(context, host, line);
    console::Stop(console::Leave::KeepMessages);
    return status;
  }
  editor::EditFields(host, EditorOptions);
  console::Clear();
  console::Stop(console::Leave::Cleared);
  return 0;
}

// --output-dir: the batch export of each table into its own ASCII file in
// the directory, each by the single run in a process of its own.
int RunMany(const fields::CommandLine& line) {
  if (const int refused =
          many::CommandLineRefusal(line, {.program = "dumptab", .names = "one or more tables"});
      refused != 0)
    return refused;
  std::vector<many::File> files;
  std::vector<std::string> outputs;
  for (const std::string& table_path : line.names) {
    const std::string ascii = many::OutputName(line.output_dir, table_path, "txt");
    const std::string table = tablelib::TableFileName(table_path);
    many::File file;
    file.shown = fields::ShownName(table_path, true);
    file.inputs = {table, encoding::CpgFileName(table)};
    for (const char* extension : {"dbt", "DBT", "fpt", "FPT"})
      file.inputs.push_back(tablelib::MemoFileName(table, "") + extension);
    file.outputs = {ascii};
    if (line.definition) file.outputs.push_back(definition::DefinitionFileName(ascii));
    for (const std::string& output : file.outputs)
      file.outputs_shown.push_back(fields::ShownName(output, true));
    files.push_back(std::move(file));
    outputs.push_back(ascii);
  }
  const many::Options options{
      .jobs = line.jobs != 0 ? line.jobs : many::Processors(),
      .progress = screen::BatchProgress(line.progress, line.quiet) == screen::Progress::Terminal};
  return many::Run(files, options, [&](std::size_t i) {
    fields::CommandLine one = line;
    one.output_dir.clear();
    one.jobs = 0;
    // Each file's run says what a single run says, into the summary; its
    // stderr is no terminal, so it draws no progress line.
    one.progress = false;
    one.names = {line.names[i], outputs[i]};
    return RunOne(one);
  });
}

}  // namespace

int Main(int argc, const char* const* argv) {
  static const std::string out_of_memory =
      fields::Wording(fields::LibraryError(tablelib::OutOfMemory), ErrorWords, true);
  screen::EndRunOnOutOfMemory(out_of_memory.c_str());
  fields::CommandLine line = fields::ParseCommandLine(
      argc, argv,
      {"--batch", "--overwrite", "--deleted-flag", "--definition", "--max-fields", "--header",
       "--delimiter", "--typed", "--encoding", "--sync", "--strict", "--recover", "--progress",
       "--quiet", "--output-dir", "--jobs", "--skip-deleted", "--bom"});
  if (!line.unknown_option.empty()) {
    std::fprintf(stderr, "dumptab: unknown option %s\nTry 'dumptab --help'.\n",
                 line.unknown_option.c_str());
    return 2;
  }
  if (!line.bad_value.empty()) {
    std::fprintf(stderr, "dumptab: %s\nTry 'dumptab --help'.\n", line.bad_value.c_str());
    return 2;
  }
  if (line.help) return fields::PrintOnStandardOutput("dumptab", Usage);
  if (line.version) return fields::PrintOnStandardOutput("dumptab", "dumptab " KVX_VERSION "\n");
  // The screen says every warning and waits for a key: there is nothing to fail.
  if (line.strict && !line.batch) {
    std::fputs("dumptab: --strict needs --batch.\nTry 'dumptab --help'.\n", stderr);
    return 2;
  }
  if (const std::string refusal = fields::ProgressOptionsRefusal(line); !refusal.empty()) {
    std::fprintf(stderr, "dumptab: %s\nTry 'dumptab --help'.\n", refusal.c_str());
    return 2;
  }
  // A code page iconv does not know is a mistake on the command line.
  if (!line.encoding.empty() && fields::UpperCase(line.encoding) != "AUTO") {
    std::string why;
    int system_error = 0;
    if (!encoding::Converter::Open(line.encoding, encoding::Direction::FromTable, why,
                                   &system_error)) {
      // A conversion iconv knows but could not load is no mistake of the
      // command line.
      std::fprintf(stderr, "dumptab: --encoding %s: %s\n%s", line.encoding.c_str(), why.c_str(),
                   system_error != 0 ? "" : "Try 'dumptab --help'.\n");
      return system_error != 0 ? 1 : 2;
    }
  }

  if (!line.output_dir.empty() || line.jobs != 0) return RunMany(line);
  return RunOne(line);
}

}  // namespace dumptab
