#include "fields/result.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace fields {
namespace {

constexpr ErrorWording Loadtab{"Error #: ", " occurred.  Check you manual for details.",
                               "DATA.TXT"};
constexpr ErrorWording Dumptab{"Error", " occurred.", ""};

TEST(Wording, EachKindInEachProgramsWords) {
  const struct {
    Result result;
    const ErrorWording& wording;
    const char* shown;    // on the screen
    const char* printed;  // in batch mode, with the detail
  } cases[] = {
      {Result{}, Loadtab, "", ""},
      {Cancelled(), Dumptab, "", ""},
      // The number alone does not name a system's cause: 5 is both EIO and
      // the library's access denied.
      {LibraryError(19, ENODEV), Loadtab, "Error #:  19 occurred.  Check you manual for details.",
       "Error #:  19 occurred.  Check you manual for details.  (No such device)"},
      {LibraryError(19), Dumptab, "Error 19 occurred.", "Error 19 occurred."},
      {LibraryError(5, EIO), Dumptab, "Error 5 occurred.",
       "Error 5 occurred.  (Input/output error)"},
      {LibraryError(5), Dumptab, "Error 5 occurred.", "Error 5 occurred.  (access denied)"},
      {LibraryError(4, EMFILE), Loadtab, "Error #:  4 occurred.  Check you manual for details.",
       "Error #:  4 occurred.  Check you manual for details.  (Too many open files)"},
      {LibraryError(28, ENOSPC), Dumptab, "Error 28 occurred.",
       "Error 28 occurred.  (No space left on device)"},
      {LibraryError(110), Loadtab, "Error #:  110 occurred.  Check you manual for details.",
       "Error #:  110 occurred.  Check you manual for details.  (a field width outside its "
       "type's rule)"},
      {LibraryError(113), Dumptab, "Error 113 occurred.",
       "Error 113 occurred.  (a record number outside the table)"},
      {LibraryError(999), Dumptab, "Error 999 occurred.", "Error 999 occurred."},
      {FieldAtFault(3, "N width 24 is above 19"), Loadtab,
       "Error in field:  3.  Is the name valid?  Allowed are:  A-Z, 0-9 and _.",
       "Error in field:  3: N width 24 is above 19."},
      {FieldAtFault(2, "name 1A does not begin with a letter"), Loadtab,
       "Error in field:  2.  Is the name valid?  Allowed are:  A-Z, 0-9 and _.",
       "Error in field:  2: name 1A does not begin with a letter.  Is the name valid?  Allowed "
       "are:  A-Z, 0-9 and _."},
      {SystemError(EACCES), Loadtab, "I can't read DATA.TXT.  Permission denied.",
       "I can't read DATA.TXT.  Permission denied."},
      {SystemError(ENOSPC), Dumptab, "Error 28 occurred.",
       "Error 28 occurred.  (No space left on device)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(Wording(c.result, c.wording, false), c.shown);
    EXPECT_EQ(Wording(c.result, c.wording, true), c.printed);
  }
  EXPECT_FALSE(Cancelled().Failed()) << "Esc is no failure";
  EXPECT_TRUE(LibraryError(5).Failed());
}

}  // namespace
}  // namespace fields
