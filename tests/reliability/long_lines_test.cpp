// Definition lines beyond what the reader keeps of a line.
#include <string>

#include "definition/reader.h"
#include "tests/reliability/fixture.h"

namespace reliability {
namespace {

using LongLines = Run;

TEST_F(LongLines, ALineIsJudgedByWhatIsKeptOfIt) {
  struct Case {
    std::string what;
    std::string line;
    definition::DefinitionOutcome outcome;
    std::string fault;
  };
  // Twice the longest kept line, so whatever follows the blanks lies beyond the kept bytes
  // wherever the line starts. In the last case just one comma is left, which makes two fields.
  const std::string blanks(2 * definition::LongestLine, ' ');
  const Case cases[] = {
      {"blanks up to the end", "10,C,NAME" + blanks, definition::DefinitionOutcome::Read, ""},
      // A comma beyond the kept bytes no longer counts.
      {"a third comma far out", "10,C,NAME" + blanks + ",X", definition::DefinitionOutcome::Read,
       ""},
      {"the second comma far out", "10,C" + blanks + ",NAME", definition::DefinitionOutcome::Fault,
       "This line doesn't have 3 fields."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The second line shows that the rest of a long line is skipped up to its end and not taken
    // for a line of its own.
    Write("x.def", Definition({c.line, "5,C,NEXT"}));
    fields::Context context;
    const definition::DefinitionResult result = definition::ReadDefinitionFile("x.def", context);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.fault, c.fault);
    if (c.outcome == definition::DefinitionOutcome::Read) {
      ASSERT_EQ(context.FieldCount, 2) << "the next line is read as a line of its own";
      // Fields are numbered from 1.
      EXPECT_EQ(fields::NameOf(context.FieldTable[1]), "NAME");
      EXPECT_EQ(fields::NameOf(context.FieldTable[2]), "NEXT");
    } else {
      // Counted from the start of the file, where the first field line is the fifth. The reported
      // text has lost its blanks.
      EXPECT_EQ(result.line_number, 5);
      EXPECT_EQ(result.line, "10,C");
    }
  }
}

}  // namespace
}  // namespace reliability
