// The one table of item cases: what the rules make of each input, checked
// through the reference reader, and through ItemReader in every scan (chosen
// as the program chooses it, when the reader is made), every public way of
// reading an item, at every block size from 1 to 64 bytes and at the real
// one.
#include "ascii/item_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ascii/item_reader.h"
#include "ascii/item_reader_scan.h"
#include "tests/support/scratch_dir.h"

namespace ascii {
namespace {

using testsupport::ScratchDir;

struct ItemOptions {
  std::size_t capacity = 300;  // the bytes of each item kept
  bool lines = false;          // one record per line
};

// items: each cut to the capacity and followed by "|" where a line end or
// the end of the data ended it (LineEnded).
struct ItemCase {
  std::string input;
  char delimiter;
  ItemOptions options;
  std::vector<std::string> items;
  int unclosed = 0;  // the quoted items whose closing mark never came
};

std::string Quoted(std::string text) { return '"' + text + '"'; }

const std::vector<ItemCase>& ItemCases() {
  static const std::vector<ItemCase> cases = {
      {"", ',', {}, {}},
      {"\x1a", ',', {}, {}},
      {"a,b,c", ',', {}, {"a", "b", "c|"}},
      {"a,b\r\nc,d\r\n", ',', {}, {"a", "b|", "c", "d|"}},
      {"a\rb\nc", ',', {}, {"a|", "b|", "c|"}},
      // LF CR is two line ends: the CR ends an empty line.
      {"a\n\rb", ',', {}, {"a|", "|", "b|"}},
      {"a\r", ',', {}, {"a|"}},
      {"\r\n\r\n", ',', {}, {"|", "|"}},
      {"   \r\nx", ',', {}, {"|", "x|"}},
      {"  a  ,b", ',', {}, {"a  ", "b|"}},
      {"\tx\t,y", ',', {}, {"\tx\t", "y|"}},
      {"a,   ", ',', {}, {"a", "|"}},
      // A separator at the very end ends an item, and the data its line; no
      // empty item follows it.
      {"a,b,", ',', {}, {"a", "b|"}},
      {"x;;\n;", ';', {}, {"x", "", "|", "|"}},
      {"\"x, y\",z", ',', {}, {"x, y", "z|"}},
      {"\"two\r\nlines\",z", ',', {}, {"two\r\nlines", "z|"}},
      {"\"  padded  \"  , next", ',', {}, {"  padded  ", "next|"}},
      {"  \"   42\"\r\n", ',', {}, {"   42|"}},
      {"\"\",x", ',', {}, {"", "x|"}},
      {"\"a\"\"b\",c", ',', {}, {"a\"b", "c|"}},
      {"\"\"\"\"", ',', {}, {"\"|"}},
      {"\"a\"\"", ',', {}, {"a\"|"}, 1},
      {"\"\"\"quoted\"\"\"", ',', {}, {"\"quoted\"|"}},
      // After the closing mark, anything but a separator or a line end
      // begins the next item.
      {"\"ab\"cd,e", ',', {}, {"ab", "cd", "e|"}},
      {"\"q\"x|y\n", '|', {}, {"q", "x", "y|"}},
      {"\"ab\"  \r\nc", ',', {}, {"ab|", "c|"}},
      {"\"ab\"\rc", ',', {}, {"ab|", "c|"}},
      {"a,\"unterminated", ',', {}, {"a", "unterminated|"}, 1},
      {"\"open", ';', {}, {"open|"}, 1},
      // Inside quotation marks a byte 26 is data; outside, it ends the data.
      {"a,b\x1a,c", ',', {}, {"a", "b|"}},
      {"a;b\x1a;c", ';', {}, {"a", "b|"}},
      {"a\x1a", ',', {}, {"a|"}},
      {"a,\"in\x1aside\",c", ',', {}, {"a", "in\x1aside", "c|"}},
      {"\"\x1a\x1a\",\x1a\"x\"", ',', {}, {"\x1a\x1a|"}},
      {"\"open\x1a", ',', {}, {"open\x1a|"}, 1},
      {"\"a\"  \x1a", ',', {}, {"a|"}},
      {"\xe9t\xe9,\xff", ',', {}, {"\xe9t\xe9", "\xff|"}},
      {"x\"y,z", ',', {}, {"x\"y", "z|"}},
      // Another separator: the comma is data, the separator inside
      // quotation marks too.
      {"a;b,c\nd;\"e;f\"\r\n", ';', {}, {"a", "b,c|", "d", "e;f|"}},
      {"\"two\r\nlines\";z", ';', {}, {"two\r\nlines", "z|"}},
      {"a\tb \t c\n", '\t', {}, {"a", "b ", "c|"}},
      // Only the first bytes kept; the rest read and dropped, also across
      // many blocks.
      {"abcdefghij,k", ',', {4}, {"abcd", "k|"}},
      {"\"ab\"\"cdef\",k", ',', {3}, {"ab\"", "k|"}},
      {"skipped,kept", ',', {0}, {"", "|"}},
      {Quoted(std::string(5000, 'q')) + ",next", ',', {10}, {std::string(10, 'q'), "next|"}},
      {std::string(5000, 'u') + ";v", ';', {17}, {std::string(17, 'u'), "v|"}},
      {Quoted("a\"\"" + std::string(600, 'b') + "\"\"c") + "\n",
       ',',
       {700},
       {"a\"" + std::string(600, 'b') + "\"c|"}},
      // One record per line: a quoted item not closed on its line ends at
      // the line end, and is counted; one closed on its line is as ever.
      {"a,\"open\nb,c\n", ',', {.lines = true}, {"a", "open|", "b", "c|"}, 1},
      {"\"x\r\ny\r\n", ',', {.lines = true}, {"x|", "y|"}, 1},
      {"\"x\ry", ',', {.lines = true}, {"x|", "y|"}, 1},
      {"\"two\r\nlines\",z\n", ',', {.lines = true}, {"two|", "lines\"", "z|"}, 1},
      {"\"x, y\",z\n\"a\"\"b\"\r\n", ',', {.lines = true}, {"x, y", "z|", "a\"b|"}},
      {"a;\"open", ';', {.lines = true}, {"a", "open|"}, 1},
      {"\"a\n\"b\r\n\"c", ',', {.lines = true}, {"a|", "b|", "c|"}, 3},
      {"\"\n\n", ',', {.lines = true}, {"|", "|"}, 1},
      {"\"in\x1aside\nz", ',', {.lines = true}, {"in\x1aside|", "z|"}, 1},
      {"\"a\"\"b\nc", ',', {.lines = true}, {"a\"b|", "c|"}, 1},
      {"\"a\tb\x01\",c\n", ',', {.lines = true}, {"a\tb\x01", "c|"}},
      {"\"a\"\"b\"\"c\nd,\"e\"", ',', {.lines = true}, {"a\"b\"c|", "d", "e|"}, 1},
      {'"' + std::string(5000, 'q') + "\r\nnext",
       ',',
       {.capacity = 10, .lines = true},
       {std::string(10, 'q') + "|", "next|"},
       1},
  };
  return cases;
}

std::string Trace(const ItemCase& c) {
  return '"' + c.input.substr(0, 40) + "\" delimiter '" + c.delimiter + "' capacity " +
         std::to_string(c.options.capacity) + (c.options.lines ? " lines" : "");
}

TEST(ItemRules, TheReferenceReaderReadsEveryCase) {
  for (const ItemCase& c : ItemCases()) {
    ReferenceReader reader(c.input, c.delimiter, c.options.lines);
    std::vector<std::string> items;
    EXPECT_TRUE(reader.LineEnded());
    while (!reader.AtEnd() && items.size() <= c.items.size()) {
      std::string item = reader.Read();
      item.resize(std::min(item.size(), c.options.capacity));
      items.push_back(item + (reader.LineEnded() ? "|" : ""));
    }
    EXPECT_EQ(items, c.items) << Trace(c);
    EXPECT_EQ(reader.Unclosed(), c.unclosed) << Trace(c);
    EXPECT_TRUE(reader.AtEnd());
  }
}

constexpr int Ways = 9;

// The next item read the way-th way, cut to capacity; expected (without its
// mark) is needed only where a way fills a blank field.
std::string ReadOneWay(ItemReader& reader, int way, std::size_t capacity,
                       const std::string& expected) {
  std::string buffer(capacity + 1, '\0');
  char* const bytes = buffer.data();
  switch (way) {
    case 0:
      return {bytes, reader.Read(bytes, capacity)};
    case 1:
    case 2: {
      // Taken where it lies, alone or as the last of a run ended by its
      // line end; Read where it is not taken.
      ItemReader::TakenItem taken;
      if (reader.TakeItemsInBlock({&taken, 1}, way == 2) == 0)
        return {bytes, reader.Read(bytes, capacity)};
      return {taken.from, std::min(static_cast<std::size_t>(taken.to - taken.from), capacity)};
    }
    case 3:
      return std::string(reader.ReadView(bytes, capacity));
    case 4:
    case 5: {
      // Split in half, or all but nothing past out into the spill.
      const std::size_t first = way == 4 ? capacity / 2 : 0;
      std::string rest(capacity - first, '\0');
      const ItemReader::Spilled read = reader.ReadSpilling(bytes, first, rest.data(), rest.size());
      std::string item(bytes, std::min(read.size, first));
      EXPECT_EQ(read.ascii, std::none_of(item.begin(), item.end(), [](char c) {
                  return static_cast<unsigned char>(c) > 127;
                }));
      if (read.size > first) item.append(rest.data(), read.size - first);
      return item;
    }
    case 6: {
      std::string whole;
      reader.ReadWhole(whole);
      return whole.substr(0, capacity);
    }
    case 7: {
      std::string taken;
      std::string rest;
      const auto take = [](void* context, std::string_view piece) {
        static_cast<std::string*>(context)->append(piece);
        return piece.size();
      };
      reader.ReadInPieces(rest, 1 + capacity % 7, take, &taken);
      return (taken + rest).substr(0, capacity);
    }
    default: {
      // Into a blank field: the item, then blanks up to the slack's end.
      std::string field(capacity + FieldSlack, ' ');
      const FieldSlot slot{0, capacity};
      const bool ended = reader.ReadRecordIntoBlank(field.data(), {&slot, 1});
      EXPECT_EQ(ended, reader.AtEnd());
      std::string blanked = expected;
      blanked.resize(field.size(), ' ');
      EXPECT_EQ(field, blanked);
      return field.substr(0, expected.size());
    }
  }
}

TEST(ItemRules, TheItemReaderReadsEveryCaseInEveryScanAndBlock) {
  ScratchDir dir;
  std::vector<std::size_t> blocks;
  for (std::size_t block = 1; block <= 64; ++block) blocks.push_back(block);
  blocks.push_back(BlockReader::DefaultBlockSize);
  for (const ItemCase& c : ItemCases()) {
    const std::string path = dir.Write("data.txt", c.input);
    for (std::size_t block : blocks) {
      for (Scan scan : Scans()) {
        ItemReader reader(block, scan);
        reader.SetDelimiter(c.delimiter);
        reader.SetLines(c.options.lines);
        ASSERT_EQ(reader.Open(path), 0);
        std::vector<std::string> items;
        while (!reader.AtEnd() && items.size() < c.items.size()) {
          // Each item meets every way across the block sizes.
          const int way = static_cast<int>((items.size() + block) % Ways);
          std::string expected = c.items[items.size()];
          if (!expected.empty() && expected.back() == '|') expected.pop_back();
          items.push_back(ReadOneWay(reader, way, c.options.capacity, expected));
          if (reader.LineEnded()) items.back() += '|';
          ASSERT_EQ(items.back(), c.items[items.size() - 1])
              << Trace(c) << " block " << block << " scan " << static_cast<int>(scan) << " way "
              << way;
        }
        EXPECT_EQ(items.size(), c.items.size()) << Trace(c) << " block " << block;
        EXPECT_TRUE(reader.AtEnd());
        EXPECT_EQ(reader.UnclosedQuotes(), c.unclosed) << Trace(c) << " block " << block;
        EXPECT_EQ(reader.Error(), 0);
      }
    }
  }
}

}  // namespace
}  // namespace ascii
