// The save command, its questions and what the host is called with; Esc.
#include <gtest/gtest.h>

#include <string>

#include "platform/console/headless.h"
#include "tests/editor/fake_host.h"

namespace editor::testing {
namespace {

using console::headless::BeepCount;

bool SameTable(const std::vector<Field>& a, const std::vector<Field>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].width != b[i].width ||
        a[i].decimals != b[i].decimals)
      return false;
  return true;
}

using SaveTest = EditorTest;

TEST_F(SaveTest, EscAtOnceConvertsNothing) {
  for (const char* script : {"", "<Esc>", "<Tab><Tab><^Home>0<Esc>", "NEWNAME<Esc>"}) {
    SCOPED_TRACE(script);
    console::headless::Reset();
    host.calls.clear();
    LoadtabFields({{"A", 'C', 10}, {"B", 'N', 5}});
    RunLoadtab(script);
    EXPECT_EQ(host.calls, std::vector<std::string>{"ShowTitle"});
    EXPECT_TRUE(SameTable(TableOf(context), {{"A", 'C', 10}, {"B", 'N', 5}}));
    EXPECT_EQ(console::headless::PendingKeys(), 0);
  }
}

TEST_F(SaveTest, LoadtabSavesWithoutQuestionsAsOftenAsAsked) {
  LoadtabFields({{"A", 'C', 10}, {"B", 'N', 5}});
  RunLoadtab("<F2><Tab><Tab><^Home>12<F2>");
  EXPECT_EQ(host.calls, (std::vector<std::string>{"ShowTitle", "RunConversion", "RunConversion"}));
  ASSERT_EQ(host.conversions.size(), 2u);
  // Each conversion sees the table as it was at the save.
  EXPECT_EQ(host.conversions[0].table[0].width, 10);
  EXPECT_EQ(host.conversions[1].table[0].width, 12);
  EXPECT_TRUE(host.definitions.empty());
  const std::vector<std::string> tail(host.messages.end() - 2, host.messages.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Saving TARGET.DBF.  Just a moment . . .", ""}));
  EXPECT_EQ(MessageRow(), "");
  EXPECT_EQ(BeepCount(), 2);
  EXPECT_EQ(Cursor(), std::make_pair(7, 38));  // editing goes on in the same cell
}

TEST_F(SaveTest, AnInvalidCellIsNotSaved) {
  LoadtabFields({{"A", 'C', 10}});
  RunLoadtab("<Tab><Tab><^Home>0<F2>");
  EXPECT_TRUE(host.conversions.empty());
  EXPECT_EQ(MessageRow(), "Error:  this number must be > 0 and < 255   ctrl-D = Delete Field");
}

TEST_F(SaveTest, DumptabAsksTwoQuestions) {
  const struct {
    std::string flag_answer;
    std::string definition_answer;
    bool include_flag;
    bool definition;
  } cases[] = {
      {"Y", "Y", true, true},      {"N", "Y", false, true},
      {"Y", "N", true, false},     {"y", "y", true, true},
      {"X", "\x1b", false, false}, {std::string("\0;", 2), "N", false, false},  // F1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag_answer + "/" + c.definition_answer);
    console::headless::Reset();
    host.calls.clear();
    host.messages.clear();
    host.conversions.clear();
    host.definitions.clear();
    context.IncludeDeletedFlag = !c.include_flag;
    DumptabFields({{"NAME", 'C', 20}, {"AGE", 'N', 3}});
    host.answers = {c.flag_answer, c.definition_answer};
    RunDumptab("<Down><^D><F2>");
    std::vector<std::string> calls{"ShowTitle", "WaitKey", "WaitKey", "RunConversion"};
    if (c.definition) calls.push_back("WriteDefinitionFile");
    EXPECT_EQ(host.calls, calls);
    EXPECT_EQ(context.IncludeDeletedFlag, c.include_flag);
    ASSERT_EQ(host.conversions.size(), 1u);
    EXPECT_EQ(host.conversions[0].include_deleted_flag, c.include_flag);
    EXPECT_TRUE(SameTable(host.conversions[0].table, {{"Deleted Fl", 'C', 1}, {"NAME", 'C', 20}}));
    if (c.definition) {
      ASSERT_EQ(host.definitions.size(), 1u);
      EXPECT_TRUE(SameTable(host.definitions[0].table, host.conversions[0].table));
    }
    const std::vector<std::string> tail(host.messages.end() - 4, host.messages.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "Should I include the Deleted Record Flag?  Press (Y)es or (N)o -->",
                        "Save a DEFINITION FILE for TARGET.DBF?  Press (Y)es or (N)o -->",
                        "Saving TARGET.DBF.  Just a moment . . .",
                        "",
                    }));
    EXPECT_EQ(BeepCount(), 3);
  }
}

}  // namespace
}  // namespace editor::testing
