#include "encoding/converter.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "encoding/code_page.h"

namespace encoding {
namespace {

struct Case {
  const char* name;
  Direction direction;
  std::string value;
  std::size_t width;
  std::string expected;
  bool cut;
  long long unheld;
  long long invalid;
};

class ConvertTest : public ::testing::TestWithParam<Case> {};

TEST_P(ConvertTest, ConvertsCutsAndCounts) {
  const Case& c = GetParam();
  std::string error;
  std::optional<Converter> converter = Converter::Open(c.name, c.direction, error);
  ASSERT_TRUE(converter) << error;
  std::string target(c.width + 4, '#');
  Converted result = converter->Convert(c.value, std::span<char>(target.data(), c.width));
  EXPECT_EQ(target.substr(0, result.size), c.expected);
  EXPECT_EQ(target.substr(c.width), "####") << "wrote past the field";
  EXPECT_EQ(result.cut, c.cut);
  EXPECT_EQ(converter->Unheld(), c.unheld);
  EXPECT_EQ(converter->Invalid(), c.invalid);
}

const Direction To = Direction::ToTable;
const Direction From = Direction::FromTable;

INSTANTIATE_TEST_SUITE_P(
    Values, ConvertTest,
    ::testing::Values(
        // Inside the code page: one byte per character.
        Case{"cp1252", To, "Caf\xC3\xA9 \xE2\x82\xAC!", 10, "Caf\xE9 \x80!", false, 0, 0},
        Case{"cp437", To, "M\xC3\xBCller", 10, "M\x81ller", false, 0, 0},
        Case{"cp850", To, "\xC3\x98re", 10, "\x9Dre", false, 0, 0},
        Case{"iso-8859-1", To, "na\xC3\xAFve", 10, "na\xEFve", false, 0, 0},
        // Outside it: one "?" per character, however many bytes it takes.
        Case{"cp1252", To, "\xE6\x9D\xB1-\xF0\x9F\x98\x80", 10, "?-?", false, 2, 0},
        Case{"iso-8859-1", To, "\xE2\x82\xAC", 10, "?", false, 1, 0},
        // Input that is no UTF-8: a stray byte, a character begun at the end.
        Case{"cp1252", To, "a\xFFz\xC3", 10, "a?z?", false, 0, 2},
        // A single-byte code page cuts anywhere; UTF-8 only between characters.
        Case{"cp1252", To, "\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xE9\xE9", true, 0, 0},
        Case{"utf-8", To, "ab\xC3\xA9", 3, "ab", true, 0, 0},
        Case{"utf-8", To, "a\xE2\x82\xAC", 3, "a", true, 0, 0},
        Case{"utf-8", To, "a\xE2\x82\xAC", 4, "a\xE2\x82\xAC", false, 0, 0},
        Case{"utf-8", To, "abcdef", 3, "abc", true, 0, 0},
        // A surrogate is no UTF-8: one "?" per byte, as Unicode recommends.
        Case{"utf-8", To, "a\xED\xA0\x80z", 8, "a???z", false, 0, 3},
        // The table's text to UTF-8.
        Case{"cp437", From, "\x81\xE1\xC9", 12, "\xC3\xBC\xC3\x9F\xE2\x95\x94", false, 0, 0},
        Case{"cp1252", From, "\x80 \xE9", 12, "\xE2\x82\xAC \xC3\xA9", false, 0, 0},
        Case{"cp1252", From, "a\x81z", 12, "a?z", false, 0, 1},
        Case{"cp1252", From, "\xE9\xE9", 3, "\xC3\xA9", true, 0, 0},
        Case{"utf-8", From, "ok\xC3\xA9", 12, "ok\xC3\xA9", false, 0, 0}));

TEST(Converter, RefusesAnUnknownCodePage) {
  std::string error;
  int system_error = -1;
  EXPECT_FALSE(Converter::Open("no-such-page", Direction::ToTable, error, &system_error));
  EXPECT_NE(error.find("iconv knows no code page NO-SUCH-PAGE"), std::string::npos) << error;
  EXPECT_EQ(system_error, 0);
}

// Code pages that store ASCII as other bytes are refused by name, both ways;
// ones that keep it open, the EBCDIC names with their leading zero included.
TEST(Converter, RefusesCodePagesThatAreNotAsciiCompatible) {
  for (const char* name :
       {"UTF-16", "UTF-32", "UTF-16LE", "UCS-2", "UTF-7", "IBM037", "CP037", "CP500", "CP1047"})
    for (Direction way : {Direction::ToTable, Direction::FromTable}) {
      std::string error;
      int system_error = -1;
      EXPECT_FALSE(Converter::Open(name, way, error, &system_error)) << name;
      EXPECT_NE(error.find(" is not ASCII-compatible"), std::string::npos) << error;
      EXPECT_EQ(error.find("knows no"), std::string::npos) << error;
      EXPECT_EQ(system_error, 0);
    }
  for (const char* name : {"UTF-8", "CP1252", "CP437", "SHIFT_JIS", "CP932", "KOI8-R"}) {
    std::string error;
    EXPECT_TRUE(Converter::Open(name, Direction::ToTable, error)) << name << ": " << error;
  }
}

// A process that can open no more files cannot load a conversion, and
// iconv says EINVAL then as for an unknown name: the message names the
// real cause. In a process of its own, so that no conversion is loaded yet.
TEST(ConverterDeathTest, AConversionThatCannotBeLoadedForWantOfFiles) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto open_without_files = [] {
    const int first_free = ::dup(0);
    ::close(first_free);
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(first_free);
    ::setrlimit(RLIMIT_NOFILE, &limit);
    std::string error;
    int system_error = 0;
    const bool opened =
        Converter::Open("cp1252", Direction::ToTable, error, &system_error).has_value();
    std::fprintf(stderr, "%s\n", error.c_str());
    std::_Exit(!opened && system_error == EMFILE ? 0 : 1);
  };
  EXPECT_EXIT(open_without_files(), ::testing::ExitedWithCode(0),
              "iconv could not load the code page CP1252: Too many open files");
}

TEST(Converter, CountsAcrossValuesForOneWarning) {
  std::string error;
  std::optional<Converter> converter = Converter::Open("cp437", Direction::ToTable, error);
  ASSERT_TRUE(converter);
  EXPECT_EQ(ReplacementWarning(*converter), "");
  char field[8];
  converter->Convert("\xE2\x82\xAC", field);
  converter->Convert("x\xE2\x82\xAC\xE2\x82\xAC", field);
  converter->Convert("\xFF", field);
  EXPECT_EQ(ReplacementWarning(*converter),
            "3 characters that CP437 cannot hold were stored as ?; "
            "1 byte sequence not valid in UTF-8 was stored as ?.");
}

TEST(Converter, AMovedConverterKeepsConverting) {
  std::string error;
  std::optional<Converter> opened = Converter::Open("cp1252", Direction::ToTable, error);
  ASSERT_TRUE(opened);
  Converter converter = std::move(*opened);
  char field[4];
  Converted result = converter.Convert("\xC3\xA9", field);
  ASSERT_EQ(result.size, 1u);
  EXPECT_EQ(field[0], '\xE9');
}

// The code pages the program names: those of the language-driver bytes and
// the ISO-8859 sets, with UTF-8 and two whose characters join.
std::set<std::string> NamedCodePages() {
  std::set<std::string> names = {"UTF-8", "CP1258"};
  for (int mark = 1; mark < 256; ++mark) {
    const std::string name = CodePageOfLanguageDriver(static_cast<std::uint8_t>(mark));
    if (!name.empty()) names.insert(name);
  }
  for (int part = 1; part <= 16; ++part) names.insert("ISO-8859-" + std::to_string(part));
  return names;
}

// Text converted byte by byte through the table, as the export does.
std::string ThroughTable(const ByteTable& table, std::string_view text, long long& undefined) {
  std::string out;
  for (char byte : text) {
    const auto b = static_cast<unsigned char>(byte);
    out.append(reinterpret_cast<const char*>(&table.bytes[b]), table.sizes[b]);
    undefined += table.undefined[b];
  }
  return out;
}

TEST(ByteTable, EveryByteOfEverySingleByteCodePageAsConvertGivesIt) {
  // The code pages that no table may stand for: more bytes to a character,
  // or characters that join.
  const std::set<std::string> tableless = {"UTF-8", "CP932",  "CP936", "CP949",
                                           "CP950", "CP1255", "CP1258"};
  int tables = 0;
  for (const std::string& name : NamedCodePages()) {
    std::string error;
    std::optional<Converter> rule = Converter::Open(name, Direction::FromTable, error);
    std::optional<Converter> maker = Converter::Open(name, Direction::FromTable, error);
    if (!rule || !maker) continue;  // a code page this iconv lacks
    const std::optional<ByteTable> table = maker->MakeByteTable();
    EXPECT_EQ(maker->Invalid(), 0) << name << ": making the table counted";
    if (tableless.contains(name)) {
      EXPECT_FALSE(table) << name;
      continue;
    }
    ASSERT_TRUE(table) << name;
    ++tables;
    bool keeps_ascii = true;
    for (int b = 0; b < 256; ++b) {
      const std::string byte(1, static_cast<char>(b));
      char out[16];
      const long long before = rule->Invalid();
      const Converted converted = rule->Convert(byte, out);
      long long undefined = 0;
      EXPECT_EQ(ThroughTable(*table, byte, undefined), std::string(out, converted.size))
          << name << " byte " << b;
      EXPECT_EQ(undefined, rule->Invalid() - before) << name << " byte " << b;
      keeps_ascii = keeps_ascii && (b >= 128 || std::string(out, converted.size) == byte);
    }
    EXPECT_EQ(table->keeps_ascii, keeps_ascii) << name;
    // Values of random bytes, converted whole.
    std::uint32_t seed = 99;
    for (int round = 0; round < 200; ++round) {
      std::string value;
      for (int i = 0; i < round % 40; ++i) {
        seed = seed * 1103515245u + 12345u;
        value += static_cast<char>(seed >> 24);
      }
      std::string out(MaxUtf8BytesPerByte * value.size(), '\0');
      const long long before = rule->Invalid();
      const Converted converted = rule->Convert(value, out);
      long long undefined = 0;
      ASSERT_EQ(ThroughTable(*table, value, undefined), out.substr(0, converted.size))
          << name << " round " << round;
      EXPECT_EQ(undefined, rule->Invalid() - before) << name << " round " << round;
    }
  }
  EXPECT_GE(tables, 20) << "too few code pages known to this iconv";
}

// Into every code page of one byte per character, Convert by its table
// gives what iconv gives, cut and counts alike: values of the code page's
// own characters, of characters it lacks, of ASCII and of sequences that
// are no UTF-8 (cut short, overlong, surrogates, stray bytes), into
// targets of every width up to past the value.
TEST(ByteTable, ToTheTableByTableAsByIconv) {
  const std::vector<std::string> foreign = {"\xE2\x82\xAC",
                                            "\xC3\xA9",
                                            "\xC5\xBC",
                                            "\xD0\x96",
                                            "\xE0\xB8\x81",
                                            "\xEF\xBF\xBD",
                                            "\xF0\x9F\x98\x80",
                                            "\xC3",
                                            "\xE2\x82",
                                            "\xC0\x80",
                                            "\xED\xA0\x80",
                                            "\x80",
                                            "\xFF",
                                            "\xE0\x80\xAF",
                                            "\xE0\x83\xA9",
                                            "a",
                                            "\"",
                                            " "};
  int tables = 0;
  for (const std::string& name : NamedCodePages()) {
    std::string error;
    std::optional<Converter> table = Converter::Open(name, Direction::ToTable, error);
    std::optional<Converter> rule = Converter::Open(name, Direction::ToTable, error);
    std::optional<Converter> from = Converter::Open(name, Direction::FromTable, error);
    if (!table || !rule || !from) continue;
    const std::optional<ByteTable> bytes = from->MakeByteTable();
    // The table is made at the first value that is not ASCII.
    char first[4];
    EXPECT_FALSE(table->HasTable()) << name;
    EXPECT_EQ(table->Convert("\xC3\xA9", first).size, rule->ConvertByIconv("\xC3\xA9", first).size);
    EXPECT_EQ(table->HasTable(), bytes.has_value() && bytes->keeps_ascii) << name;
    if (!table->HasTable()) continue;
    ++tables;
    // The code page's own characters, as UTF-8.
    std::vector<std::string> pieces = foreign;
    for (int b = 128; b < 256; ++b)
      if (bytes->undefined[b] == 0)
        pieces.emplace_back(reinterpret_cast<const char*>(&bytes->bytes[b]), bytes->sizes[b]);
    std::uint32_t seed = 7;
    const auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int round = 0; round < 3000; ++round) {
      std::string value;
      for (std::uint32_t n = next() % 8; n > 0; --n) {
        // Mostly the code page's characters, so that whole values take the table.
        const std::size_t at = next() % 4 != 0
                                   ? foreign.size() + next() % (pieces.size() - foreign.size())
                                   : next() % foreign.size();
        value += pieces[at];
      }
      for (std::size_t width = 0; width <= value.size() + 1; width += 1 + next() % 3) {
        std::string by_table(width, '#');
        std::string by_iconv(width, '#');
        const Converted a = table->Convert(value, by_table);
        const Converted b = rule->ConvertByIconv(value, by_iconv);
        ASSERT_EQ(by_table.substr(0, a.size), by_iconv.substr(0, b.size))
            << name << " [" << value << "] width " << width;
        ASSERT_EQ(a.cut, b.cut) << name << " [" << value << "] width " << width;
        EXPECT_EQ(table->Unheld(), rule->Unheld()) << name << " [" << value << "]";
        EXPECT_EQ(table->Invalid(), rule->Invalid()) << name << " [" << value << "]";
      }
    }
  }
  EXPECT_GE(tables, 20) << "too few code pages known to this iconv";
}

