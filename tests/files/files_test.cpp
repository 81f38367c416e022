#include "platform/files/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/scratch_dir.h"
#include "tests/support/unprivileged.h"

namespace files {
namespace {

class FileUtilities : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return scratch.File(name); }
  void Touch(const std::string& name) const { std::ofstream(Path(name)) << "x"; }

  testsupport::ScratchDir scratch;
};

TEST_F(FileUtilities, FileExists) {
  Touch("data.txt");
  Touch(".hidden");
  Touch("a[1].txt");
  Touch(std::string(65, 'n'));
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(Path("only-dirs").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(Path("only-dirs/inner").c_str(), 0755), 0);
  ASSERT_EQ(symlink("missing-target", Path("dangling").c_str()), 0);

  const struct {
    std::string name;
    int expected;
  } cases[] = {
      {Path("data.txt"), -1},
      {Path("missing.txt"), 0},
      {"", 0},
      {Path(std::string(65, 'n')), -1},  // 64 characters was a DOS limit only
      {Path(".hidden"), -1},
      {Path("sub"), 0},
      {Path("*.txt"), -1},
      {Path("d?ta.*"), -1},
      {Path("*.dbf"), 0},
      {Path(".h*"), -1},
      {Path("*hidden"), -1},  // a wildcard matches dot files too
      {Path("only-dirs/*"), 0},
      {Path("a[1].txt"), -1},  // brackets are no wildcards when the name exists as typed
      {Path("dangling"), 0},
      {Path("sub\\*"), 0},
      {std::string(PATH_MAX, 'x'), 0},
      {Path("data.txt") + std::string(1, '\0') + "junk", 0},
      {"/nonexistent-directory-for-this-test/x", 0},
      {Path("data.txt/x"), 0},  // a file used as a directory
      {"/dev/null", -1},        // not a directory, so it counts
  };
  for (const auto& c : cases) EXPECT_EQ(FileExists(c.name), c.expected) << c.name;
}

TEST_F(FileUtilities, FileExistsInAnUnreadableDirectory) {
  ASSERT_EQ(mkdir(Path("locked").c_str(), 0755), 0);
  Touch("locked/file");
  testsupport::RunUnprivileged(scratch.path(), [&] {
    ASSERT_EQ(chmod(Path("locked").c_str(), 0), 0);
    EXPECT_EQ(FileExists(Path("locked/file")), 0);
    EXPECT_EQ(FileExists(Path("locked/*")), 0);
    chmod(Path("locked").c_str(), 0755);
  });
}

TEST_F(FileUtilities, DeleteFileIgnoresEveryFailure) {
  Touch("gone.txt");
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
  DeleteFile(Path("gone.txt"));
  EXPECT_EQ(FileExists(Path("gone.txt")), 0);
  DeleteFile(Path("gone.txt"));
  DeleteFile("");
  DeleteFile(Path("sub"));
  DeleteFile(std::string(PATH_MAX + 10, 'x'));
  Touch("star.txt");
  DeleteFile(Path("*.txt"));  // no wildcards: only a file named "*.txt" would go
  EXPECT_EQ(FileExists(Path("star.txt")), -1);
  struct stat info;
  EXPECT_EQ(stat(Path("sub").c_str(), &info), 0);
}

TEST_F(FileUtilities, SameFileFollowsLinksAndFileLengthReadsTheFile) {
  Touch("a");
  Touch("b");
  ASSERT_EQ(symlink(Path("a").c_str(), Path("link").c_str()), 0);
  EXPECT_TRUE(SameFile(Path("a"), Path("link")));
  EXPECT_TRUE(SameFile(Path("a"), scratch.path() + "/./a"));
  EXPECT_FALSE(SameFile(Path("a"), Path("b")));
  EXPECT_FALSE(SameFile(Path("a"), Path("none")));
  EXPECT_FALSE(SameFile(Path("none"), Path("none")));
  EXPECT_EQ(FileLength(Path("a")), 1);
  EXPECT_EQ(FileLength(Path("none")), 0);
  EXPECT_EQ(FileLength(""), 0);
}

TEST_F(FileUtilities, DiskFree) {
  const std::int64_t here = DiskFree(Path("output.txt"));
  EXPECT_GT(here, 0);
  // The file need not exist; the directory holding it is asked.
  EXPECT_EQ(DiskFree(Path("another-name.dbf")) > 0, true);
  EXPECT_GT(DiskFree("relative-name-in-the-current-directory.txt"), 0);
  EXPECT_GT(DiskFree("/"), 0);
  EXPECT_GT(DiskFree("/file-at-the-root"), 0);
  // A directory not made yet counts with the file system it would be on.
  EXPECT_EQ(DiskFree(Path("no-such-dir/out.txt")) > 0, true);
  EXPECT_EQ(DiskFree(Path("no/such/dirs/out.txt")) > 0, true);
  EXPECT_GT(DiskFree("no-such-relative-dir/out.txt"), 0);
  EXPECT_EQ(DiskFree(std::string("a\0b", 3)), 0);
  static_assert(sizeof(DiskFree("")) == 8);
}

}  // namespace
}  // namespace files
