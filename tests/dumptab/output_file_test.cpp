#include "dumptab/output_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/scratch_dir.h"

namespace dumptab {
namespace {

namespace fs = std::filesystem;

class ScratchFiles : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return scratch.File(name); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  testsupport::ScratchDir scratch;
};

using DumptabOutputFile = ScratchFiles;

TEST_F(DumptabOutputFile, WritesMoreThanItsBufferUnchanged) {
  std::string data;
  for (std::size_t i = 0; data.size() < 2 * OutputFile::BufferSize + 77; ++i) {
    data += static_cast<char>(i * 7 % 251);
  }
  OutputFile out;
  ASSERT_EQ(out.Create(Path("big")), 0);
  out.Write(data.substr(0, 10));
  char* at = out.Reserve(5);
  std::copy(data.begin() + 10, data.begin() + 15, at);
  out.Commit(at + 5);
  out.Write(data.substr(15));
  EXPECT_EQ(out.Close(), 0);
  EXPECT_EQ(Read(Path("big")), data);
}

TEST_F(DumptabOutputFile, ReplacesALongerFile) {
  std::ofstream(Path("old")) << std::string(1000, 'x');
  OutputFile out;
  ASSERT_EQ(out.Create(Path("old")), 0);
  out.Write("new");
  EXPECT_EQ(out.Close(), 0);
  EXPECT_EQ(Read(Path("old")), "new");
}

TEST_F(DumptabOutputFile, ReportsTheErrorOfAFullDisk) {
  fs::create_symlink("/dev/full", Path("full"));
  OutputFile out;
  ASSERT_EQ(out.Create(Path("full")), 0);
  out.Write("a line\r\n");
  EXPECT_EQ(out.error(), 0) << "buffered, not written yet";
  EXPECT_EQ(out.Close(), ENOSPC);
}

TEST_F(DumptabOutputFile, ReportsAFailedCreate) {
  OutputFile out;
  EXPECT_EQ(out.Create(Path("missing/out.txt")), ENOENT);
  out.Write("dropped");
  EXPECT_EQ(out.Close(), ENOENT);
}

TEST_F(DumptabOutputFile, ASignalWritesOutTheCommittedLinesOnly) {
  OutputFile out;
  ASSERT_EQ(out.Create(Path("cut")), 0);
  out.Write("line 1\r\n");
  char* at = out.Reserve(16);
  std::memcpy(at, "half a li", 9);  // not committed: the line was being built
  out.CloseFromSignal();
  EXPECT_EQ(Read(Path("cut")), "line 1\r\n");
  EXPECT_EQ(out.Close(), 0) << "nothing left to write or close";
  EXPECT_EQ(Read(Path("cut")), "line 1\r\n");
}

}  // namespace
}  // namespace dumptab
