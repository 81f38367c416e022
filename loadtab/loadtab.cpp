#include "loadtab/loadtab.h"

#include <cstdio>
#include <string>
#include <vector>

#include "definition/format.h"
#include "editor/editor.h"
#include "encoding/code_page.h"
#include "encoding/converter.h"
#include "fields/command_line.h"
#include "fields/text.h"
#include "loadtab/editor_options.h"
#include "loadtab/host.h"
#include "loadtab/import.h"
#include "loadtab/make_definition.h"
#include "loadtab/program.h"
#include "loadtab/startup.h"
#include "many/many.h"
#include "platform/console/console.h"
#include "platform/tablelib/field_rules.h"
#include "platform/tablelib/memo.h"
#include "platform/tablelib/names.h"
#include "platform/tablelib/tablelib.h"
#include "screen/out_of_memory.h"
#include "screen/progress_line.h"
#include "typed/typed.h"

namespace loadtab {

namespace {

constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

constexpr const char* HelpText =
    "Usage: loadtab [--batch [--overwrite]] [--max-fields N] [OPTIONS] DEFINITION ASCII\n"
    "               TABLE\n"
    "       loadtab --append [--batch] [OPTIONS] [DEFINITION] ASCII TABLE\n"
    "       loadtab --batch --output-dir DIR [--jobs N] [OPTIONS] DEFINITION\n"
    "               ASCII...\n"
    "       loadtab --make-definition [--overwrite] [OPTIONS] ASCII DEFINITION\n"
    "       loadtab -h | --help | --version\n"
    "\n"
    "Builds the dBASE III table TABLE from the comma-delimited ASCII file ASCII,\n"
    "with the columns and fields that the definition file DEFINITION lists.\n"
    "Without --batch the fields are shown first in a field editor on an 80 x 25\n"
    "terminal screen: F2 builds the table, Esc ends the program.\n"
    "\n"
    "Options:\n"
    "  --batch      no screen and no questions: build the table with the fields\n"
    "               as the definition file gives them; messages go to stderr;\n"
    "               exit status 0 on success, 1 on any failure\n"
    "  --overwrite  with --batch: replace an existing table; with\n"
    "               --make-definition: replace an existing definition file\n"
    "  --append     add the records behind those of the existing table TABLE,\n"
    "               whose fields are the columns (a definition file, when given,\n"
    "               must match them); any end but the last record puts the\n"
    "               table and its memo file back as they were. On the screen the\n"
    "               question about the existing table offers (A)ppend\n"
    "  --strict     with --batch: any warning (values refused, short or long\n"
    "               lines, characters the code page lacks) fails the run\n"
    "  --progress   with --batch: show the progress line on stderr also when it\n"
    "               is not a terminal (a log file)\n"
    "  --quiet      with --batch: only errors and warnings with their counts: no\n"
    "               progress line, also on a terminal, and no summary line\n"
    "  --output-dir DIR  with --batch: build a table in DIR for each ASCII file,\n"
    "               named after it (sales.csv -> DIR/sales.dbf), several side by\n"
    "               side; each file's status in one summary; exit status 0 only\n"
    "               when every table was built\n"
    "  --jobs N     with --output-dir: build at most N tables at a time (1 to\n"
    "               256; without it, as many as the machine has processors)\n"
    "  --max-fields N\n"
    "               the field limit, 1 to 1024 (25 without the option; dBASE III\n"
    "               itself opens 128, GIS tools and other readers more). On the\n"
    "               screen it counts the lines after the definition file's\n"
    "               header; with --batch a file with more fields (skipped\n"
    "               columns not counted) fails\n"
    "  --header     skip the ASCII file's first line (the column names)\n"
    "  --lines      one record per line: missing items stay blank, extra items\n"
    "               are dropped, both counted\n"
    "  --delimiter C  the item separator instead of the comma (\"tab\" for a tab)\n"
    "  --typed      convert values by field type: D from YYYY-MM-DD or YYYYMMDD,\n"
    "               N right-aligned and rounded (1e-07 and -2.5E+3 too), L from\n"
    "               T/F/Y/N/true/false/1/0;\n"
    "               refused values stay blank and are counted per field\n"
    "  --encoding NAME  convert the UTF-8 input to the code page NAME (cp1252,\n"
    "               cp850, iso-8859-1, utf-8, ...), mark it in the table and\n"
    "               write a .cpg file beside it\n"
    "  --decimal-comma  with --typed: numbers may have a comma for the point\n"
    "               (12,50)\n"
    "  --date-order DMY|MDY|YMD  with --typed: dates may also be written day,\n"
    "               month, year (31/01/2024, 1.2.2024), month first or year first\n"
    "               with / . or - between the parts\n"
    "  --columns A,B,...  store only these columns: numbers (1 for the first),\n"
    "               names of the definition file or, with --header, texts of the\n"
    "               first line; the others are read and thrown away\n"
    "  --kind K     the kind of table: dbase3 (the default), dbase4, foxpro or\n"
    "               vfp (Visual FoxPro), each with its own field types; a\n"
    "               definition file's --kind line chooses it as well\n"
    "  --make-definition  write the definition file DEFINITION inferred from\n"
    "               ASCII (names from the first line with --header); it finds the\n"
    "               delimiter (comma, semicolon, tab, pipe) unless --delimiter is\n"
    "               given, the decimal comma and the date order, says them, and\n"
    "               prints the command line that loads the file so\n"
    "  --sync       flush the new files to the disk before they replace the old\n"
    "               ones, so that they survive a power loss\n"
    "  --help, -h   print this text and exit\n"
    "  --version    print the version and exit\n"
    "  --           end the options\n"
    "\n"
    "With --batch, ASCII may be - for standard input.\n"
    "\n"
    "The definition file holds four lines of instructions, then one line for each\n"
    "column of the ASCII file: its width, type (C, N, L, M or D) and name,\n"
    "separated by two commas, as in \"30, C, ADDRESS\"; the width -1 skips the column.\n"
    "A table name without an extension gets \".dbf\". Each word of the command\n"
    "line is one file name, blanks and all: quote a name that holds blanks, as in\n"
    "\"Sales Report.dbf\".\n"
    "\n"
    "The table, its .dbt and .cpg files are written under temporary names beside\n"
    "them and replace the old files only when every record is in (or Esc ends\n"
    "the conversion); after an error or a signal every file is as it was.\n";

std::string RecordsText(std::int64_t count) {
  return std::to_string(count) + (count == 1 ? " record" : " records");
}

// The import of a batch run, with its messages on stderr.
int RunBatch(Program& program) {
  const fields::Context& context = program.context;
  const std::string table_name = tablelib::TableFileName(program.TargetPath);
  if (context.FieldCount > tablelib::Dbase3Fields && !program.quiet)
    console::PrintLine(table_name + " will have " + std::to_string(context.FieldCount) +
                       " fields: dBASE III itself opens at most " +
                       std::to_string(tablelib::Dbase3Fields) +
                       ", GIS tools and the other readers read more.");
  ImportResult result = ImportAscii(context, program.SourcePath, program.TargetPath,
                                    program.batch_progress, program.options);
  std::string message = ImportMessage(result, context, true);
  // --strict's failure after the warnings it stands for.
  const bool strict_failure = result.outcome.kind == fields::ResultKind::Strict;
  if (!message.empty() && !strict_failure) console::PrintLine(message);
  for (const std::string& warning : ImportWarnings(result, context, false))
    console::PrintLine(warning);
  if (strict_failure) console::PrintLine(message);
  if (result.committed) {
    if (!program.quiet)
      console::PrintLine(RecordsText(result.records_written) +
                         (program.appending ? " appended to " : " written to ") + table_name + ".");
    return 0;
  }
  console::PrintLine(UntouchedMessage(result, context, true));
  return ExitFailure;
}

// How --typed reads the values: --decimal-comma and --date-order.
typed::Dialect DialectOf(const fields::CommandLine& line) {
  return {.decimal_comma = line.decimal_comma,
          .date_order = line.date_order == "DMY"   ? typed::DateOrder::Dmy
                        : line.date_order == "MDY" ? typed::DateOrder::Mdy
                        : line.date_order == "YMD" ? typed::DateOrder::Ymd
                                                   : typed::DateOrder::Iso};
}

// One run of the program on the files the command line names.
int RunOne(const fields::CommandLine& line) {
  // The field editor reads its keys from the terminal on standard input.
  if (!line.batch && line.Name(1) == StandardInputName) {
    std::fputs("loadtab: - (standard input) as the ASCII file needs --batch.\n", stderr);
    return ExitUsage;
  }

  Program program;
  program.context.SetMaxFields(line.max_fields != 0 ? line.max_fields : fields::DefaultMaxFields);
  program.batch = line.batch;
  program.overwrite = line.overwrite;
  program.append = line.append;
  program.quiet = line.quiet;
  program.columns = line.columns;
  program.batch_progress = screen::BatchProgress(line.progress, line.quiet);
  program.options = {.header = line.header,
                     .lines = line.lines,
                     .typed = line.typed,
                     .delimiter = line.delimiter,
                     .encoding = line.encoding,
                     .sync = line.sync,
                     .strict = line.strict,
                     .dialect = DialectOf(line)};
  if (console::Start(program.batch ? console::Mode::Batch : console::Mode::Interactive) != 0) {
    std::fputs(
        "loadtab: the field editor needs a terminal on standard input and output.\n"
        "Use --batch to build the table without the screen.\n",
        stderr);
    return ExitUsage;
  }
  const int failure = program.batch ? ExitFailure : 0;
  LoadtabHost host(program);
  SetUp(program, host);
  if (!line.kind.empty()) {
    program.context.TableKind = definition::KindOfName(line.kind);
    program.context.TableKindGiven = true;
    program.context.TypeList = std::string(tablelib::CreatedTypes(program.context.TableKind));
  }
  ReadNames(program, line);
  if (!CheckFiles(program, host)) {
    Quit(program);
    console::Stop(console::Leave::KeepMessages);
    return failure;
  }
  const bool from_table = program.appending && program.DefinitionPath.empty();
  if (!from_table && (!LoadDefinitionFile(program, host) || !PickColumns(program))) {
    console::Stop(console::Leave::KeepMessages);
    return failure;
  }
  if (!from_table) PrepareTables(program.context);
  program.options.append = program.appending;
  if (program.appending) {
    if (const std::vector<std::string> refusal = CheckAppend(program, from_table);
        !refusal.empty()) {
      if (!program.batch) console::PrintLine();
      for (const std::string& text : refusal) console::PrintLine(text);
      if (program.batch)
        console::PrintLine(
            fields::ShownName(tablelib::TableFileName(program.TargetPath), program.batch) +
            " was left as it was.");
      Quit(program);
      console::Stop(console::Leave::KeepMessages);
      return failure;
    }
  }
  if (program.batch) {
    if (const std::string refusal = CheckCompanions(program); !refusal.empty()) {
      console::PrintLine(refusal);
      console::Stop(console::Leave::KeepMessages);
      return ExitFailure;
    }
    int status = RunBatch(program);
    console::Stop(console::Leave::KeepMessages);
    return status;
  }
  editor::EditFields(host, EditorOptions);
  console::Clear();
  console::Stop(console::Leave::Cleared);
  return 0;
}

// --output-dir: the batch run of each ASCII file into its own table in the
// directory, each by the single run in a process of its own.
int RunMany(const fields::CommandLine& line) {
  if (const int refused =
          many::CommandLineRefusal(line, {.program = "loadtab",
                                          .leading = 1,
                                          .names = "a definition file and one or more ASCII files",
                                          .standard_input = StandardInputName});
      refused != 0)
    return refused;
  const std::string& definition = line.names[0];
  std::vector<many::File> files;
  std::vector<std::string> tables;
  for (std::size_t i = 1; i < line.names.size(); ++i) {
    const std::string& ascii = line.names[i];
    const std::string table = many::OutputName(line.output_dir, ascii, "dbf");
    many::File file;
    file.shown = fields::ShownName(ascii, true);
    file.inputs = {definition, ascii};
    // The companions the table may have: which it has, its fields decide.
    std::vector<std::string> outputs = {table, tablelib::MemoFileName(table, "dbt"),
                                        tablelib::MemoFileName(table, "fpt")};
    if (!line.encoding.empty()) outputs.push_back(encoding::CpgFileName(table));
    for (const std::string& output : outputs) {
      file.outputs.push_back(output);
      file.outputs_shown.push_back(fields::ShownName(output, true));
    }
    files.push_back(std::move(file));
    tables.push_back(table);
  }
  const many::Options options{
      .jobs = line.jobs != 0 ? line.jobs : many::Processors(),
      .progress = screen::BatchProgress(line.progress, line.quiet) == Progress::Terminal};
  return many::Run(files, options, [&](std::size_t i) {
    fields::CommandLine one = line;
    one.output_dir.clear();
    one.jobs = 0;
    // Each file's run says what a single run says, into the summary; its
    // stderr is no terminal, so it draws no progress line.
    one.progress = false;
    one.names = {definition, line.names[i + 1], tables[i]};
    return RunOne(one);
  });
}

}  // namespace

int Main(int argc, const char* const* argv) {
  static const std::string out_of_memory =
      fields::Wording(fields::LibraryError(tablelib::OutOfMemory),
                      {"Error #: ", " occurred.  Check you manual for details.", ""}, true);
  screen::EndRunOnOutOfMemory(out_of_memory.c_str());
  // LOADTAB takes no limit above the fields the library creates.
  fields::CommandLine line = fields::ParseCommandLine(
      argc, argv,
      {"--batch",     "--overwrite",     "--max-fields", "--header",          "--lines",
       "--delimiter", "--typed",         "--encoding",   "--make-definition", "--sync",
       "--strict",    "--progress",      "--quiet",      "--append",          "--output-dir",
       "--jobs",      "--decimal-comma", "--date-order", "--columns",         "--kind"},
      tablelib::MaxCreatedFields);
  if (!line.unknown_option.empty()) {
    std::fprintf(stderr, "loadtab: unknown option %s\nTry 'loadtab --help'.\n",
                 line.unknown_option.c_str());
    return ExitUsage;
  }
  if (!line.bad_value.empty()) {
    std::fprintf(stderr, "loadtab: %s\nTry 'loadtab --help'.\n", line.bad_value.c_str());
    return ExitUsage;
  }
  if (line.help) return fields::PrintOnStandardOutput("loadtab", HelpText);
  if (line.version) return fields::PrintOnStandardOutput("loadtab", "loadtab " KVX_VERSION "\n");

  if (line.append && (line.overwrite || line.make_definition || !line.output_dir.empty())) {
    std::fprintf(stderr, "loadtab: --append cannot be used with %s.\nTry 'loadtab --help'.\n",
                 line.overwrite         ? "--overwrite"
                 : line.make_definition ? "--make-definition"
                                        : "--output-dir");
    return ExitUsage;
  }
  if (line.make_definition && (!line.output_dir.empty() || line.jobs != 0)) {
    std::fputs(
        "loadtab: --make-definition writes one file: it takes no --output-dir or --jobs.\n"
        "Try 'loadtab --help'.\n",
        stderr);
    return ExitUsage;
  }
  if (line.make_definition) return MakeDefinition(line);
  // The dialect is how --typed reads the values.
  if ((line.decimal_comma || !line.date_order.empty()) && !line.typed) {
    std::fprintf(stderr,
                 "loadtab: %s needs --typed (or --make-definition).\nTry 'loadtab --help'.\n",
                 line.decimal_comma ? "--decimal-comma" : "--date-order");
    return ExitUsage;
  }
  if (line.append && !line.columns.empty()) {
    std::fputs(
        "loadtab: --append stores every field of the table: it takes no --columns.\n"
        "Try 'loadtab --help'.\n",
        stderr);
    return ExitUsage;
  }
  // The screen says every warning and waits for a key: there is nothing to fail.
  if (line.strict && !line.batch) {
    std::fputs("loadtab: --strict needs --batch.\nTry 'loadtab --help'.\n", stderr);
    return ExitUsage;
  }
  if (const std::string refusal = fields::ProgressOptionsRefusal(line); !refusal.empty()) {
    std::fprintf(stderr, "loadtab: %s\nTry 'loadtab --help'.\n", refusal.c_str());
    return ExitUsage;
  }
  if (!line.encoding.empty()) {
    std::string why;
    int system_error = 0;
    if (!encoding::Converter::Open(line.encoding, encoding::Direction::ToTable, why,
                                   &system_error)) {
      // A name iconv does not know is a mistake on the command line; a
      // conversion it could not load is not.
      std::fprintf(stderr, "loadtab: --encoding %s: %s\n%s", line.encoding.c_str(), why.c_str(),
                   system_error != 0 ? "" : "Try 'loadtab --help'.\n");
      return system_error != 0 ? ExitFailure : ExitUsage;
    }
  }

  if (!line.output_dir.empty() || line.jobs != 0) return RunMany(line);
  return RunOne(line);
}

}  // namespace loadtab