// Into UTF-8, Convert copies valid UTF-8 and gives what iconv gives, cut
// and counts alike, for characters of every length (the first and last of
// each, noncharacters) and sequences that are no UTF-8, at every width.
TEST(ByteTable, IntoUtf8ByCopyAsByIconv) {
  std::string error;
  std::optional<Converter> copy = Converter::Open("utf-8", Direction::ToTable, error);
  std::optional<Converter> rule = Converter::Open("utf-8", Direction::ToTable, error);
  ASSERT_TRUE(copy && rule);
  char first[4];
  copy->Convert("abc", first);
  EXPECT_FALSE(copy->CopiesUtf8());
  copy->Convert("\xC3\xA9", first);
  EXPECT_TRUE(copy->CopiesUtf8());
  const std::vector<std::string> pieces = {"a",
                                           " ",
                                           "\x7F",
                                           "\xC2\x80",
                                           "\xC3\xA9",
                                           "\xDF\xBF",
                                           "\xE0\xA0\x80",
                                           "\xE2\x82\xAC",
                                           "\xED\x9F\xBF",
                                           "\xEE\x80\x80",
                                           "\xEF\xB7\x90",
                                           "\xEF\xBF\xBE",
                                           "\xEF\xBF\xBF",
                                           "\xF0\x90\x80\x80",
                                           "\xF0\x9F\x98\x80",
                                           "\xF4\x8F\xBF\xBF",
                                           "\xC3",
                                           "\xE2\x82",
                                           "\xF0\x9F\x98",
                                           "\xC0\x80",
                                           "\xC1\xBF",
                                           "\xE0\x83\xA9",
                                           "\xED\xA0\x80",
                                           "\xF4\x90\x80\x80",
                                           "\xF5\x80\x80\x80",
                                           "\x80",
                                           "\xBF",
                                           "\xFE",
                                           "\xFF"};
  std::uint32_t seed = 11;
  const auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int round = 0; round < 20000; ++round) {
    std::string value;
    // Mostly valid characters, so that whole values are copied.
    for (std::uint32_t n = next() % 6; n > 0; --n)
      value += pieces[next() % 8 != 0 ? next() % 16 : next() % pieces.size()];
    for (std::size_t width = 0; width <= value.size() + 1; ++width) {
      std::string by_copy(width, '#');
      std::string by_iconv(width, '#');
      const Converted a = copy->Convert(value, by_copy);
      const Converted b = rule->ConvertByIconv(value, by_iconv);
      ASSERT_EQ(by_copy.substr(0, a.size), by_iconv.substr(0, b.size))
          << "[" << value << "] width " << width;
      ASSERT_EQ(a.cut, b.cut) << "[" << value << "] width " << width;
      ASSERT_EQ(copy->Invalid(), rule->Invalid()) << "[" << value << "]";
      ASSERT_EQ(copy->Unheld(), rule->Unheld()) << "[" << value << "]";
    }
  }
}

TEST(ByteTable, OnlyForTheTablesText) {
  std::string error;
  std::optional<Converter> to_table = Converter::Open("cp1252", Direction::ToTable, error);
  ASSERT_TRUE(to_table);
  EXPECT_FALSE(to_table->MakeByteTable());
  // A code page that stores ASCII as other bytes is refused before a table is made.
  EXPECT_FALSE(Converter::Open("EBCDIC-US", Direction::FromTable, error));
}

}  // namespace
}  // namespace encoding
