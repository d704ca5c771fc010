#include "app/check/diagnostics.h"

#include <gtest/gtest.h>

#include <utility>

#include "tests/support/check_findings.h"

namespace brindale {
namespace {

// Inputs that broken copies of the checker got wrong, with what the checker prints of each.
TEST(Diagnostics, PrintsWhatBrokenCopiesGotWrong) {
  const FindingsRow rows[] = {
      {"a DEL byte is shown escaped", "#A#",
       "|0:A\x7F"
       "B:x\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "t:1:1: warning: no data line sets the parameter A\n"
       "d:1:1: warning: the template has no parameter A\\x7FB; this line sets nothing\n"
       "0 errors, 2 warnings, 0 notes\n"},
      {"a long list of lines ends in a count", "#D1#x#D1#",
       "|2:\n|2:\n|2:\n|2:\n|2:\n|2:\n|2:\n|2:\n|2:\n|2:\n",
       "d: 10 lines, 0 parameter lines, 10 record lines\n"
       "d:1:1: warning: the template has no section 2: records of field 2 are ignored (lines 1, 2, "
       "3, 4, 5, 6, 7, 8 and 2 more)\n"
       "0 errors, 1 warning, 0 notes\n"},
  };
  ExpectFindings(rows);
}

// A name that would read as no name, or as words of the sentence, is quoted.
TEST(Diagnostics, ShownNameQuotesEmptyAndSpacedNames) {
  const std::pair<const char*, const char*> rows[] = {
      {"", "\"\""},     {" ", "\" \""},      {"MY NAME", "\"MY NAME\""},
      {"NAME", "NAME"}, {"A\x01", "A\\x01"}, {"A\tB", "A\\tB"},
  };
  for (const auto& [name, shown] : rows) EXPECT_EQ(ShownName(name), shown) << name;
}

TEST(Diagnostics, ABlankNameInTheDataIsQuoted) {
  EXPECT_EQ(Findings("#D1##A##D1#", "|0: :x\n|1: :v\n|1:A:v\n"),
            "d: 3 lines, 1 parameter line, 2 record lines\n"
            "d:1:1: warning: the template has no parameter \" \"; this line sets nothing\n"
            "d:2:1: warning: the template has no parameter \" \": this field of records of field "
            "1 fills nothing (line 2)\n"
            "0 errors, 2 warnings, 0 notes\n");
}

}  // namespace
}  // namespace brindale
