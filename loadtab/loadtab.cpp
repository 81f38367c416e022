#include "loadtab/loadtab.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

#include "editor/editor.h"
#include "encoding/converter.h"
#include "fields/command_line.h"
#include "fields/text.h"
#include "loadtab/editor_options.h"
#include "loadtab/host.h"
#include "loadtab/import.h"
#include "loadtab/make_definition.h"
#include "loadtab/program.h"
#include "loadtab/startup.h"
#include "platform/console/console.h"
#include "platform/tablelib/names.h"
#include "platform/tablelib/tablelib.h"
#include "screen/out_of_memory.h"

namespace loadtab {

namespace {

constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

constexpr const char* HelpText =
    "Usage: loadtab [--batch [--overwrite]] [--max-fields N] [OPTIONS] DEFINITION ASCII\n"
    "               TABLE\n"
    "       loadtab --make-definition [--overwrite] [OPTIONS] ASCII DEFINITION\n"
    "       loadtab --help | --version\n"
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
    "  --max-fields N\n"
    "               read up to N lines after the definition file's header (25\n"
    "               without the option; 1 to 128, the most fields a dBASE III\n"
    "               table holds); with --batch a file with more fails\n"
    "  --header     skip the ASCII file's first line (the column names)\n"
    "  --lines      one record per line: missing items stay blank, extra items\n"
    "               are dropped, both counted\n"
    "  --delimiter C  the item separator instead of the comma (\"tab\" for a tab)\n"
    "  --typed      convert values by field type: D from YYYY-MM-DD or YYYYMMDD,\n"
    "               N right-aligned and rounded, L from T/F/Y/N/true/false/1/0;\n"
    "               refused values stay blank and are counted per field\n"
    "  --encoding NAME  convert the UTF-8 input to the code page NAME (cp1252,\n"
    "               cp850, iso-8859-1, utf-8, ...), mark it in the table and\n"
    "               write a .cpg file beside it\n"
    "  --make-definition  write the definition file DEFINITION inferred from\n"
    "               ASCII (names from the first line with --header)\n"
    "  --help       print this text and exit\n"
    "  --version    print the version and exit\n"
    "  --           end the options\n"
    "\n"
    "With --batch, ASCII may be - for standard input.\n"
    "\n"
    "The definition file holds four lines of instructions, then one line for each\n"
    "column of the ASCII file: its width, type (C, N, L, M or D) and name,\n"
    "separated by two commas, as in \"30, C, ADDRESS\"; the width -1 skips the column.\n"
    "A table name without an extension gets \".dbf\". File names may not contain\n"
    "blanks.\n";

std::string RecordsText(std::int64_t count) {
  return std::to_string(count) + (count == 1 ? " record" : " records");
}

// The import of a batch run, with its messages on stderr.
int RunBatch(Program& program) {
  const fields::Context& context = program.context;
  Progress progress = ::isatty(STDERR_FILENO) ? Progress::Terminal : Progress::None;
  ImportResult result =
      ImportAscii(context, program.SourcePath, program.TargetPath, progress, program.options);
  std::string message = ImportMessage(result, context, true);
  if (!message.empty()) console::PrintLine(message);
  for (const std::string& warning : ImportWarnings(result, context, false))
    console::PrintLine(warning);
  if (result.created && message.empty())
    console::PrintLine(RecordsText(result.records_written) + " written to " +
                       fields::UpperCase(tablelib::TableFileName(program.TargetPath)) + ".");
  const bool done = result.outcome.kind == fields::ResultKind::Done;
  return done && result.code_page_error.empty() ? 0 : ExitFailure;
}

}  // namespace

int Main(int argc, const char* const* argv) {
  static const std::string out_of_memory =
      fields::Wording(fields::LibraryError(tablelib::OutOfMemory),
                      {"Error #: ", " occurred.  Check you manual for details.", ""}, true);
  screen::EndRunOnOutOfMemory(out_of_memory.c_str());
  // A dBASE III table holds at most 128 fields: LOADTAB takes no limit above.
  fields::CommandLine line = fields::ParseCommandLine(
      argc, argv,
      {"--batch", "--overwrite", "--max-fields", "--header", "--lines", "--delimiter", "--typed",
       "--encoding", "--make-definition"},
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
  if (line.help) {
    std::fputs(HelpText, stdout);
    return 0;
  }
  if (line.version) {
    std::puts("loadtab " KVX_VERSION);
    return 0;
  }

  if (line.make_definition) return MakeDefinition(line);
  if (!line.encoding.empty()) {
    std::string why;
    if (!encoding::Converter::Open(line.encoding, encoding::Direction::ToTable, why)) {
      std::fprintf(stderr, "loadtab: --encoding %s: %s\nTry 'loadtab --help'.\n",
                   line.encoding.c_str(), why.c_str());
      return ExitUsage;
    }
  }

  // The field editor reads its keys from the terminal on standard input.
  std::array<std::string, 4> words;
  fields::SplitString(line.tail, " ", words);
  if (!line.batch && words[2] == StandardInputName) {
    std::fputs("loadtab: - (standard input) as the ASCII file needs --batch.\n", stderr);
    return ExitUsage;
  }

  Program program;
  program.context.SetMaxFields(line.max_fields != 0 ? line.max_fields : fields::DefaultMaxFields);
  program.batch = line.batch;
  program.overwrite = line.overwrite;
  program.options = {.header = line.header,
                     .lines = line.lines,
                     .typed = line.typed,
                     .delimiter = line.delimiter,
                     .encoding = line.encoding};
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
  ReadNames(program, line.tail);
  if (!CheckFiles(program, host)) {
    Quit(program);
    console::Stop(console::Leave::KeepMessages);
    return failure;
  }
  if (!LoadDefinitionFile(program, host)) {
    console::Stop(console::Leave::KeepMessages);
    return failure;
  }
  PrepareTables(program.context);
  if (program.batch) {
    int status = RunBatch(program);
    console::Stop(console::Leave::KeepMessages);
    return status;
  }
  editor::EditFields(host, EditorOptions);
  console::Clear();
  console::Stop(console::Leave::Cleared);
  return 0;
}

}  // namespace loadtab
