// Table file names, field-name rules and the environment settings.
#include <gtest/gtest.h>

#include "platform/tablelib/names.h"
#include "platform/tablelib/settings.h"

namespace tablelib {
namespace {

// The one extension rule: what follows the last "." of the last path
// component, replaced in the case of that component.
TEST(Extension, TheLastDotOfTheLastComponent) {
  const struct {
    const char* path;
    std::size_t dot;
    const char* with_dbt;
  } cases[] = {
      {"sales.dbf", 5, "sales.dbt"},
      {"SALES.DBF", 5, "SALES.DBT"},
      {"Sales.DBF", 5, "Sales.dbt"},
      {"SALES.dbf", 5, "SALES.dbt"},
      {"report.2024.txt", 11, "report.2024.dbt"},
      {"OUT.TAR.GZ", 7, "OUT.TAR.DBT"},
      {"sales", std::string::npos, "sales.dbt"},
      {"my.dir/SALES", std::string::npos, "my.dir/SALES.DBT"},
      {"my.dir/sales.v2.dbf", 15, "my.dir/sales.v2.dbt"},
      {"lower/SALES.DBF", 11, "lower/SALES.DBT"},
      {"SALES.", 5, "SALES.DBT"},
      {".hidden", 0, ".dbt"},
      {"../OUT", std::string::npos, "../OUT.DBT"},
      {"Q3 report.csv", 9, "Q3 report.dbt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtensionDot(c.path), c.dot) << c.path;
    EXPECT_EQ(WithExtension(c.path, "dbt"), c.with_dbt) << c.path;
  }
}

TEST(TableFileName, ExtensionAddedToTheLastComponentOnly) {
  const struct {
    const char* name;
    const char* file;
  } cases[] = {
      {"sales", "sales.dbf"},
      {"SALES", "SALES.DBF"},
      {"Sales", "Sales.dbf"},
      {"SALES2", "SALES2.DBF"},
      {"my.dir/sales", "my.dir/sales.dbf"},
      {"MY.DIR/SALES", "MY.DIR/SALES.DBF"},
      {"lower/SALES", "lower/SALES.DBF"},
      {"sales.txt", "sales.txt"},
      {"sales.2024", "sales.2024"},
      {"v1.2/sales", "v1.2/sales.dbf"},
      {"SALES.", "SALES."},
      {".hidden", ".hidden"},
      {"./T", "./T.DBF"},
      {"a/b/c", "a/b/c.dbf"},
      {"123", "123.DBF"},
      {"", ""},
      {"dir/", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TableFileName(c.name), c.file) << c.name;
  EXPECT_EQ(TableFileName(std::string_view("a\0b", 3)), "");
}

TEST(TableFieldNames, NormalisedThenChecked) {
  const struct {
    const char* given;
    const char* normalised;
    bool valid;
  } cases[] = {
      {"name", "NAME", true},          {" Deleted Fl ", "DELETEDFL", true},
      {"A_1", "A_1", true},            {"ABCDEFGHIJ", "ABCDEFGHIJ", true},
      {"ABCDEFGHIJK", "ABCDEFGHIJK", false}, {"", "", false},
      {"   ", "", false},              {"1A", "1A", false},
      {"_A", "_A", false},             {"A-B", "A-B", false},
      {"A.B", "A.B", false},           {"\xC4RGER", "\xC4RGER", false},
  };
  for (const auto& c : cases) {
    const std::string name = NormalisedFieldName(c.given);
    EXPECT_EQ(name, c.normalised) << c.given;
    EXPECT_EQ(IsValidFieldName(name), c.valid) << c.given;
  }
  EXPECT_EQ(TrimmedFieldName(std::string_view(" na me\0 ", 8)), "NA ME");
}

TEST(TableSettings, FromEnvironmentValues) {
  const struct {
    const char* value;
    int slots;
    std::uint64_t pool_kb;
  } cases[] = {
      {nullptr, 15, 64}, {"", 15, 64},      {"x", 15, 64},       {"6", 1, 8},
      {"7", 2, 8},       {"255", 250, 255}, {"256", 15, 256},    {"5", 15, 8},
      {" 20 ", 15, 20},  {"-9", 15, 8},     {"20k", 15, 64},     {"0", 15, 8},
      {"99999999999999999999999", 15, UINT64_MAX / 1024},
  };
  for (const auto& c : cases) {
    const char* shown = c.value ? c.value : "unset";
    EXPECT_EQ(TableSlotsFor(c.value), c.slots) << shown;
    EXPECT_EQ(PoolKbFor(c.value), c.pool_kb) << shown;
  }
}

}  // namespace
}  // namespace tablelib
