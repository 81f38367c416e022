// The rules for every file a run writes, case by case as they were found:
// what the checks refuse before anything is written, and how a replaced
// table's link, mode and companions come out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/console/headless.h"
#include "tests/reliability/fixture.h"

namespace reliability {
namespace {

namespace headless = console::headless;
using namespace console::keys;

class FileRules : public Run {};

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// Each run is refused at its start, names the file and whose it is, and
// leaves every file as it was.
TEST_F(FileRules, FilesBesideTheTargetAreCheckedLikeIt) {
  struct Case {
    std::string what;
    std::vector<std::string> files;  // written with their own name as bytes
    bool loadtab;
    std::vector<std::string> args;
    std::string output;
  };
  const std::string memo_def = Definition({"5,C,NAME", "20,M,NOTE"});
  const Case cases[] = {
      {"a new table's memo file is another table's",
       {"data.dbf", "data.dbt"},
       true,
       {"--batch", "m.def", "new.txt", "data.v2"},
       "data.dbt exists (the memo file of data.v2).  Use --overwrite to replace it.\n"},
      {"the memo file would be the ASCII file",
       {"in2.dbt"},
       true,
       {"--batch", "--overwrite", "m.def", "in2.dbt", "in2.dbf"},
       "in2.dbt (the memo file of in2.dbf) is the ASCII file in2.dbt: a run never writes over "
       "its own input.\n"},
      {"the table would be the definition file",
       {},
       true,
       {"--batch", "--overwrite", "m.def", "new.txt", "m.def"},
       "m.def is the definition file m.def: a run never writes over its own input.\n"},
      {"a .cpg beside a new table",
       {"t.cpg"},
       true,
       {"--batch", "--encoding", "cp1252", "m.def", "new.txt", "t.dbf"},
       "t.cpg exists (the code page file of t.dbf).  Use --overwrite to replace it.\n"},
      {"the ASCII file would be the table's memo file",
       {},
       false,
       {"--batch", "--overwrite", "mtab.dbf", "mtab.dbt"},
       "mtab.dbt is the memo file of mtab.dbf: a run never writes over its own input.\n"
       "Ending....\n"},
      {"an existing definition file",
       {"report.def"},
       false,
       {"--batch", "--definition", "mtab.dbf", "report.txt"},
       "report.def exists (the definition file of report.txt).  Use --overwrite to replace it.\n"
       "Ending....\n"},
      {"a directory in place of the ASCII file",
       {},
       false,
       {"--batch", "--overwrite", "mtab.dbf", "dir"},
       "dir is a directory: name a file to write.\nEnding....\n"},
      {"--make-definition with the names swapped",
       {"sales.def"},
       true,
       {"--make-definition", "--overwrite", "sales.def", "new.txt"},
       "new.txt exists and sales.def looks like a definition file: the ASCII file comes first, "
       "then the definition file.\n"},
      {"--make-definition over a device",
       {},
       true,
       {"--make-definition", "--overwrite", "new.txt", "/dev/null"},
       "/dev/null is not a plain file (a device, a pipe or a socket): only plain files are "
       "replaced.\n"},
      {"--make-definition over a pipe",
       {},
       true,
       {"--make-definition", "--overwrite", "new.txt", "pipe"},
       "pipe is not a plain file (a device, a pipe or a socket): only plain files are "
       "replaced.\n"},
  };
  std::filesystem::create_directory("dir");
  ::mkfifo("pipe", 0600);
  Write("m.def", memo_def);
  Write("new.txt", "a,b\r\n");
  ASSERT_EQ(Loadtab({"--batch", "m.def", "new.txt", "mtab.dbf"}), 0);
  const std::string mtab = Read("mtab.dbf") + Read("mtab.dbt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    headless::Reset();
    for (const std::string& name : c.files) Write(name, name);
    // --make-definition writes to stderr itself, the others through the console.
    ::testing::internal::CaptureStderr();
    const int status = c.loadtab ? Loadtab(c.args) : Dumptab(c.args);
    const std::string direct = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(Stderr() + direct, c.output);
    for (const std::string& name : c.files) EXPECT_EQ(Read(name), name);
    EXPECT_EQ(Read("m.def"), memo_def);
    EXPECT_EQ(Read("new.txt"), "a,b\r\n");
    EXPECT_EQ(Read("mtab.dbf") + Read("mtab.dbt"), mtab);
    EXPECT_FALSE(Exists("data.v2") || Exists("in2.dbf") || Exists("t.dbf") || Exists("report.txt"));
    EXPECT_EQ(Temporaries(), std::vector<std::string>{});
    for (const std::string& name : c.files) std::filesystem::remove(name);
  }
}

// A replaced table: the file a link names is replaced and the link stays,
// the companions take the old table's mode, and an old companion the new
// table lacks goes with it.
TEST_F(FileRules, AReplacedTableTakesItsCompanionsAlong) {
  struct Case {
    std::string what;
    std::string definition;
    std::vector<std::string> options;
    std::vector<std::string> present;  // in real/ afterwards
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {"rebuilt without --encoding: the old .cpg goes",
       Definition({"5,C,NAME", "20,M,NOTE"}),
       {},
       {"t.dbf", "t.dbt"},
       {"t.cpg"}},
      {"rebuilt without M fields: the old .dbt goes",
       Definition({"5,C,NAME", "10,C,NOTE"}),
       {"--encoding", "cp1252"},
       {"t.dbf", "t.cpg"},
       {"t.dbt"}},
      {"memo field and --encoding",
       Definition({"5,C,NAME", "20,M,NOTE"}),
       {"--encoding", "cp1252"},
       {"t.dbf", "t.dbt", "t.cpg"},
       {}},
  };
  std::filesystem::create_directory("real");
  Write("x.txt", "one,first memo\r\ntwo,second\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    headless::Reset();
    for (const char* name : {"real/t.dbf", "real/t.dbt", "real/t.cpg"}) {
      Write(name, "old");
      ::chmod(name, 0600);
    }
    std::filesystem::remove("link.dbf");
    std::filesystem::create_symlink("real/t.dbf", "link.dbf");
    Write("x.def", c.definition);
    std::vector<std::string> args = {"--batch", "--overwrite"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"x.def", "x.txt", "link.dbf"});
    ASSERT_EQ(Loadtab(args), 0) << Stderr();
    EXPECT_EQ(Stderr(), "2 records written to link.dbf.\n");
    EXPECT_TRUE(std::filesystem::is_symlink("link.dbf"));
    for (const std::string& name : c.present) {
      EXPECT_NE(Read("real/" + name), "old") << name;
      EXPECT_EQ(ModeOf("real/" + name), 0600u) << name;
    }
    for (const std::string& name : c.absent) EXPECT_FALSE(Exists("real/" + name)) << name;
    EXPECT_FALSE(Exists("link.dbt") || Exists("link.cpg"));
    EXPECT_EQ(Temporaries("real"), std::vector<std::string>{});
    EXPECT_EQ(Temporaries(), std::vector<std::string>{});
  }
  // The memo text is found through the link as the table is read back.
  headless::Reset();
  EXPECT_EQ(Dumptab({"--batch", "link.dbf", "out.txt"}), 0) << Stderr();
  EXPECT_EQ(Read("out.txt"), "\"one\",\"first memo\"\r\n\"two\",\"second\"\r\n");
}

// On the screen the companions are checked at each F2, the fields being
// what the editor made them: the memo file of another table stops the save;
// the files of the run's own first save are replaced by the next.
TEST_F(FileRules, EachSaveOnTheScreenChecksTheCompanions) {
  Write("m.def", Definition({"5,C,NAME", "20,M,NOTE"}));
  Write("x.txt", "a,first\r\n");
  Write("x.dbt", "not ours");
  Type({F2});
  Type({Enter});
  Type({Esc});
  EXPECT_EQ(Loadtab({"m.def", "x.txt", "x.dbf"}), 0);
  EXPECT_EQ(headless::PendingKeys(), 0);
  EXPECT_EQ(Read("x.dbt"), "not ours");
  EXPECT_FALSE(Exists("x.dbf"));

  std::filesystem::remove("x.dbt");
  headless::Reset();
  Type({F2});
  Type({F2});
  Type({Esc});
  EXPECT_EQ(Loadtab({"m.def", "x.txt", "x.dbf"}), 0);
  EXPECT_EQ(headless::PendingKeys(), 0);
  // One beep with each save's message, none of a refusal.
  EXPECT_EQ(headless::BeepCount(), 2);
  EXPECT_EQ(Dumptab({"--batch", "x.dbf", "out.txt"}), 0);
  EXPECT_EQ(Read("out.txt"), "\"a\",\"first\"\r\n");
  EXPECT_EQ(Temporaries(), std::vector<std::string>{});
}

// Names once fixed for temporaries are no longer used: a link planted there
// is never followed.
TEST_F(FileRules, LinksPlantedAtOldTemporaryNamesAreLeftAlone) {
  Write("victim", "keep me");
  for (const char* name : {"t.cpg.new", "t.def.new", "new.def.new"})
    std::filesystem::create_symlink("victim", name);
  Write("t.def", Definition({"5,C,NAME"}));
  Write("t.txt", "a\r\n");
  EXPECT_EQ(Loadtab({"--batch", "--encoding", "cp1252", "t.def", "t.txt", "t.dbf"}), 0);
  EXPECT_EQ(Loadtab({"--make-definition", "--overwrite", "t.txt", "t.def"}), 0);
  EXPECT_EQ(Dumptab({"--batch", "--definition", "t.dbf", "new.txt"}), 0);
  EXPECT_EQ(Read("victim"), "keep me");
}

}  // namespace
}  // namespace reliability
