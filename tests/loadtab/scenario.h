// Whole runs of loadtab::Main on the headless console, in a fresh directory.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "loadtab/loadtab.h"
#include "platform/console/headless.h"
#include "tests/support/dbf_bytes.h"
#include "tests/support/program_run.h"

namespace loadtab::testing {

using testsupport::Definition;

// A field of an expected table.
using ExpectedField = testsupport::TableField;

// The bytes of a dBASE III table with these fields and records (each record
// without its deletion flag), dated today.
inline std::string ImportedTable(const std::vector<ExpectedField>& fields,
                                 const std::vector<std::string>& records, int version = 3) {
  std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  int record_length = 1;
  for (const ExpectedField& f : fields) record_length += f.width;
  std::vector<std::string> flagged;
  for (const std::string& record : records) {
    EXPECT_EQ(static_cast<int>(record.size()) + 1, record_length) << '"' << record << '"';
    flagged.push_back(' ' + record);
  }
  return testsupport::TableBytes(fields, flagged, -1,
                                 {today.tm_year, today.tm_mon + 1, today.tm_mday}, version);
}

class Scenario : public testsupport::ProgramRun {
 protected:
  int Run(std::initializer_list<std::string> words) {
    return RunMain(loadtab::Main, "loadtab", std::vector<std::string>(words));
  }
};

}  // namespace loadtab::testing
