#include "encoding/code_page.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "tests/support/scratch_dir.h"

namespace encoding {
namespace {

TEST(CodePage, CanonicalNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"cp1252", "CP1252"},
      {"1252", "CP1252"},
      {"ANSI 1252", "CP1252"},
      {"windows-1252", "CP1252"},
      {" CP850\r\n", "CP850"},
      {"ibm437", "CP437"},
      {"utf8", "UTF-8"},
      {"UTF-8", "UTF-8"},
      {"65001", "UTF-8"},
      {"ISO-8859-1", "ISO-8859-1"},
      {"88591", "ISO-8859-1"},
      {"8859_15", "ISO-8859-15"},
      {"iso8859-2", "ISO-8859-2"},
      {"28591", "ISO-8859-1"},
      {"10000", "MACINTOSH"},
      {"koi8-r", "KOI8-R"},
      {"IBM037", "CP037"},
      {"cp037", "CP037"},
      {"037", "CP037"},
      {"IBM1047", "CP1047"},
      {"Big5", "BIG5"},
  };
  for (const auto& [name, canonical] : cases) EXPECT_EQ(CanonicalName(name), canonical) << name;
}

// Every name iconv lists and opens stays a name it opens.
TEST(CodePage, EveryNameIconvKnowsStaysOneItKnows) {
  FILE* pipe = ::popen("iconv -l", "r");
  ASSERT_NE(pipe, nullptr);
  std::string listed;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    listed.append(buffer, n);
  ::pclose(pipe);
  const auto opens = [](const std::string& name) {
    const iconv_t handle = iconv_open("UTF-8", name.c_str());
    if (handle == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(handle);
    return true;
  };
  int names = 0;
  std::string name;
  for (const char c : listed + "\n") {
    if (c != ',' && c != '\n' && c != ' ') {
      name += c;
      continue;
    }
    while (!name.empty() && name.back() == '/') name.pop_back();
    if (!name.empty() && opens(name)) {
      ++names;
      EXPECT_TRUE(opens(CanonicalName(name))) << name << " -> " << CanonicalName(name);
    }
    name.clear();
  }
  EXPECT_GT(names, 100) << "iconv -l listed too few names";
}

TEST(CodePage, LanguageDriverBytesBothWays) {
  // name, the byte written, and that byte read back.
  const std::pair<const char*, std::uint8_t> cases[] = {
      {"CP437", 0x01}, {"CP850", 0x02},     {"CP1252", 0x03}, {"CP852", 0x64},
      {"CP866", 0x65}, {"CP865", 0x66},     {"CP1250", 0xC8}, {"CP1251", 0xC9},
      {"CP932", 0x7B}, {"MACINTOSH", 0x04}, {"CP860", 0x24},  {"CP1257", 0xCC},
  };
  for (const auto& [name, byte] : cases) {
    EXPECT_EQ(LanguageDriverOf(name), byte) << name;
    EXPECT_EQ(CodePageOfLanguageDriver(byte), name) << int(byte);
  }
  // No mark for UTF-8 and the ISO sets; unknown bytes name nothing.
  EXPECT_EQ(LanguageDriverOf("UTF-8"), 0);
  EXPECT_EQ(LanguageDriverOf("ISO-8859-1"), 0);
  EXPECT_EQ(CodePageOfLanguageDriver(0), "");
  EXPECT_EQ(CodePageOfLanguageDriver(0xFF), "");
  // dBASE's national drivers and "current ANSI" read as their code page.
  EXPECT_EQ(CodePageOfLanguageDriver(0x57), "CP1252");
  EXPECT_EQ(CodePageOfLanguageDriver(0x26), "CP866");
  EXPECT_EQ(CodePageOfLanguageDriver(0x1B), "CP437");
}

// dBASE and FoxPro language-driver bytes as dbfread reads them: byte ->
// Windows code page number (its codec "cp1253" -> 1253, the Macintosh
// codecs by their Windows numbers). Empty when python3 or dbfread is missing.
std::map<int, int> DbfreadLanguageDrivers() {
  const std::map<std::string, int> mac = {
      {"mac_roman", 10000}, {"mac_greek", 10006}, {"mac_cyrillic", 10007}, {"mac_latin2", 10029}};
  std::map<int, int> drivers;
  const std::string command = std::string(KVX_DBF_PYTHON) +
                              " -c 'import dbfread.codepages as c\n"
                              "for b, (n, d) in c.codepages.items(): print(b, n)' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return drivers;
  int byte = 0;
  char codec[64];
  while (std::fscanf(pipe, "%d %63s", &byte, codec) == 2) {
    const std::string name = codec;
    if (name == "ascii") continue;  // byte 0: no mark
    int number = mac.contains(name) ? mac.at(name) : 0;
    if (name.starts_with("cp")) number = std::stoi(name.substr(2));
    drivers[byte] = number;
  }
  ::pclose(pipe);
  return drivers;
}

// Entry by entry and both ways against an independent reader's table, so
// that two entries swapped (Greek and Turkish Windows) cannot pass.
TEST(CodePage, LanguageDriversAgreeWithDbfread) {
  const std::map<int, int> theirs = DbfreadLanguageDrivers();
  ASSERT_GT(theirs.size(), 40u) << "no python3 with dbfread: run scripts/install-deps.sh";
  // Every byte dbfread knows reads as its code page.
  for (const auto& [byte, number] : theirs)
    EXPECT_EQ(CodePageNumber(CodePageOfLanguageDriver(static_cast<std::uint8_t>(byte))), number)
        << "byte 0x" << std::hex << byte;
  // Every byte we read, dbfread reads the same, but for the FoxPro marks of
  // Kamenicky, Mazovia and Canadian French and ESRI's Baltic byte, which
  // dbfread does not list.
  const std::map<int, int> not_in_dbfread = {{0x68, 895}, {0x69, 620}, {0x6C, 863}, {0xCC, 1257}};
  std::set<int> pages;
  for (int byte = 1; byte < 256; ++byte) {
    const std::string name = CodePageOfLanguageDriver(static_cast<std::uint8_t>(byte));
    if (name.empty()) {
      EXPECT_FALSE(theirs.contains(byte)) << "byte 0x" << std::hex << byte;
      continue;
    }
    pages.insert(CodePageNumber(name));
    const std::map<int, int>& source = theirs.contains(byte) ? theirs : not_in_dbfread;
    ASSERT_TRUE(source.contains(byte)) << "byte 0x" << std::hex << byte << " " << name;
    EXPECT_EQ(CodePageNumber(name), source.at(byte)) << "byte 0x" << std::hex << byte;
  }
  // The byte written for each code page is one dbfread reads as that page.
  for (int number : pages) {
    const std::string name = CanonicalName(std::to_string(number));
    const int byte = LanguageDriverOf(name);
    const std::map<int, int>& source = theirs.contains(byte) ? theirs : not_in_dbfread;
    ASSERT_TRUE(source.contains(byte)) << name;
    EXPECT_EQ(source.at(byte), number) << name;
  }
}

TEST(CodePage, CpgNamesAndTexts) {
  EXPECT_EQ(CpgFileName("sales.dbf"), "sales.cpg");
  EXPECT_EQ(CpgFileName("DATA/SALES.DBF"), "DATA/SALES.CPG");
  EXPECT_EQ(CpgFileName("data.v2/Sales.2024.dbf"), "data.v2/Sales.2024.cpg");
  EXPECT_EQ(CpgFileName("sales"), "sales.cpg");
  EXPECT_EQ(CpgText("UTF-8"), "UTF-8");
  EXPECT_EQ(CpgText("CP1252"), "1252");
  EXPECT_EQ(CpgText("CP850"), "850");
  EXPECT_EQ(CpgText("ISO-8859-1"), "88591");
  EXPECT_EQ(CpgText("KOI8-R"), "KOI8-R");
  // What is written reads back as the same code page.
  for (const char* name : {"UTF-8", "CP1252", "CP437", "ISO-8859-1", "KOI8-R"})
    EXPECT_EQ(CanonicalName(CpgText(name)), name);
}

class CpgFileTest : public ::testing::Test {
 protected:
  testsupport::ScratchDir scratch;
  const std::string& dir = scratch.path();
  void Put(const std::string& name, const std::string& text) { scratch.Write(name, text); }
};

TEST_F(CpgFileTest, WrittenAndRead) {
  std::string error;
  std::string path = dir + "/t.cpg";
  ASSERT_TRUE(WriteCpgFile(path, "CP1252", error)) << error;
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "1252");
  EXPECT_EQ(ReadCpgFile(path), "CP1252");
  EXPECT_FALSE(WriteCpgFile(dir + "/missing/t.cpg", "UTF-8", error));
  EXPECT_NE(error.find("missing"), std::string::npos);
}

