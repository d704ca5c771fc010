#include "app/check/data_check.h"

#include <gtest/gtest.h>

#include "tests/support/check_findings.h"

namespace brindale {
namespace {

// Inputs that broken copies of the checker got wrong, with what the checker prints of each.
TEST(DataCheck, PrintsWhatBrokenCopiesGotWrong) {
  struct Row {
    const char* name;
    const char* templateText;
    const char* data;
    const char* findings;
  };
  const Row rows[] = {
      {"field 999 is in range", "#A#", "|999:A:x\n",
       "d: 1 line, 0 parameter lines, 1 record line\n"
       "d:1:1: warning: the template has no section 999: records of field 999 are ignored (line "
       "1)\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"a name the template lacks is named once", "#A#", "|0:ZZ:1\n|0:ZZ:2\n",
       "d: 2 lines, 2 parameter lines, 0 record lines\n"
       "t:1:1: warning: no data line sets the parameter A\n"
       "d:1:1: warning: the template has no parameter ZZ; this line sets nothing\n"
       "0 errors, 2 warnings, 0 notes\n"},
      {"a name of another section", "#D1#x#A##D1##D2#x#B##D2#", "|1:B:x\n",
       "d: 1 line, 0 parameter lines, 1 record line\n"
       "t:1:6: warning: no data line sets the parameter A (no record of field 1 gives it)\n"
       "d:1:1: warning: B is not in section 1, so it fills no record's copy (line 1)\n"
       "0 errors, 2 warnings, 0 notes\n"},
      {"a parameter also after its section", "#D1##A##D1##A#", "|0:A:x\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "0 errors, 0 warnings, 0 notes\n"},
      {"a separator inside a section is the records' to set", "#D1##A##D1#", "|1:\n",
       "d: 1 line, 0 parameter lines, 1 record line\n"
       "t:1:5: warning: no data line sets the parameter A (no record of field 1 gives it)\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"a separator is one only where every directive of it is", "#D1##D1##END# #END#", "|1:\n",
       "d: 1 line, 0 parameter lines, 1 record line\n"
       "t:1:9: warning: no data line sets the parameter END\n"
       "0 errors, 1 warning, 0 notes\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Findings(row.templateText, row.data), row.findings);
  }
}

}  // namespace
}  // namespace brindale
