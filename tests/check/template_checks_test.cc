#include "app/check/template_checks.h"

#include <gtest/gtest.h>

#include "tests/support/check_findings.h"

namespace brindale {
namespace {

// Inputs that broken copies of the checker got wrong, with what the checker prints of each.
TEST(TemplateChecks, PrintsWhatBrokenCopiesGotWrong) {
  struct Row {
    const char* name;
    const char* templateText;
    const char* data;
    const char* findings;
  };
  const Row rows[] = {
      {"a drop that takes a row end", "{\\rtf1 {#D1#\\row}{#D1#}}", nullptr,
       "t:1:9: warning: this field directive drops the table control word \"\\row\" that follows "
       "it, so the table's rows come out broken: write the field directive directly before "
       "another directive\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"an escaped backslash starts no control word", "{\\rtf1 {#D1#\\\\cell}{#D1#}}", nullptr,
       "t:1:9: warning: this field directive drops the text \"cell\" that follows it: the drop "
       "ends "
       "only at the next \"}\" or directive (--fix writes the directive so that it drops "
       "nothing that shows)\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"a replacement that opens directives is named once", "#@0#0DATE0Y0", nullptr,
       "t:1:5: warning: what this directive is replaced by holds the delimiter \"0\" again, so it "
       "opens the directive \"05.0\" that is not in the template text\n"
       "t:1:5: note: \"5\" is a parameter: a field directive needs a D before or after the "
       "digits\n"
       "0 errors, 1 warning, 1 note\n"},
      {"a drop of blanks shows nothing", "{\\rtf1 {#D1#  }{#D1#}}", nullptr,
       "0 errors, 0 warnings, 0 notes\n"},
      {"a field written once has no section to miss", "#D1#x#A#", "|1:A:v\n",
       "d: 1 line, 0 parameter lines, 1 record line\n"
       "t:1:1: error: the field directive of field 1 is written only once: section 1 never "
       "closes, so every record of field 1 is dropped\n"
       "d:1:1: warning: the template has no section 1: records of field 1 are ignored (line 1)\n"
       "1 error, 1 warning, 0 notes\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Findings(row.templateText, row.data), row.findings);
  }
}

}  // namespace
}  // namespace brindale
