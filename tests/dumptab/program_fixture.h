// Whole runs of DUMPTAB on the headless console: a fresh working directory
// per test, tables written byte by byte, keys typed as the program waits.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dumptab/dumptab.h"
#include "tests/support/dbf_bytes.h"
#include "tests/support/program_run.h"

namespace dumptab::testing {

using Field = testsupport::TableField;
using testsupport::TableBytes;

class ProgramTest : public testsupport::ProgramRun {
 protected:
  // A save: F2, then the answers to the flag and definition-file questions.
  static void Save(char flag, char definition) {
    Type({console::keys::F2});
    Type(std::string{flag, definition});
  }

  static int Run(const std::vector<std::string>& args) {
    return RunMain(dumptab::Main, "dumptab", args);
  }

  // A dBASE III memo file whose block 1 holds text; the next free block is 2.
  static std::string MemoFile(std::string_view text) {
    std::string memo(512, '\0');
    memo[0] = 2;
    memo += text;
    memo += "\x1a\x1a";
    memo.resize(1024, '\0');
    return memo;
  }

  static std::vector<std::string> Rows(int first, int last) {
    std::vector<std::string> rows;
    for (int r = first; r <= last; ++r) rows.push_back(Row(r));
    return rows;
  }
};

}  // namespace dumptab::testing
