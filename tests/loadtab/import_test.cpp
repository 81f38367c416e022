// The import as the editor's save calls it: messages, the progress line and
// what becomes of the table.
#include "loadtab/import.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fields/field_table.h"
#include "loadtab/host.h"
#include "loadtab/startup.h"
#include "platform/console/keys.h"
#include "scenario.h"

namespace loadtab::testing {
namespace {

namespace headless = console::headless;

class LoadtabSave : public Scenario {
 protected:
  // Start-up as the program makes it, for the names given.
  void Prepare(const std::string& definition,
               const std::vector<std::string>& names = {"x.def", "x.txt", "x.dbf"}) {
    dir.Write("x.def", definition);
    ASSERT_EQ(console::Start(console::Mode::Interactive), 0);
    loadtab::SetUp(program, host);
    fields::CommandLine line;
    line.names = names;
    ReadNames(program, line);
    ASSERT_TRUE(LoadDefinitionFile(program, host));
    PrepareTables(program.context);
  }

  void RunConversion() { host.RunConversion(); }

  Program program;
  LoadtabHost host{program};
};

std::string Fields(int count, std::string_view width = "5") {
  std::string lines;
  for (int i = 1; i <= count; ++i) {
    lines += width;
    lines += ",C,F";
    lines += std::to_string(i);
    lines += "\r\n";
  }
  return lines;
}

struct MessageCase {
  std::string what;
  std::string definition;
  std::string data;  // empty: no ASCII file
  std::vector<std::string> names;
  std::string message;
  int max_fields = fields::DefaultMaxFields;
};

TEST_F(LoadtabSave, AFailedImportShowsItsMessageBeepsAndWaits) {
  const std::string header = "1\r\n2\r\n3\r\n4\r\n";
  const std::vector<std::string> names = {"x.def", "x.txt", "x.dbf"};
  const MessageCase cases[] = {
      {"a hyphen in the third name", Definition({"5,C,A", "5,C,B", "5,C,BAD-NAME"}), "a", names,
       "Error in field:  3.  Is the name valid?  Allowed are:  A-Z, 0-9 and _."},
      {"an empty name", Definition({"5,C,", "5,C,B"}), "a", names,
       "Error in field:  1.  Is the name valid?  Allowed are:  A-Z, 0-9 and _."},
      {"a name used twice, two digits", header + Fields(11) + "5,C,F1\r\n", "a", names,
       "Error in field:  12.  Is the name valid?  Allowed are:  A-Z, 0-9 and _"},
      {"a logical three wide", Definition({"3,l,FLAG"}), "a", names,
       "Error in field:  1.  Is the name valid?  Allowed are:  A-Z, 0-9 and _."},
      {"a record above 65535 bytes", header + Fields(259, "254"), "a", names,
       "Error #:  112 occurred.  Check you manual for details.", 300},
      {"no such directory",
       Definition({"5,C,A"}),
       "a",
       {"x.def", "x.txt", "none/x.dbf"},
       "Error #:  3 occurred.  Check you manual for details."},
      {"the ASCII file vanished", Definition({"5,C,A"}), "", names,
       "I can't read X.TXT.  No such file or directory."},
      {"the ASCII file cannot be read",
       Definition({"5,C,A"}),
       "",
       {"x.def", "/proc/self/mem", "x.dbf"},
       "I can't read /PROC/SELF/MEM.  Input/output error."},
  };
  for (const MessageCase& c : cases) {
    headless::Reset();
    std::filesystem::remove(dir.File("x.txt"));
    if (!c.data.empty()) dir.Write("x.txt", c.data);
    program.context.SetMaxFields(c.max_fields);
    Prepare(c.definition, c.names);
    headless::PushPause();
    headless::PushKey(console::keys::Enter);
    RunConversion();
    EXPECT_EQ(headless::TextAt(21, 5, 70), fields::FixedText(c.message, 70)) << c.what;
    EXPECT_EQ(headless::AttrAt(21, 5), 0x70) << c.what;
    EXPECT_EQ(headless::BeepCount(), 1) << c.what;
    EXPECT_EQ(headless::PendingKeys(), 0) << c.what;
    EXPECT_EQ(Row(23), "") << c.what;
    EXPECT_EQ(headless::AttrAt(23, 1), 15) << c.what;
    EXPECT_EQ(headless::AttrAt(23, 80), 15) << c.what;
  }
}

TEST_F(LoadtabSave, ASuccessfulImportLeavesNoMessageAndErasesTheProgressLine) {
  dir.Write("x.txt", "a\r\nb\r\n");
  Prepare(Definition({"5,C,A"}));
  headless::PushPause();
  headless::PushKey(console::keys::Enter);
  RunConversion();
  EXPECT_EQ(headless::BeepCount(), 0);
  EXPECT_EQ(headless::PendingKeys(), 1);
  EXPECT_EQ(Row(21), "");
  EXPECT_EQ(Row(23), "");
  EXPECT_EQ(headless::AttrAt(23, 40), 15);
  EXPECT_EQ(dir.Read("x.dbf"), ImportedTable({{"A", 'C', 5}}, {"a    ", "b    "}));
}

TEST_F(LoadtabSave, AnUnreadableAsciiFileLeavesTheOldTableAlone) {
  dir.Write("x.dbf", "old table");
  Prepare(Definition({"5,C,A"}), {"x.def", "/proc/self/mem", "x.dbf"});
  headless::PushPause();
  headless::PushKey(console::keys::Enter);
  RunConversion();
  EXPECT_EQ(dir.Read("x.dbf"), "old table");
}

TEST_F(LoadtabSave, AnEmptyAsciiFileGivesATableWithoutRecords) {
  for (std::string data : {"", "\x1a",
                           "\x1a"
                           "a,b\r\n"}) {
    headless::Reset();
    dir.Write("x.txt", data);
    Prepare(Definition({"5,C,A"}));
    RunConversion();
    EXPECT_EQ(dir.Read("x.dbf"), ImportedTable({{"A", 'C', 5}}, {})) << data.size();
    EXPECT_EQ(Row(23), "");
  }
}

// The table library changes a name with a blank inside and the width of a
// memo field; the values still reach those fields.
TEST_F(LoadtabSave, ValuesFollowTheFieldsAsTheLibraryMadeThem) {
  dir.Write("x.txt", "\"*\",0123456789abc,last\r\n");
  Prepare(Definition({"1,C,Deleted Fl", "5,m,memo", "2,c,x"}));
  RunConversion();
  // The memo's whole text goes to the memo file; the record holds its block.
  EXPECT_EQ(dir.Read("x.dbf"),
            ImportedTable({{"DELETEDFL", 'C', 1}, {"MEMO", 'M', 10}, {"X", 'C', 2}},
                          {"*         1la"}, 0x83));
  const std::string memo = dir.Read("x.dbt");
  ASSERT_GE(memo.size(), 512u + 15u);
  EXPECT_EQ(memo.substr(512, 15), "0123456789abc\x1a\x1a");
}

// The names in the scratch directory that start with prefix.
std::vector<std::string> NamesStarting(const std::string& directory, std::string_view prefix) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix)) names.push_back(name);
  }
  return names;
}

