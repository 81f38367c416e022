// Whole runs of a program's Main on the headless console, in a fresh
// working directory: files written and read by their names there, keys typed
// as the program waits for them, screen rows and batch output read back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/headless.h"
#include "platform/console/keys.h"
#include "tests/support/scratch_dir.h"

namespace testsupport {

class ProgramRun : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    console::headless::Reset();
  }
  void TearDown() override { std::filesystem::current_path(home_); }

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

  // A screen row without its trailing blanks.
  static std::string Row(int row) {
    std::string text = console::headless::RowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  // What went to stderr in batch mode.
  static std::string Stderr() { return console::headless::BatchOutput(); }

  // main on argv: name, then args.
  static int RunMain(int (*main)(int, const char* const*), const char* name,
                     const std::vector<std::string>& args) {
    std::vector<const char*> argv{name};
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    return main(static_cast<int>(argv.size()) - 1, argv.data());
  }

  ScratchDir dir;

 private:
  std::filesystem::path home_;
};

}  // namespace testsupport
