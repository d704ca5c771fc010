#include "app/check/edit_distance.h"

#include <gtest/gtest.h>

#include "tests/support/check_findings.h"

namespace brindale {
namespace {

// Inputs that broken copies of the checker got wrong, with what the checker prints of each.
TEST(NameDistance, PrintsWhatBrokenCopiesGotWrong) {
  struct Row {
    const char* name;
    const char* templateText;
    const char* data;
    const char* findings;
  };
  const Row rows[] = {
      {"two changes in four bytes are no slip", "#XYBQ#", "|0:XYAB:1\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "t:1:1: warning: no data line sets the parameter XYBQ\n"
       "d:1:1: warning: the template has no parameter XYAB; this line sets nothing\n"
       "0 errors, 2 warnings, 0 notes\n"},
      {"two changes in six bytes are no slip", "#ABCDEF#", "|0:ABXYEF:1\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "t:1:1: warning: no data line sets the parameter ABCDEF\n"
       "d:1:1: warning: the template has no parameter ABXYEF; this line sets nothing\n"
       "0 errors, 2 warnings, 0 notes\n"},
      {"a name the template holds is offered for no other", "#ABCD##ABCE#", "|0:ABCD:1\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "t:1:7: warning: no data line sets the parameter ABCE\n"
       "0 errors, 1 warning, 0 notes\n"},
      // One slip is one fault: a warning where the data makes it, a note at the template.
      {"a slip on a parameter line", "#TITLE#", "|0:TITEL:x\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "t:1:1: note: no data line sets the parameter TITLE (line 1 of the data sets TITEL)\n"
       "d:1:1: warning: the template has no parameter TITEL; this line sets nothing; did you mean "
       "TITLE (t:1:1)?\n"
       "0 errors, 1 warning, 1 note\n"},
      {"a slip on a record line", "#D1##NAME##D1#", "|1:NAEM:x\n",
       "d: 1 line, 0 parameter lines, 1 record line\n"
       "t:1:5: note: no data line sets the parameter NAME (no record of field 1 gives it) (line 1 "
       "of the data sets NAEM)\n"
       "d:1:1: warning: the template has no parameter NAEM: this field of records of field 1 "
       "fills nothing (line 1)\n"
       "0 errors, 1 warning, 1 note\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Findings(row.templateText, row.data), row.findings);
  }
}

}  // namespace
}  // namespace brindale
