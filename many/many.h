// A batch run of many files: each file converted by the program's single
// run in a child process of its own, up to jobs of them side by side, its
// messages kept and said in one summary on stderr at the end.
//
// A child process keeps each file's run exactly the single run: its own
// staged files, its own signal handlers (so that SIGINT, SIGTERM, SIGHUP and
// SIGQUIT leave its files as they were), nothing shared with the others. A
// signal of those four that reaches the parent (the terminal sends Ctrl-C's
// to every process of the group) is passed on to the running children, no
// further file is started, and once the summary is out the parent ends by
// that signal too. Before anything runs, the files' outputs are checked
// against each other: two files that would write one name, or a file that
// would write another's input, are refused and not run.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fields/command_line.h"

namespace many {

struct File {
  std::string shown;                       // the input as typed ("data/sales.txt")
  std::vector<std::string> inputs;         // the files its run reads (missing ones are passed over)
  std::vector<std::string> outputs;        // the files its run may write, as named
  std::vector<std::string> outputs_shown;  // the same as the user sees them
};

// For each file, why it may not run because of another file of the run, or "".
std::vector<std::string> Clashes(const std::vector<File>& files);

// The output name of input in directory: the input's last path component
// without its extension (what follows the last dot), then extension in
// lower case when that name holds a lower-case letter, else in upper case:
// ("out", "data/sales.csv", "dbf") -> "out/sales.dbf".
std::string OutputName(const std::string& directory, const std::string& input,
                       const std::string& extension);

// What a program's command line for a run of many files must hold, in its
// own words.
struct Needs {
  std::string_view program;  // the first word of each message: "loadtab"
  std::size_t leading = 0;   // the names before the files (LOADTAB's definition file)
  std::string_view names;    // what the names must be: "one or more tables"
  // The name that stands for standard input, which no file of the run may
  // be; empty for a program without one.
  std::string_view standard_input = {};
};

// Checks the command line of a run of many files before any file runs, and
// says on stderr what is wrong with it: returns 2 for a mistake of the
// command line (--jobs without --output-dir, no --batch, too few names,
// standard input among the files), 1 for a directory that cannot take the
// files, 0 when the run may go on.
int CommandLineRefusal(const fields::CommandLine& line, const Needs& needs);

// The number of processors this process may run on.
int Processors();

struct Options {
  int jobs = 1;           // files converted side by side
  bool progress = false;  // a line "12 of 40 files" on stderr, redrawn as files end
};

// Runs run(i) in a child process for each file i that Clashes leaves (its
// messages on stderr kept), then writes the summary to stderr: each file in
// the order given with its status and its messages, and the totals. run's
// result is the child's exit status. Returns 0 when every file succeeded,
// else 1; after a signal, ends the program by it.
int Run(const std::vector<File>& files, const Options& options,
        const std::function<int(std::size_t)>& run);

}  // namespace many
