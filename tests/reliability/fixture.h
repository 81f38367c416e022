// Whole runs of LOADTAB and DUMPTAB on the headless console in a fresh
// directory, tables written byte by byte, and file calls of the table
// library that fail on demand.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/dbf_bytes.h"
#include "tests/support/program_run.h"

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

class Run : public testsupport::ProgramRun {
 protected:
  void SetUp() override;
  void TearDown() override;

  static int Loadtab(const std::vector<std::string>& args);
  static int Dumptab(const std::vector<std::string>& args);
  // The names in directory (the run's own by default) that start with a dot:
  // the temporaries a run left.
  static std::vector<std::string> Temporaries(const std::string& directory = ".");
};

}  // namespace reliability