TEST_F(CpgFileTest, ReadsWhatOtherToolsWrite) {
  const std::pair<const char*, const char*> cases[] = {
      {"UTF-8\r\n", "UTF-8"}, {"\xEF\xBB\xBFutf-8", "UTF-8"}, {"ANSI 1251\n", "CP1251"},
      {" CP850 ", "CP850"},   {"8859_1\nrest", "ISO-8859-1"},
  };
  for (const auto& [text, name] : cases) {
    Put("a.cpg", text);
    EXPECT_EQ(ReadCpgFile(dir + "/a.cpg"), name) << text;
  }
  Put("a.cpg", " \r\n");
  EXPECT_EQ(ReadCpgFile(dir + "/a.cpg"), std::nullopt);
  EXPECT_EQ(ReadCpgFile(dir + "/none.cpg"), std::nullopt);
}

TEST_F(CpgFileTest, AutoTakesTheCpgFileBeforeTheLanguageDriver) {
  std::string table = dir + "/t.dbf";
  EXPECT_EQ(ChooseAutoFor(table, 0x00).origin, Origin::None);
  AutoChoice byte = ChooseAutoFor(table, 0x02);
  EXPECT_EQ(byte.name, "CP850");
  EXPECT_EQ(byte.origin, Origin::LanguageDriver);
  EXPECT_EQ(ChooseAutoFor(table, 0x42).origin, Origin::None);
  Put("t.cpg", "UTF-8");
  AutoChoice cpg = ChooseAutoFor(table, 0x02);
  EXPECT_EQ(cpg.name, "UTF-8");
  EXPECT_EQ(cpg.origin, Origin::CpgFile);
}

}  // namespace
}  // namespace encoding
