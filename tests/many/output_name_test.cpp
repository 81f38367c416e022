#include <gtest/gtest.h>

#include <string>

#include "many/many.h"

namespace many {
namespace {

TEST(OutputName, LastComponentWithoutItsExtensionAndTheCaseRule) {
  const struct {
    const char* directory;
    const char* input;
    const char* extension;
    const char* name;
  } cases[] = {
      {"out", "sales.csv", "dbf", "out/sales.dbf"},
      {"out/", "data/in/SALES.CSV", "dbf", "out/SALES.DBF"},
      {"out", "Q3 report.2024.txt", "dbf", "out/Q3 report.2024.dbf"},
      {"out", "ORDERS", "txt", "out/ORDERS.TXT"},
      {"out", "2024.DBF", "txt", "out/2024.TXT"},
      {"out", "a.b/c", "txt", "out/c.txt"},
      {"out", ".hidden", "txt", "out/.hidden.txt"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OutputName(c.directory, c.input, c.extension), c.name) << c.input;
}

}  // namespace
}  // namespace many
