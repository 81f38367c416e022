#include "dumptab/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/file_size_limit.h"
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

// Lines of the given lengths (the last two bytes CR LF), each of its own
// letter, so that a line written twice or left out shows.
std::vector<std::string> Lines(const std::vector<std::size_t>& lengths) {
  std::vector<std::string> lines;
  for (std::size_t length : lengths) {
    std::string line(length - 2, static_cast<char>('a' + lines.size() % 26));
    lines.push_back(line + "\r\n");
  }
  return lines;
}

// Writes the lines, each ended as a record; one in pieces when pieces.
void PutLines(OutputFile& out, const std::vector<std::string>& lines, bool pieces) {
  for (const std::string& line : lines) {
    if (pieces) {
      for (std::size_t at = 0; at < line.size(); at += 1000) out.Write(line.substr(at, 1000));
    } else {
      char* at = out.Reserve(line.size());
      std::memcpy(at, line.data(), line.size());
      out.Commit(at + line.size());
    }
    out.EndRecord();
  }
}

// A disk that fills while the writer thread works through the buffers: the
// first failure is reported, and the records counted are the lines that are
// in the file whole, however the lines fall on the buffers.
TEST_F(DumptabOutputFile, AWriteThatFailsBehindTheLinesCountsTheLinesInTheFile) {
  constexpr std::size_t Buffer = OutputFile::BufferSize;
  struct Case {
    std::string what;
    std::vector<std::size_t> lengths;
    bool pieces;
    rlim_t limit;  // bytes the file may hold
  };
  const std::vector<std::size_t> short_lines(40000, 100);        // 4 MB: every buffer
  const std::vector<std::size_t> long_lines(9, Buffer / 2 + 3);  // across the buffers
  const Case cases[] = {
      {"in the first buffer", short_lines, false, 250},
      {"at a line's end", short_lines, false, 300},
      {"in a later buffer", short_lines, false, 3 * Buffer + 12345},
      {"in the last buffer, at the close", short_lines, false, 3900000},
      {"lines across buffers", long_lines, true, 2 * Buffer + 7},
      {"lines across buffers, at the end of one", long_lines, true, 3 * (Buffer / 2 + 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> lines = Lines(c.lengths);
    std::string all;
    for (const std::string& line : lines) all += line;
    ASSERT_LT(c.limit, all.size());

    OutputFile out;
    ASSERT_EQ(out.Create(Path("limited")), 0);
    int error = 0;
    {
      testsupport::FileSizeLimit limit(c.limit);
      PutLines(out, lines, c.pieces);
      error = out.Close();
    }
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(out.error(), EFBIG);
    const std::string file = Read(Path("limited"));
    EXPECT_EQ(file, all.substr(0, c.limit)) << "the bytes up to the failure, in order";
    std::int64_t whole = 0;
    for (std::size_t at = 0; whole < static_cast<std::int64_t>(lines.size()) &&
                             at + lines[static_cast<std::size_t>(whole)].size() <= file.size();
         ++whole)
      at += lines[static_cast<std::size_t>(whole)].size();
    EXPECT_EQ(out.RecordsInFile(), whole);
  }
}

TEST_F(DumptabOutputFile, CountsEveryRecordOfAFileWrittenInFull) {
  const std::vector<std::string> lines = Lines(std::vector<std::size_t>(30000, 99));
  OutputFile out;
  ASSERT_EQ(out.Create(Path("whole")), 0);
  PutLines(out, lines, false);
  EXPECT_EQ(out.Close(), 0);
  EXPECT_EQ(out.RecordsInFile(), 30000);
  EXPECT_EQ(Read(Path("whole")).size(), 30000u * 99);
}

// A signal while the writer waits for a pipe's reader, with buffers handed
// over and one filling: once the reader reads on, every committed byte
// arrives, once and in order, and nothing of the line not yet committed.
TEST_F(DumptabOutputFile, ASignalWritesOutTheBuffersTheWriterHasNot) {
  const std::string path = Path("pipe");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::string expected;
  for (std::size_t i = 0; expected.size() < 2 * OutputFile::BufferSize + 5000; ++i) {
    expected += std::to_string(i) + "\r\n";
  }
  OutputFile out;
  ASSERT_EQ(out.Create(path), 0);
  // Two buffers handed over (the pipe holds a part of the first) and one filling.
  out.Write(expected);
  char* at = out.Reserve(9);
  std::memcpy(at, "half a li", 9);

  std::string got;
  std::thread drain([&] {
    const int flags = ::fcntl(reader, F_GETFL);
    ::fcntl(reader, F_SETFL, flags & ~O_NONBLOCK);
    char block[65536];
    for (ssize_t n; (n = ::read(reader, block, sizeof block)) > 0;) got.append(block, n);
  });
  out.CloseFromSignal();
  drain.join();
  ::close(reader);
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected) << "the bytes differ";
  EXPECT_EQ(out.Close(), 0) << "nothing left to write or close";
}

}  // namespace
}  // namespace dumptab
