// The cause a message names is the system's, kept apart from the library's
// number: a fault of one kind at one call of a small import and export,
// and output that cannot be written. Each run but one fails (status 1).
#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/headless.h"
#include "platform/tablelib/file_io.h"
#include "tests/reliability/fixture.h"

namespace reliability {
namespace {

namespace headless = console::headless;

using ErrorCauses = Run;

enum class Failing { Open, Read, Write };

// Library file calls that fail with Fault::err: the opens of paths that
// hold Fault::part after the first Fault::skip of them, every read, or
// every write.
struct Fault {
  static inline int err = 0;
  static inline std::string part;
  static inline int skip = 0;
  static int Open(const char* path, int flags, mode_t mode) {
    if (std::string_view(path).find(part) != std::string_view::npos && skip-- <= 0) {
      errno = err;
      return -1;
    }
    return ::open(path, flags, mode);
  }
  static ssize_t Pread(int, void*, std::size_t, off_t) {
    errno = err;
    return -1;
  }
  static ssize_t Pwrite(int, const void*, std::size_t, off_t) {
    errno = err;
    return -1;
  }
};

TEST_F(ErrorCauses, EachMessageNamesTheRealCause) {
  const std::string loadtab_error = "Error #:  ";
  const std::string manual = " occurred.  Check you manual for details.  ";
  const struct {
    std::string what;
    bool loadtab;
    Failing failing;
    std::string part;
    int err;
    std::vector<std::string> args;
    std::string output;
    int status = 1;
    int skip = 0;  // opens of part that succeed first
  } cases[] = {
      {"an import's write fails with EIO, the library's 5",
       true,
       Failing::Write,
       "",
       EIO,
       {"--batch", "x.def", "x.txt", "x.dbf"},
       loadtab_error + "5" + manual + "(Input/output error)\nx.dbf was not created.\n"},
      {"an import's write finds the disk full",
       true,
       Failing::Write,
       "",
       ENOSPC,
       {"--batch", "x.def", "x.txt", "x.dbf"},
       loadtab_error + "28" + manual + "(No space left on device)\nx.dbf was not created.\n"},
      // The first open of the memo file creates its temporary.
      {"the memo file's reopen finds no free file",
       true,
       Failing::Open,
       ".dbt",
       EMFILE,
       {"--batch", "m.def", "x.txt", "m.dbf"},
       loadtab_error + "4" + manual + "(Too many open files)\nm.dbf was not created.\n",
       1,
       1},
      {"a table's header read fails with EIO",
       false,
       Failing::Read,
       "",
       EIO,
       {"--batch", "t.dbf", "out.txt"},
       "Error # 5 occurred reading the dBase header of t.dbf\n(Input/output error)\n"
       "Ending....\n"},
      {"a table cannot be opened for want of files",
       false,
       Failing::Open,
       "t.dbf",
       EMFILE,
       {"--batch", "t.dbf", "out.txt"},
       "Error # 4 occurred reading the dBase header of t.dbf\n(Too many open files)\n"
       "Ending....\n"},
      {"a table refused to its reader",
       false,
       Failing::Open,
       "t.dbf",
       EACCES,
       {"--batch", "t.dbf", "out.txt"},
       "Error # 5 occurred reading the dBase header of t.dbf\n(Permission denied)\n"
       "Ending....\n"},
      {"a memo file that is there but cannot be opened is not a missing one",
       false,
       Failing::Open,
       ".dbt",
       EMFILE,
       {"--batch", "n.dbf", "out.txt"},
       "Error # 4 occurred reading the dBase header of n.dbf\n(Too many open files)\n"
       "Ending....\n"},
  };
  Write("x.def", Definition({"5,C,A"}));
  Write("m.def", Definition({"5,C,A", "10,M,NOTE"}));
  Write("x.txt", "a,first memo\r\nb,second\r\n");
  Write("t.dbf", TableBytes({{"A", 'C', 3}}, {" abc"}));
  // A memo field's table and its memo file, block 1 holding "text".
  Write("n.dbf", TableBytes({{"A", 'C', 3}, {"NOTE", 'M', 10}}, {" abc         1"}, -1, {}, 0x83));
  Write("n.dbt", std::string(1, '\2') + std::string(511, '\0') + "text\x1a\x1a");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    headless::Reset();
    Fault::err = c.err;
    Fault::part = c.part;
    Fault::skip = c.skip;
    RestoreFileCalls();
    if (c.failing == Failing::Open) tablelib::Calls().open = Fault::Open;
    if (c.failing == Failing::Read) tablelib::Calls().pread = Fault::Pread;
    if (c.failing == Failing::Write) tablelib::Calls().pwrite = Fault::Pwrite;
    EXPECT_EQ(c.loadtab ? Loadtab(c.args) : Dumptab(c.args), c.status);
    RestoreFileCalls();
    EXPECT_EQ(Stderr(), c.output);
  }
}

// --help and --version that cannot be written fail, and say why.
TEST_F(ErrorCauses, HelpAndVersionThatCannotBeWrittenFail) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full on this system";
  const struct {
    bool loadtab;
    const char* option;
    const char* said;
  } cases[] = {
      {true, "--help", "loadtab: standard output could not be written: No space left on device\n"},
      {true, "--version",
       "loadtab: standard output could not be written: No space left on device\n"},
      {false, "--help", "dumptab: standard output could not be written: No space left on device\n"},
      {false, "--version",
       "dumptab: standard output could not be written: No space left on device\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.loadtab ? "loadtab " : "dumptab ") + c.option);
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(full, STDOUT_FILENO);
    ::testing::internal::CaptureStderr();
    const int status = c.loadtab ? Loadtab({c.option}) : Dumptab({c.option});
    const std::string said = ::testing::internal::GetCapturedStderr();
    // What did not go stays out of the test's own output.
    __fpurge(stdout);
    std::clearerr(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(said, c.said);
  }
  ::close(full);
}

}  // namespace
}  // namespace reliability
