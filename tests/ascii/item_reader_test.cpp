#include "ascii/item_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ascii/item_reader_scan.h"
#include "ascii/item_rules.h"
#include "tests/support/scratch_dir.h"

namespace ascii {
namespace {

using testsupport::ScratchDir;

const char* NameOf(Scan scan) {
  return scan == Scan::Avx2 ? "avx2" : scan == Scan::Sse2 ? "sse2" : "portable";
}

// Every item until the reader is at its end; marked: each followed by "|"
// where a line end or the end of the data ended it. The items are read by
// turns through Read, ReadWhole, TakeItemsInBlock one at a time and up to
// three (with marked ended at a line end; Read where it takes none),
// ReadInPieces and ReadView, so that all of them meet every case in the
// reader's scan.
std::vector<std::string> AllItems(ItemReader& reader, std::size_t capacity = 300,
                                  bool marked = false) {
  std::vector<std::string> items;
  std::string buffer(capacity + 1, '\0');
  while (!reader.AtEnd()) {
    switch (items.size() % 6) {
      case 0:
        items.emplace_back(buffer.data(), reader.Read(buffer.data(), capacity));
        break;
      case 1: {
        std::string whole;
        reader.ReadWhole(whole);
        items.push_back(whole.substr(0, capacity));
        break;
      }
      case 2: {
        ItemReader::TakenItem taken;
        if (reader.TakeItemsInBlock({&taken, 1}, false) == 1) {
          // Where it lies, followed by what ended it.
          EXPECT_NE(std::string_view(",;\r\n\"").find(*taken.to), std::string_view::npos);
          items.emplace_back(taken.from,
                             std::min(static_cast<std::size_t>(taken.to - taken.from), capacity));
        } else {
          items.emplace_back(buffer.data(), reader.Read(buffer.data(), capacity));
        }
        break;
      }
      case 4: {
        const std::string_view view = reader.ReadView(buffer.data(), capacity);
        EXPECT_NE(std::string_view("\0,;\r\n\x1a\"", 7).find(view.data()[view.size()]),
                  std::string_view::npos);
        items.emplace_back(view.data(), view.size());
        break;
      }
      case 5: {
        ItemReader::TakenItem taken[3];
        const std::size_t took = reader.TakeItemsInBlock(taken, marked || items.size() % 12 == 5);
        for (std::size_t i = 0; i < took; ++i) {
          items.emplace_back(
              taken[i].from,
              std::min(static_cast<std::size_t>(taken[i].to - taken[i].from), capacity));
          // Only the last can have ended at a line end.
          if (marked && i + 1 < took) {
            EXPECT_NE(*taken[i].to, '\n') << items.back();
          }
        }
        if (took == 0) items.emplace_back(buffer.data(), reader.Read(buffer.data(), capacity));
        break;
      }
      default: {
        // In pieces of a few bytes, put together again.
        std::string taken;
        std::string rest;
        const auto take = [](void* context, std::string_view piece) {
          static_cast<std::string*>(context)->append(piece);
          return piece.size();
        };
        reader.ReadInPieces(rest, 5, take, &taken);
        items.push_back((taken + rest).substr(0, capacity));
      }
    }
    if (marked && reader.LineEnded()) items.back() += '|';
    if (items.size() > 100) break;
  }
  return items;
}

// As AllItems, read with ReadSpilling: the first `capacity` bytes into one
// buffer, up to `spill` more into another, each item put together again.
std::vector<std::string> AllSpilled(ItemReader& reader, std::size_t capacity, std::size_t spill,
                                    bool marked) {
  std::vector<std::string> items;
  std::string out(capacity, '\0');
  std::string rest(spill, '\0');
  while (!reader.AtEnd()) {
    const ItemReader::Spilled read = reader.ReadSpilling(out.data(), capacity, rest.data(), spill);
    items.push_back(out.substr(0, std::min(read.size, capacity)));
    EXPECT_EQ(read.ascii, std::none_of(items.back().begin(), items.back().end(),
                                       [](char c) { return static_cast<unsigned char>(c) > 127; }))
        << items.back();
    if (read.size > capacity) items.back().append(rest.data(), read.size - capacity);
    if (marked && reader.LineEnded()) items.back() += '|';
    if (items.size() > 100) break;
  }
  return items;
}

// What ReadInPieces hands over, piece by piece, and how much of each
// piece the handler takes: all, or all but the last 3 bytes (as a caller
// that cuts at a character's end does).
struct Pieces {
  std::string taken;
  int calls = 0;
  bool keep_three = false;
  static std::size_t Take(void* context, std::string_view piece) {
    Pieces& pieces = *static_cast<Pieces*>(context);
    ++pieces.calls;
    const std::size_t used = pieces.keep_three ? piece.size() - 3 : piece.size();
    pieces.taken.append(piece.substr(0, used));
    return used;
  }
};

// An item read in pieces is the item ReadWhole reads, whatever the blocks
// and the piece size; the reader is left where ReadWhole leaves it.
TEST(LoadtabItemReader, ReadsAnItemInPiecesAsWhole) {
  ScratchDir dir;
  std::string quoted = "\"";
  for (int i = 0; i < 300; ++i) quoted += "ab\"\"c,\r\n";
  quoted += "\" ,next";
  const std::string inputs[] = {std::string(2000, 'u') + ",next", quoted, "short,next",
                                std::string(1500, 'e')};
  for (const std::string& input : inputs) {
    const std::string path = dir.Write("data.txt", input);
    for (std::size_t block : {1, 7, 512, 1 << 20}) {
      for (std::size_t piece : {8, 100, 4096}) {
        for (bool keep_three : {false, true}) {
          SCOPED_TRACE(input.substr(0, 12) + " block " + std::to_string(block) + " piece " +
                       std::to_string(piece));
          ItemReader whole(block);
          ASSERT_EQ(whole.Open(path), 0);
          std::string expected;
          whole.ReadWhole(expected);
          ItemReader reader(block);
          ASSERT_EQ(reader.Open(path), 0);
          Pieces pieces;
          pieces.keep_three = keep_three;
          std::string rest;
          const bool handed = reader.ReadInPieces(rest, piece, Pieces::Take, &pieces);
          EXPECT_EQ(handed, pieces.calls > 0);
          EXPECT_EQ(pieces.taken + rest, expected);
          // A short item is read whole; one longer than a block and a piece never is.
          if (expected.size() < piece) {
            EXPECT_FALSE(handed);
          } else if (expected.size() >= piece + block) {
            EXPECT_TRUE(handed);
          }
          EXPECT_LT(rest.size(), piece + block);
          std::string next, next_whole;
          reader.ReadWhole(next);
          whole.ReadWhole(next_whole);
          EXPECT_EQ(next, next_whole);
        }
      }
    }
  }
}

// An item that the block ends inside of is carried over and read whole in
// one buffer: ReadView shows it where it lies, whatever block it began in,
// while it is no longer than a block; a longer one is read on in pieces
// and copied. In every scan.
TEST(LoadtabItemReader, AnItemTheBlockEndsInsideOfIsReadWholeInOneBuffer) {
  ScratchDir dir;
  // Blocks of 8: "first,se" "cond,\"th" "ird\"\r\nlo" ...
  const std::string path =
      dir.Write("carried.txt", "first,second,\"third\"\r\nlonger than a block,x\n");
  const struct {
    std::string item;
    bool in_place;
  } items[] = {{"first", true},
               {"second", true},
               {"third", true},
               {"longer than a block", false},
               {"x", true}};
  for (Scan scan : Scans()) {
    ItemReader reader(8, scan);
    ASSERT_EQ(reader.Open(path), 0);
    std::string buffer(40, '\0');
    for (const auto& item : items) {
      const std::string_view view = reader.ReadView(buffer.data(), 30);
      EXPECT_EQ(view, item.item) << NameOf(scan);
      EXPECT_EQ(view.data() != buffer.data(), item.in_place) << item.item << ' ' << NameOf(scan);
    }
    EXPECT_TRUE(reader.AtEnd());
  }
}

// Items from a pipe whose writer sends a few bytes at a time, so that a
// read ends anywhere inside an item, short or many blocks long: the rules'
// items, in every scan, by every way of reading (AllItems).
TEST(LoadtabItemReader, ReadsTheItemsOfAPipeThatSendsAFewBytesAtATime) {
  std::mt19937 random(20270102);
  std::string input;
  for (int i = 0; i < 60; ++i) {
    if (i % 9 == 4) {
      input += '"' + std::string(200 + random() % 3000, 'q') + "\"\"x\r\ny\",";
    } else {
      input += std::string(random() % 20, 'a' + static_cast<char>(i % 26));
      input += i % 5 == 0 ? "\r\n" : ",";
    }
  }
  std::vector<std::string> expected;
  ReferenceReader rules(input);
  while (!rules.AtEnd()) expected.push_back(rules.Read().substr(0, 300));
  for (Scan scan : Scans()) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::thread writer([&] {
      std::mt19937 sizes(7);
      for (std::size_t at = 0; at < input.size();) {
        const std::size_t n = std::min<std::size_t>(1 + sizes() % 13, input.size() - at);
        if (::write(ends[1], input.data() + at, n) != static_cast<ssize_t>(n)) break;
        at += n;
        // A pause now and then, so that the reader finds the pipe empty.
        if (sizes() % 4 == 0) ::usleep(50);
      }
      ::close(ends[1]);
    });
    ItemReader reader(64, scan);
    const int opened = reader.Open("/dev/fd/" + std::to_string(ends[0]));
    ::close(ends[0]);
    EXPECT_EQ(opened, 0);
    if (opened == 0) {
      EXPECT_EQ(AllItems(reader), expected) << NameOf(scan);
      EXPECT_EQ(reader.Error(), 0);
    }
    reader.Close();
    writer.join();
  }
}

// The scan of an item, AVX2, SSE2 or portable, whole in the block, carried
// over into the next or read block after block (a block of one byte always
// takes the last way), must read on any input what the rules read. Items
// up to a few hundred bytes, so that the vector scans go round more than
// once.
TEST(LoadtabItemReader, EveryWayOfReadingAgreesOnRandomInput) {
  ScratchDir dir;
  std::mt19937 random(20240131);
  const std::string alphabet = "ab ,;\"\r\n\x1a\t\xc3";
  for (int round = 0; round < 500; ++round) {
    std::string input(random() % (round % 5 == 0 ? 700 : 200), ' ');
    for (char& c : input) c = alphabet[random() % alphabet.size()];
    std::string path = dir.Write("random.txt", input);
    // The comma, and another separator with the line-end marks.
    for (char delimiter : {',', ';'}) {
      const bool marked = delimiter != ',';
      for (std::size_t capacity : {0, 3, 300}) {
        std::vector<std::string> expected;
        ReferenceReader rules(input, delimiter);
        while (!rules.AtEnd() && expected.size() <= 100) {
          expected.push_back(rules.Read().substr(0, capacity));
          if (marked && rules.LineEnded()) expected.back() += '|';
        }
        for (Scan scan : Scans()) {
          ItemReader reader(BlockReader::DefaultBlockSize, scan);
          reader.SetDelimiter(delimiter);
          ASSERT_EQ(reader.Open(path), 0);
          ASSERT_EQ(AllItems(reader, capacity, marked), expected)
              << '"' << input << "\" " << NameOf(scan);
        }
        // The same bytes kept in two parts, split anywhere, in either way
        // of reading (a block of one byte and the scans).
        const std::size_t split = capacity == 0 ? 0 : random() % (capacity + 1);
        for (std::size_t block : {std::size_t{1}, BlockReader::DefaultBlockSize}) {
          for (Scan scan : Scans()) {
            ItemReader reader(block, scan);
            reader.SetDelimiter(delimiter);
            ASSERT_EQ(reader.Open(path), 0);
            ASSERT_EQ(AllSpilled(reader, split, capacity - split, marked), expected)
                << '"' << input << "\" split " << split << " block " << block << ' '
                << NameOf(scan);
          }
        }
      }
    }
  }
}

// The records read with ReadRecordIntoBlank into blank records of the
// slots' width with FieldSlack behind them; each as the whole buffer, which
// must hold each item cut to its field's width and blanks, marked "/" after
// a line end, "|" where the reading said the data ended and "~" and the
// slot's index for each item cut (counted in its slot, the record of the
// first kept there). A slot of width 0 drops its item; with read_bytewise,
// the same with Read byte by byte, cuts told by a byte read past the field;
// InParts, by ReadRecordPart, the items it leaves unread read by
// ReadSpilling and those it takes copied into their fields; Ascii, by
// ReadRecordAscii, the items it leaves read by ReadSpilling.
enum class RecordRead { Whole, InParts, Ascii };
std::vector<std::string> AllRecords(ItemReader& reader, std::vector<FieldSlot> slots,
                                    bool read_bytewise, RecordRead way = RecordRead::Whole) {
  std::size_t length = 0;
  for (const FieldSlot& slot : slots) length = std::max(length, slot.offset + slot.width);
  std::vector<Cuts> cuts(slots.size());
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (slots[i].width > 0) slots[i].cuts = &cuts[i];
  std::vector<std::string> records;
  while (!reader.AtEnd() && records.size() <= 100) {
    std::string record(length + FieldSlack, ' ');
    std::string marks;
    bool ended = false;
    if (read_bytewise) {
      for (std::size_t i = 0; i < slots.size(); ++i) {
        const FieldSlot& slot = slots[i];
        char past;
        const std::size_t size =
            reader
                .ReadSpilling(slot.width == 0 ? nullptr : record.data() + slot.offset, slot.width,
                              &past, 1)
                .size;
        if (slot.width > 0 && size > slot.width) (marks += '~') += std::to_string(i);
        if ((ended = reader.AtEnd())) break;
      }
    } else {
      const std::vector<Cuts> before = cuts;
      const auto number = static_cast<std::int64_t>(records.size() + 1);
      // The cuts of the items the caller read or copied.
      std::vector<bool> own_cuts(slots.size());
      const auto read_left = [&](std::size_t at) {
        const FieldSlot& slot = slots[at];
        char past;
        own_cuts[at] = reader.ReadSpilling(slot.width == 0 ? nullptr : record.data() + slot.offset,
                                           slot.width, &past, 1)
                               .size > slot.width &&
                       slot.width > 0;
      };
      if (way == RecordRead::Ascii) {
        for (std::size_t at = reader.ReadRecordAscii(record.data(), slots, 0, number);
             at < slots.size(); at = reader.ReadRecordAscii(record.data(), slots, at + 1, number)) {
          EXPECT_EQ(slots[at].way, SlotWay::Ascii);
          read_left(at);
          if (reader.AtEnd()) break;
        }
        ended = reader.AtEnd();
      } else if (way == RecordRead::InParts) {
        std::vector<ItemReader::TakenItem> taken(slots.size());
        for (std::size_t at = 0; at < slots.size() && !ended;) {
          const std::size_t next = reader.ReadRecordPart(record.data(), slots, taken, at, number);
          EXPECT_GE(next, at);
          EXPECT_LE(next, slots.size());
          for (; at < next; ++at) {
            const FieldSlot& slot = slots[at];
            if (slot.way != SlotWay::Taken || slot.width == 0) continue;
            const auto size = static_cast<std::size_t>(taken[at].to - taken[at].from);
            std::copy_n(taken[at].from, std::min(size, slot.width), record.begin() + slot.offset);
            own_cuts[at] = size > slot.width;
          }
          if (next > 0 && (ended = reader.AtEndAfterTake())) break;
          if (at == slots.size()) break;
          // Left unread.
          read_left(at++);
          ended = reader.AtEnd();
        }
      } else {
        ended = reader.ReadRecordIntoBlank(record.data(), slots, number);
      }
      EXPECT_EQ(ended, reader.AtEnd());
      for (std::size_t i = 0; i < slots.size(); ++i) {
        if (own_cuts[i]) {
          EXPECT_EQ(cuts[i].count, before[i].count);
          (marks += '~') += std::to_string(i);
        }
        if (cuts[i].count == before[i].count) continue;
        EXPECT_EQ(cuts[i].count, before[i].count + 1);
        if (before[i].count == 0) {
          EXPECT_EQ(cuts[i].first_record, static_cast<std::int64_t>(records.size() + 1));
        }
        (marks += '~') += std::to_string(i);
      }
    }
    if (reader.LineEnded()) record += '/';
    if (ended) record += '|';
    records.push_back(record + marks);
  }
  return records;
}

// ReadRecordIntoBlank, in every scan, against Read byte by byte: items
// shorter and longer than their fields and than the stores (16 and 32
// bytes), quoted or not, ended by separators, CR LF, lone CRs and byte 26,
// across blocks of a few bytes and within large ones.
TEST(LoadtabItemReader, ReadingRecordsIntoBlankFieldsAgreesWithRead) {
  ScratchDir dir;
  std::mt19937 random(20261222);
  const std::string stops[] = {",", ";", "\"", " ", "\r", "\n", "\r\n", "\x1a", "\xc3", "\"\""};
  for (int round = 0; round < 300; ++round) {
    std::string input;
    while (input.size() < 600) {
      // Items of every length up to 40, plain or quoted (with doubled
      // marks, separators, line ends and byte 26 inside), then a stop.
      const bool quoted = random() % 2 == 0;
      if (quoted) input += '"';
      do {
        input.append(random() % 41, static_cast<char>('a' + random() % 8));
        if (quoted && random() % 3 == 0) input += stops[random() % std::size(stops)];
      } while (quoted && random() % 2 == 0);
      if (quoted) input += '"';
      input += stops[random() % std::size(stops)];
    }
    if (round % 4 == 0) input.resize(random() % input.size());
    std::string path = dir.Write("random.txt", input);
    for (char delimiter : {',', ';'}) {
      for (std::size_t width : {1, 5, 16, 17, 31, 32, 40}) {
        // One field; a field, a dropped item and a field behind it.
        for (const std::vector<FieldSlot>& slots :
             {std::vector<FieldSlot>{{0, width}},
              std::vector<FieldSlot>{{1, width}, {}, {1 + width, 3}}}) {
          ItemReader bytewise(1);
          bytewise.SetDelimiter(delimiter);
          ASSERT_EQ(bytewise.Open(path), 0);
          const std::vector<std::string> expected = AllRecords(bytewise, slots, true);
          for (std::size_t block : {std::size_t{7}, BlockReader::DefaultBlockSize}) {
            for (Scan scan : Scans()) {
              ItemReader reader(block, scan);
              reader.SetDelimiter(delimiter);
              ASSERT_EQ(reader.Open(path), 0);
              ASSERT_EQ(AllRecords(reader, slots, false), expected)
                  << '"' << input << "\" width " << width << " slots " << slots.size() << " block "
                  << block << ' ' << NameOf(scan);
              // Every way in every slot, by turns.
              std::vector<FieldSlot> parts = slots;
              for (std::size_t i = 0; i < parts.size(); ++i)
                parts[i].way = static_cast<SlotWay>((round + i + block) % 4);
              ItemReader in_parts(block, scan);
              in_parts.SetDelimiter(delimiter);
              ASSERT_EQ(in_parts.Open(path), 0);
              ASSERT_EQ(AllRecords(in_parts, parts, false, RecordRead::InParts), expected)
                  << '"' << input << "\" width " << width << " slots " << slots.size() << " block "
                  << block << ' ' << NameOf(scan) << " in parts";
              // Read and Ascii slots by turns, whole.
              for (std::size_t i = 0; i < parts.size(); ++i)
                parts[i].way = (round + i + block) % 2 == 0 ? SlotWay::Read : SlotWay::Ascii;
              ItemReader ascii(block, scan);
              ascii.SetDelimiter(delimiter);
              ASSERT_EQ(ascii.Open(path), 0);
              ASSERT_EQ(AllRecords(ascii, parts, false, RecordRead::Ascii), expected)
                  << '"' << input << "\" width " << width << " slots " << slots.size() << " block "
                  << block << ' ' << NameOf(scan) << " ascii";
            }
          }
        }
      }
    }
  }
}

// StoreBlankedAscii in each width against the plain copy: every size up
// to past the widest store, a byte above 127 at each place, inside the size
// (refused, nothing stored) or just past it (stored).
TEST(LoadtabItemReader, StoresBlankedOnlyWhatIsAscii) {
  const auto check = [](auto store, const char* name) {
    for (std::size_t size = 0; size <= 40; ++size) {
      for (std::size_t high = 0; high <= size + 1; ++high) {
        // Read past the size as a block's padding allows.
        std::string from(size + 64, 'x');
        if (high <= size) from[high] = '\xe9';
        std::string field(size + 64, ' ');
        const bool ascii = high >= size;
        ASSERT_EQ(store(field.data(), from.data(), size), ascii) << name << ' ' << size;
        std::string expected(size + 64, ' ');
        if (ascii) expected.replace(0, size, from, 0, size);
        ASSERT_EQ(field, expected) << name << ' ' << size << ' ' << high;
      }
    }
  };
  check(scan::StoreBlankedAscii<1>, "portable");
#if defined(__SSE2__)
  check(scan::StoreBlankedAscii<16>, "sse2");
  if (__builtin_cpu_supports("avx2")) check(scan::StoreBlankedAscii<32>, "avx2");
#endif
}

// StoreBlankedTelling in each width: stores as StoreBlanked whatever the
// bytes, and tells whether a byte above 127 is among those stored; sizes
// past twice the widest store.
TEST(LoadtabItemReader, StoresBlankedTellingWhetherAscii) {
  const auto check = [](auto store, const char* name) {
    for (std::size_t size = 0; size <= 70; ++size) {
      for (std::size_t high = 0; high <= size + 1; ++high) {
        std::string from(size + 64, 'x');
        if (high <= size) from[high] = '\x80';
        std::string field(size + 64, ' ');
        ASSERT_EQ(store(field.data(), from.data(), size), high >= size) << name << ' ' << size;
        std::string expected(size + 64, ' ');
        expected.replace(0, size, from, 0, size);
        ASSERT_EQ(field, expected) << name << ' ' << size << ' ' << high;
      }
    }
  };
  check(scan::StoreBlankedTelling<1>, "portable");
#if defined(__SSE2__)
  check(scan::StoreBlankedTelling<16>, "sse2");
  if (__builtin_cpu_supports("avx2")) check(scan::StoreBlankedTelling<32>, "avx2");
#endif
}

TEST(LoadtabItemReader, SkipsTheRestOfALine) {
  ScratchDir dir;
  std::string path = dir.Write("data.txt", "h1,\"h,2\",h3\r\na,b,c,d\ne");
  ItemReader reader(2);
  ASSERT_EQ(reader.Open(path), 0);
  EXPECT_EQ(reader.SkipRestOfLine(), 0);  // nothing read yet: at a line start
  reader.Read(nullptr, 0);
  EXPECT_EQ(reader.SkipRestOfLine(), 2);
  char buffer[8];
  EXPECT_EQ(std::string(buffer, reader.Read(buffer, 8)), "a");
  reader.Read(nullptr, 0);
  EXPECT_EQ(reader.SkipRestOfLine(), 2);
  EXPECT_EQ(std::string(buffer, reader.Read(buffer, 8)), "e");
  EXPECT_TRUE(reader.AtEnd());
}

// A byte-order mark only where the data begins with one, whole; empty
// lines, of any line end, taken up to the next item or the end.
TEST(LoadtabItemReader, SkipsAByteOrderMarkAndEmptyLines) {
  ScratchDir dir;
  const struct {
    std::string input;
    bool mark;
    std::vector<std::string> items;
  } cases[] = {
      {"\xEF\xBB\xBF"
       "a,b",
       true,
       {"a", "b"}},
      {"\xEF\xBB\xBF", true, {}},
      {"\xEF\xBB"
       "a",
       false,
       {"\xEF\xBB"
        "a"}},
      {"\xEF\xBB\xBF\xEF\xBB\xBF"
       "a",
       true,
       {"\xEF\xBB\xBF"
        "a"}},
      {"a,\xEF\xBB\xBF", false, {"a", "\xEF\xBB\xBF"}},
  };
  for (const auto& c : cases) {
    ItemReader reader(4);
    ASSERT_EQ(reader.Open(dir.Write("mark.txt", c.input)), 0);
    EXPECT_EQ(reader.SkipByteOrderMark(), c.mark) << c.input;
    EXPECT_EQ(AllItems(reader), c.items) << c.input;
  }
  ItemReader reader(3);
  ASSERT_EQ(reader.Open(dir.Write("lines.txt", "a\r\n\r\n\n\r\rb\n\r\n")), 0);
  reader.SkipLineEnds();
  char buffer[8];
  EXPECT_EQ(std::string(buffer, reader.Read(buffer, 8)), "a");
  reader.SkipLineEnds();
  EXPECT_EQ(std::string(buffer, reader.Read(buffer, 8)), "b");
  reader.SkipLineEnds();
  EXPECT_TRUE(reader.AtEnd());
}

// A quotation mark that no mark closes before the data ends: where it
// lies, at the start, in the middle and at the end of the data, read by
// every way (AllItems) and by ReadRecordIntoBlank, in small blocks and a
// large one; closed marks, doubled ones and a byte 26 after the item are
// none.
TEST(LoadtabItemReader, TellsWhereAQuotationMarkIsNeverClosed) {
  ScratchDir dir;
  const struct {
    std::string input;
    std::int64_t unclosed;
  } cases[] = {
      {"\"a,b\r\nc,d\r\n", 0}, {"a,b\r\nc,\"d,e\r\nf,g\r\n", 7},
      {"a,b\r\nc,\"", 7},      {"a,\"b\"\"\r\n", 2},
      {"a,\"b\"\"\"\r\n", -1}, {"a,\"b\",\"\"\r\n", -1},
      {"a,\"b\"\x1a\"c", -1},  {"", -1},
  };
  for (const auto& c : cases) {
    const std::string path = dir.Write("quotes.txt", c.input);
    for (std::size_t block : {std::size_t{3}, BlockReader::DefaultBlockSize}) {
      ItemReader reader(block);
      ASSERT_EQ(reader.Open(path), 0);
      AllItems(reader);
      EXPECT_EQ(reader.UnclosedQuote(), c.unclosed) << c.input << " block " << block;
      ItemReader records(block);
      ASSERT_EQ(records.Open(path), 0);
      const std::vector<FieldSlot> slots{{0, 4}, {4, 4}};
      AllRecords(records, slots, false);
      EXPECT_EQ(records.UnclosedQuote(), c.unclosed) << c.input << " block " << block;
    }
  }
}

TEST(LoadtabItemReader, ReportsFilesThatCannotBeRead) {
  ScratchDir dir;
  ItemReader missing;
  EXPECT_EQ(missing.Open(dir.File("none.txt")), ENOENT);

  ItemReader directory;
  ASSERT_EQ(directory.Open(dir.path()), 0);
  EXPECT_TRUE(directory.AtEnd());
  EXPECT_EQ(directory.Error(), EISDIR);
}

}  // namespace
}  // namespace ascii
