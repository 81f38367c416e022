#include "platform/staging/staging.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/staging/file_calls.h"
#include "tests/support/scratch_dir.h"

namespace staging {
namespace {

using testsupport::ScratchDir;

// The names in the directory, sorted.
std::vector<std::string> Names(const ScratchDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void WriteTemporary(const StagedFile& file, std::string_view bytes) {
  const int fd = ::open(file.temp_path.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0) << file.temp_path;
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

class StagingTest : public ::testing::Test {
 protected:
  void TearDown() override { Calls() = DefaultFileCalls(); }
  ScratchDir dir_;
};

TEST_F(StagingTest, TemporaryIsNamedAfterItsFileBesideTheFileALinkNames) {
  std::filesystem::create_directory(dir_.File("real"));
  dir_.Write("real/t.dbf", "old");
  ::symlink("real/t.dbf", dir_.File("link.dbf").c_str());
  Stage stage("loadtab");
  ASSERT_EQ(stage.Add(dir_.File("link.dbf")), 0);
  const StagedFile& file = stage.file(0);
  EXPECT_EQ(file.path, dir_.File("real/t.dbf"));
  EXPECT_TRUE(file.replaces);
  const std::string name = std::filesystem::path(file.temp_path).filename().string();
  EXPECT_EQ(std::filesystem::path(file.temp_path).parent_path(), dir_.File("real"));
  EXPECT_EQ(name.rfind(".t.dbf.loadtab-", 0), 0u) << name;
  EXPECT_EQ(name.size(), std::string(".t.dbf.loadtab-").size() + 6) << name;
  WriteTemporary(file, "new");
  std::string failed;
  ASSERT_EQ(stage.Commit(false, failed), 0);
  EXPECT_EQ(dir_.Read("real/t.dbf"), "new");
  EXPECT_TRUE(std::filesystem::is_symlink(dir_.File("link.dbf")));
  EXPECT_EQ(Names(dir_), (std::vector<std::string>{"link.dbf", "real"}));
}

TEST_F(StagingTest, NewFilesTakeTheModeOfTheFilesTheyReplace) {
  const struct {
    mode_t old_mode;  // 0: no old file
    mode_t expected;
  } cases[] = {{0600, 0600}, {0640, 0640}, {0444 | 0200, 0644}, {0, 0666 & ~022}};
  const mode_t umask_before = ::umask(022);
  for (const auto& c : cases) {
    const std::string path = dir_.File("f");
    std::filesystem::remove(path);
    if (c.old_mode != 0) {
      dir_.Write("f", "old");
      ::chmod(path.c_str(), c.old_mode);
    }
    Stage stage("dumptab");
    ASSERT_EQ(stage.Add(path), 0);
    std::string failed;
    ASSERT_EQ(stage.Commit(false, failed), 0);
    EXPECT_EQ(ModeOf(path), c.expected) << std::oct << c.old_mode;
  }
  ::umask(umask_before);
}

TEST_F(StagingTest, OnlyPlainFilesAreReplaced) {
  std::filesystem::create_directory(dir_.File("d"));
  ::mkfifo(dir_.File("fifo").c_str(), 0600);
  Stage stage("loadtab");
  EXPECT_EQ(stage.Add(dir_.File("d")), EISDIR);
  EXPECT_EQ(stage.Add(dir_.File("fifo")), EPERM);
  EXPECT_EQ(stage.Add("/dev/null"), EPERM);
  EXPECT_EQ(stage.Add(dir_.File("none/f")), ENOENT);
  EXPECT_TRUE(stage.files().empty());
  EXPECT_EQ(Names(dir_), (std::vector<std::string>{"d", "fifo"}));
}

TEST_F(StagingTest, AbandonedOrDroppedStageLeavesEveryFileAsItWas) {
  dir_.Write("t.dbf", "old table");
  dir_.Write("t.dbt", "old memo");
  for (bool drop : {false, true}) {
    {
      Stage stage("loadtab");
      ASSERT_EQ(stage.Add(dir_.File("t.dbf")), 0);
      ASSERT_EQ(stage.Add(dir_.File("t.cpg")), 0);
      stage.Retire(dir_.File("t.dbt"));
      WriteTemporary(stage.file(0), "new table");
      if (!drop) stage.Abandon();
    }
    EXPECT_EQ(Names(dir_), (std::vector<std::string>{"t.dbf", "t.dbt"})) << drop;
    EXPECT_EQ(dir_.Read("t.dbf"), "old table");
  }
}

TEST_F(StagingTest, CommitRenamesAllAndRemovesTheRetired) {
  dir_.Write("t.dbf", "old table");
  dir_.Write("t.dbt", "old memo");
  dir_.Write("t.cpg", "old cpg");
  Stage stage("loadtab");
  ASSERT_EQ(stage.Add(dir_.File("t.dbf")), 0);
  ASSERT_EQ(stage.Add(dir_.File("t.dbt")), 0);
  stage.Retire(dir_.File("t.cpg"));
  WriteTemporary(stage.file(0), "new table");
  WriteTemporary(stage.file(1), "new memo");
  std::string failed;
  ASSERT_EQ(stage.Commit(true, failed), 0);
  EXPECT_EQ(Names(dir_), (std::vector<std::string>{"t.dbf", "t.dbt"}));
  EXPECT_EQ(dir_.Read("t.dbf"), "new table");
  EXPECT_EQ(dir_.Read("t.dbt"), "new memo");
}

// A rename or a flush that fails at any of the files leaves all of them as
// they were: those renamed before it are put back.
int FailingCall = 0;
int CallsSoFar = 0;
bool Fails() { return ++CallsSoFar == FailingCall; }

TEST_F(StagingTest, FailedCommitPutsBackTheFilesRenamedBeforeIt) {
  const struct {
    const char* call;
    int failing;
  } cases[] = {{"rename", 1}, {"rename", 2}, {"rename", 3}, {"fsync", 1}, {"fsync", 3}};
  for (const auto& c : cases) {
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directory(dir_.path());
    dir_.Write("t.dbf", "old table");
    dir_.Write("t.dbt", "old memo");
    dir_.Write("u.cpg", "old cpg");
    FailingCall = c.failing;
    CallsSoFar = 0;
    Stage stage("loadtab");
    // t.cpg is new: put back means removed.
    for (const char* name : {"t.dbf", "t.dbt", "t.cpg"}) ASSERT_EQ(stage.Add(dir_.File(name)), 0);
    stage.Retire(dir_.File("u.cpg"));
    for (const StagedFile& file : stage.files()) WriteTemporary(file, "new");
    if (std::string(c.call) == "rename") {
      Calls().rename = [](const char* from, const char* to) {
        if (Fails()) {
          errno = EXDEV;
          return -1;
        }
        return ::rename(from, to);
      };
    } else {
      Calls().fsync = [](int fd) {
        if (Fails()) {
          errno = EIO;
          return -1;
        }
        return ::fsync(fd);
      };
    }
    std::string failed;
    EXPECT_EQ(stage.Commit(true, failed), c.call == std::string("rename") ? EXDEV : EIO);
    Calls() = DefaultFileCalls();
    const char* names[] = {"t.dbf", "t.dbt", "t.cpg"};
    EXPECT_EQ(failed, dir_.File(names[c.failing - 1])) << c.call << c.failing;
    EXPECT_EQ(Names(dir_), (std::vector<std::string>{"t.dbf", "t.dbt", "u.cpg"}))
        << c.call << " " << c.failing;
    EXPECT_EQ(dir_.Read("t.dbf"), "old table") << c.call << c.failing;
    EXPECT_EQ(dir_.Read("t.dbt"), "old memo") << c.call << c.failing;
  }
}

// A link planted where the temporary would go is never followed: the
// temporary takes another name and the link's target stays as it was.
std::string Planted;
TEST_F(StagingTest, PlantedLinkAtATemporaryNameIsNotFollowed) {
  dir_.Write("victim", "keep me");
  Planted = dir_.File("victim");
  Calls().open = [](const char* path, int flags, mode_t mode) {
    static bool planted = false;
    if (!planted && (flags & O_CREAT) != 0) {
      planted = true;
      ::symlink(Planted.c_str(), path);
    }
    return ::open(path, flags, mode);
  };
  Stage stage("loadtab");
  ASSERT_EQ(stage.Add(dir_.File("t.dbf")), 0);
  WriteTemporary(stage.file(0), "new");
  std::string failed;
  ASSERT_EQ(stage.Commit(false, failed), 0);
  EXPECT_EQ(dir_.Read("victim"), "keep me");
  EXPECT_EQ(dir_.Read("t.dbf"), "new");
}

// A signal that ends the program removes the temporaries first, and the
// program still ends by that signal.
TEST_F(StagingTest, EndingSignalRemovesTheTemporaries) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGXFSZ}) {
    dir_.Write("t.dbf", "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::signal(sig, SIG_DFL);
      Stage stage("loadtab");
      if (stage.Add(dir_.File("t.dbf")) != 0 || stage.Add(dir_.File("t.dbt")) != 0) ::_exit(3);
      ::raise(sig);
      ::_exit(4);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << " status " << status;
    EXPECT_EQ(Names(dir_), std::vector<std::string>{"t.dbf"}) << sig;
    EXPECT_EQ(dir_.Read("t.dbf"), "old");
  }
}

// A signal the program handles itself may not end it (a timer's alarm): the
// temporaries stay for the stage to commit.
volatile sig_atomic_t Alarms = 0;
TEST_F(StagingTest, ASignalTheProgramHandlesIsLeftToItsHandler) {
  struct sigaction counting {};
  counting.sa_handler = [](int) { Alarms = Alarms + 1; };
  sigemptyset(&counting.sa_mask);
  struct sigaction before {};
  sigaction(SIGALRM, &counting, &before);
  {
    Stage stage("loadtab");
    ASSERT_EQ(stage.Add(dir_.File("t.dbf")), 0);
    ::raise(SIGALRM);
    EXPECT_EQ(Alarms, 1);
    EXPECT_TRUE(std::filesystem::exists(stage.file(0).temp_path));
    std::string failed;
    EXPECT_EQ(stage.Commit(false, failed), 0);
  }
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"t.dbf"});
  sigaction(SIGALRM, &before, nullptr);
}

}  // namespace
}  // namespace staging