// A signal during the import ends it between two records; the new table
// is dropped with its temporary, the old one stays, and then the signal
// takes its course.
TEST_F(LoadtabSave, AnInterruptLeavesTheOldTableAsItWas) {
  ASSERT_EQ(::mkfifo(dir.File("x.txt").c_str(), 0600), 0);
  dir.Write("x.def", Definition({"3,C,A"}));
  dir.Write("x.dbf", "old table");
  std::signal(SIGPIPE, SIG_IGN);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    fields::Context context;
    context.FieldCount = context.ColumnCount = 1;
    fields::SetName(context.FieldTable[1], "A");
    context.FieldTable[1].type = 'C';
    context.FieldTable[1].width = 3;
    context.ColumnTable[1] = context.FieldTable[1];
    ImportAscii(context, dir.File("x.txt"), dir.File("x.dbf"), Progress::None);
    std::_Exit(0);
  }
  int fifo = ::open(dir.File("x.txt").c_str(), O_WRONLY);
  ASSERT_GE(fifo, 0);
  auto write_records = [&](int count) {
    for (int i = 0; i < count; ++i)
      if (::write(fifo, "abc\r\n", 5) != 5) return;
  };
  // The new table's temporary appears once the import holds the signals back.
  write_records(1);
  for (int i = 0; i < 10000 && NamesStarting(dir.path(), ".x.dbf.loadtab-").empty(); ++i)
    ::usleep(1000);
  ASSERT_EQ(NamesStarting(dir.path(), ".x.dbf.loadtab-").size(), 1u);
  write_records(2047);
  ::kill(child, SIGTERM);
  write_records(4096);
  ::close(fifo);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(dir.Read("x.dbf"), "old table");
  EXPECT_TRUE(NamesStarting(dir.path(), ".").empty());
}

}  // namespace
}  // namespace loadtab::testing
