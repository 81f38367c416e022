// Whole runs of DUMPTAB on the headless console: a fresh working directory
// per test, tables written byte by byte, keys typed as the program waits.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "dumptab/dumptab.h"
#include "platform/console/headless.h"
#include "platform/console/keys.h"
#include "tests/support/dbf_bytes.h"

namespace dumptab::testing {

using Field = testsupport::TableField;
using testsupport::TableBytes;

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("KVX_BUILD_DIR");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path base =
        build ? std::filesystem::path(build) / "tests" : std::filesystem::temp_directory_path();
    dir_ = std::filesystem::absolute(base) / ("dumptab-" + std::to_string(::getpid()) + "-" +
                                              info->test_suite_name() + "-" + info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    home_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    console::headless::Reset();
  }
  void TearDown() override {
    std::filesystem::current_path(home_);
    std::filesystem::remove_all(dir_);
  }

  static void Write(const std::string& name, std::string_view bytes) {
    std::ofstream(name, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  static std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static bool Exists(const std::string& name) { return std::filesystem::exists(name); }

  // Keys the user types once the program waits for one.
  static void Type(std::initializer_list<console::Key> keys) {
    for (console::Key key : keys) {
      console::headless::PushPause();
      console::headless::PushKey(key);
    }
  }
  static void Type(std::string_view text) {
    for (unsigned char c : text) Type({console::keys::Char(c)});
  }
  // A save: F2, then the answers to the flag and definition-file questions.
  static void Save(char flag, char definition) {
    Type({console::keys::F2});
    Type(std::string{flag, definition});
  }

  static int Run(std::vector<std::string> args) {
    std::vector<const char*> argv{"dumptab"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    return dumptab::Main(static_cast<int>(argv.size()), argv.data());
  }

  // A screen row without its trailing blanks.
  static std::string Row(int row) {
    std::string text = console::headless::RowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  static std::vector<std::string> Rows(int first, int last) {
    std::vector<std::string> rows;
    for (int r = first; r <= last; ++r) rows.push_back(Row(r));
    return rows;
  }

 private:
  std::filesystem::path dir_;
  std::filesystem::path home_;
};

}  // namespace dumptab::testing
