// Whole runs of loadtab::Main on the headless console, in a fresh directory.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "loadtab/loadtab.h"
#include "platform/console/headless.h"
#include "temp_dir.h"

namespace loadtab::testing {

// The four header lines and the given field lines, each ended by CR LF.
inline std::string Definition(std::initializer_list<std::string_view> field_lines) {
  std::string text = "Definition file\r\nline 2\r\nline 3\r\nline 4\r\n";
  for (std::string_view line : field_lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// A field of an expected table.
struct ExpectedField {
  std::string name;
  char type;
  int width;
};

// The bytes of a dBASE III table with these fields and records (each record
// without its deletion flag), dated today.
inline std::string TableBytes(const std::vector<ExpectedField>& fields,
                              const std::vector<std::string>& records, int version = 3) {
  std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  int record_length = 1;
  for (const ExpectedField& f : fields) record_length += f.width;
  int header_length = 32 + 32 * static_cast<int>(fields.size()) + 1;
  std::string bytes(32, '\0');
  bytes[0] = static_cast<char>(version);
  bytes[1] = static_cast<char>(today.tm_year);
  bytes[2] = static_cast<char>(today.tm_mon + 1);
  bytes[3] = static_cast<char>(today.tm_mday);
  std::size_t count = records.size();
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>((count >> (8 * i)) & 0xFF);
  bytes[8] = static_cast<char>(header_length & 0xFF);
  bytes[9] = static_cast<char>(header_length >> 8);
  bytes[10] = static_cast<char>(record_length & 0xFF);
  bytes[11] = static_cast<char>(record_length >> 8);
  for (const ExpectedField& f : fields) {
    std::string descriptor(32, '\0');
    descriptor.replace(0, f.name.size(), f.name);
    descriptor[11] = f.type;
    descriptor[16] = static_cast<char>(f.width);
    bytes += descriptor;
  }
  bytes += '\r';
  for (const std::string& record : records) {
    EXPECT_EQ(static_cast<int>(record.size()) + 1, record_length) << '"' << record << '"';
    bytes += ' ';
    bytes += record;
  }
  bytes += '\x1a';
  return bytes;
}

class Scenario : public ::testing::Test {
 protected:
  void SetUp() override {
    console::headless::Reset();
    previous_directory = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
  }
  void TearDown() override { std::filesystem::current_path(previous_directory); }

  int Run(std::initializer_list<std::string> words) {
    std::vector<std::string> arguments{"loadtab"};
    arguments.insert(arguments.end(), words.begin(), words.end());
    std::vector<const char*> argv;
    for (const std::string& word : arguments) argv.push_back(word.c_str());
    argv.push_back(nullptr);
    return loadtab::Main(static_cast<int>(arguments.size()), argv.data());
  }

  // A screen row without its trailing blanks.
  static std::string Row(int row) {
    std::string text = console::headless::RowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  TempDir dir;
  std::filesystem::path previous_directory;
};

}  // namespace loadtab::testing
