#include "ascii/block_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>

#include "ascii/item_reader.h"
#include "tests/support/scratch_dir.h"

namespace ascii {
namespace {

using testsupport::ScratchDir;

// Bytes of every value.
std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Every block as the reader hands it over, with the guarantees of each:
// the sentinel behind it, and the last byte taken before it.
std::string ReadAll(BlockReader& reader, std::size_t stop_after = std::string::npos) {
  std::string seen;
  char last = '\n';
  while (seen.size() < stop_after && reader.Refill()) {
    EXPECT_EQ(*reader.end, BlockReader::Sentinel);
    EXPECT_EQ(reader.next[-1], last) << "at " << seen.size();
    seen.append(reader.next, reader.end);
    last = reader.end[-1];
    reader.next = reader.end;
  }
  return seen;
}

// Files from SizeReadAhead on are read ahead by a thread; smaller ones are not.
TEST(BlockReader, ReadsLargeFilesWholeInEveryBlockSize) {
  ScratchDir dir;
  const std::string bytes = RandomBytes(BlockReader::SizeReadAhead + 12345, 7);
  const std::string path = dir.Write("large.bin", bytes);
  for (std::size_t block :
       {std::size_t{4096}, BlockReader::DefaultBlockSize, std::size_t{1} << 20}) {
    SCOPED_TRACE(block);
    BlockReader reader(block);
    ASSERT_EQ(reader.Open(path), 0);
    EXPECT_EQ(ReadAll(reader), bytes);
    EXPECT_EQ(reader.Error(), 0);
    EXPECT_EQ(reader.Peek(), -1);
  }
}

// The progress line's count: every byte taken, in blocks read here and read
// ahead, from 0 again for the next file; the size of a regular file alone.
TEST(BlockReader, CountsTheBytesTakenAndKnowsTheFilesSize) {
  ScratchDir dir;
  for (std::size_t size : {std::size_t{10000}, BlockReader::SizeReadAhead + 5000}) {
    SCOPED_TRACE(size);
    const std::string path = dir.Write("bytes.bin", RandomBytes(size, 3));
    BlockReader reader(4096);
    ASSERT_EQ(reader.Open(path), 0);
    EXPECT_EQ(reader.Size(), static_cast<std::int64_t>(size));
    std::int64_t taken = 0;
    while (reader.Peek() != -1) {
      if (taken % 997 == 0) {
        ASSERT_EQ(reader.BytesTaken(), taken);
      }
      reader.Take();
      ++taken;
    }
    EXPECT_EQ(taken, static_cast<std::int64_t>(size));
    EXPECT_EQ(reader.BytesTaken(), taken);
    ASSERT_EQ(reader.Open(path), 0);
    EXPECT_EQ(reader.BytesTaken(), 0);
  }
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const int saved = ::dup(STDIN_FILENO);
  ::dup2(ends[0], STDIN_FILENO);
  BlockReader reader;
  EXPECT_EQ(reader.OpenStandardInput(), 0);
  EXPECT_EQ(reader.Size(), -1);
  reader.Close();
  ::dup2(saved, STDIN_FILENO);
  for (int fd : {saved, ends[0], ends[1]}) ::close(fd);
}

// A reader closed or opened again while its thread reads ahead: the thread
// ends, and the next file is read from its start.
TEST(BlockReader, ClosedOrReopenedWhileReadingAhead) {
  ScratchDir dir;
  const std::string first = RandomBytes(BlockReader::SizeReadAhead * 2, 1);
  const std::string second = RandomBytes(BlockReader::SizeReadAhead + 1, 2);
  const std::string first_path = dir.Write("first.bin", first);
  const std::string second_path = dir.Write("second.bin", second);
  BlockReader reader;
  ASSERT_EQ(reader.Open(first_path), 0);
  const std::string start = ReadAll(reader, std::size_t{2} << 20);
  EXPECT_EQ(start, first.substr(0, start.size()));
  ASSERT_EQ(reader.Open(second_path), 0);
  EXPECT_EQ(ReadAll(reader), second);
  ASSERT_EQ(reader.Open(first_path), 0);
  ReadAll(reader, std::size_t{3} << 20);
  reader.Close();
  EXPECT_EQ(reader.Peek(), -1);
}

// The bytes a block ends inside of, carried over before the next block:
// there whole, after the byte taken before them, at their offsets in the
// file; more than a block is left to the caller; at the end of the data
// they stay in view. On a small file and on one read ahead, at random
// places of each buffer.
TEST(BlockReader, CarriesTheBytesTheBlockEndsInsideOf) {
  ScratchDir dir;
  constexpr std::size_t block = 512;
  for (const std::size_t size : {std::size_t{3000}, BlockReader::SizeReadAhead + 3000}) {
    SCOPED_TRACE(size);
    const std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
    BlockReader reader(block);
    ASSERT_EQ(reader.Open(dir.Write("carry.bin", bytes)), 0);
    std::mt19937 random(7);
    std::size_t at = 0;  // the offset of next in the file
    const auto in_view = [&] {
      const auto n = static_cast<std::size_t>(reader.end - reader.next);
      ASSERT_EQ(reader.BytesTaken(), static_cast<std::int64_t>(at));
      ASSERT_EQ(std::string(reader.next, n), bytes.substr(at, n));
      ASSERT_EQ(*reader.end, BlockReader::Sentinel);
      if (at > 0) {
        ASSERT_EQ(reader.next[-1], bytes[at - 1]);
      }
    };
    int carries = 0;
    for (bool more = reader.Refill(); more;) {
      const auto left = static_cast<std::size_t>(reader.end - reader.next);
      const std::size_t taken = random() % (left + 1);
      reader.next += taken;
      at += taken;
      switch (reader.Carry()) {
        case BlockReader::Carried::Yes:
          ++carries;
          break;
        case BlockReader::Carried::TooLong:
          EXPECT_GT(left - taken, block);
          in_view();
          at += left - taken;
          reader.next = reader.end;
          more = reader.Refill();
          break;
        case BlockReader::Carried::Ended:
          EXPECT_EQ(at + (left - taken), size);
          more = false;
          break;
      }
      in_view();
    }
    EXPECT_GT(carries, static_cast<int>(size / block / 2));
    EXPECT_EQ(reader.Error(), 0);
  }
}

// The items of a file read ahead, each where the reading thread's blocks
// split it.
TEST(BlockReader, ItemsAcrossTheBlocksReadAhead) {
  ScratchDir dir;
  std::string text;
  const int lines = 400000;  // 9 MB
  for (int i = 0; i < lines; ++i)
    text += std::to_string(i) + ",\"name, " + std::to_string(i * 7) + "\"\r\n";
  const std::string path = dir.Write("items.txt", text);
  ItemReader reader;
  ASSERT_EQ(reader.Open(path), 0);
  std::string item;
  for (int i = 0; i < lines; ++i) {
    reader.ReadWhole(item);
    ASSERT_EQ(item, std::to_string(i));
    reader.ReadWhole(item);
    ASSERT_EQ(item, "name, " + std::to_string(i * 7));
    ASSERT_TRUE(reader.LineEnded());
  }
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(reader.Error(), 0);
}

// Counts the checks asked before each block in context: the third says stop.
bool StopAtThirdCheck(void* context) { return ++*static_cast<int*>(context) >= 3; }

// An item that runs across blocks without end is stopped between two of
// them once the check says so, whatever the reader reads from, and the
// data ends there: the record loop above then sees the stop.
TEST(BlockReader, CheckAskedBeforeEveryBlockOfALongItemStopsIt) {
  ScratchDir dir;
  const std::string unquoted(BlockReader::SizeReadAhead * 2, 'A');
  const std::string quoted = "\"" + std::string(BlockReader::SizeReadAhead * 2, ',');
  const struct {
    const char* name;
    std::string path;
    bool whole;  // ReadWhole, else Read keeping 10 bytes
  } cases[] = {
      {"an unquoted item of a large file", dir.Write("unquoted.txt", unquoted), false},
      {"an unclosed quotation mark", dir.Write("quoted.txt", quoted), true},
      {"a device that never ends", "/dev/zero", false},
      {"a device that never ends, whole", "/dev/zero", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ItemReader reader(4096);
    ASSERT_EQ(reader.Open(c.path), 0);
    int checks_asked = 0;
    reader.SetWaitCheck(StopAtThirdCheck, &checks_asked);
    std::string item;
    char kept[10];
    std::size_t size = 0;
    if (c.whole) {
      reader.ReadWhole(item);
      size = item.size();
    } else {
      size = reader.Read(kept, sizeof kept);
    }
    EXPECT_EQ(checks_asked, 3);
    EXPECT_TRUE(reader.WaitEnded());
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(reader.Error(), 0);
    // Four blocks read (the item's first two without asking), less the
    // quotation mark.
    const std::size_t read = c.whole ? (c.path == "/dev/zero" ? 16384u : 16383u) : sizeof kept;
    EXPECT_EQ(size, read);
  }
  // Short items that lie across two blocks never ask: the record loop asks
  // for them, once per so many records.
  std::string items;
  for (int i = 0; i < 3000; ++i) items += "item " + std::to_string(i) + ",\"quoted\"\r\n";
  ItemReader reader(4096);
  ASSERT_EQ(reader.Open(dir.Write("short.txt", items)), 0);
  int checks_asked = 0;
  reader.SetWaitCheck(StopAtThirdCheck, &checks_asked);
  std::string item;
  while (!reader.AtEnd()) reader.ReadWhole(item);
  EXPECT_EQ(checks_asked, 0);
  EXPECT_FALSE(reader.WaitEnded());
}

}  // namespace
}  // namespace ascii
