// Whole runs of LOADTAB and DUMPTAB on the headless console in a fresh
// directory, tables written byte by byte, and file calls of the table
// library that fail on demand.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/keys.h"
#include "tests/support/dbf_bytes.h"

namespace reliability {

using Field = testsupport::TableField;
using testsupport::Definition;
using testsupport::TableBytes;

// The table library's writes fail with ENOSPC once this many bytes have
// been written through it; negative: they never fail.
void FailWritesAfter(long long bytes);
// The library's opens for reading and writing are refused (EACCES), as for
// a read-only file; read-only opens still work.
void RefuseWritableOpens(bool refuse);
// Puts the library's file calls back.
void RestoreFileCalls();

class Run : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static void Write(const std::string& name, std::string_view bytes);
  static std::string Read(const std::string& name);
  static bool Exists(const std::string& name);

  // Keys typed once the program waits for one.
  static void Type(std::initializer_list<console::Key> keys);
  static void Type(std::string_view text);

  static int Loadtab(std::vector<std::string> args);
  static int Dumptab(std::vector<std::string> args);

  // A screen row without its trailing blanks.
  static std::string Row(int row);
  // What went to stderr in batch mode.
  static std::string Stderr();

  std::filesystem::path dir;

 private:
  std::filesystem::path home_;
};

}  // namespace reliability
