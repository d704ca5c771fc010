#include "app/check/edit_distance.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tests/support/check_findings.h"

namespace brindale {
namespace {

// Inputs that broken copies of the checker got wrong, with what the checker prints of each.
TEST(NameDistance, PrintsWhatBrokenCopiesGotWrong) {
  const FindingsRow rows[] = {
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
  ExpectFindings(rows);
}

// The distance and the limits that broken copies got wrong: names over 64 bytes, insertions at
// the front, a change that cost two, and three-letter names.
TEST(NameDistance, CountsEachSlipOnceWithinItsLimits) {
  const std::string longName(kLongestSlipName, 'A');
  struct Row {
    std::string a;
    std::string b;
    std::size_t limit;
    std::size_t distance;
  };
  const Row rows[] = {
      {"ABCDEF", "ABCDEF", 2, 0},
      {"ABXDEF", "ABCDEF", 2, 1},   // one change
      {"XABCDEF", "ABCDEF", 2, 1},  // an insertion at the front costs as one elsewhere
      {"XYABCDEF", "ABCDEF", 2, 2},
      {"ABCDEF", "ABCDEFXY", 2, 2},
      {"BACDEF", "ABCDEF", 2, 1},  // neighbours swapped
      {"ABCDEF", "ABC", 2, 3},     // more than the limit: limit + 1
      {"ABCDEF", "UVWXYZ", 2, 3},
      {longName, longName.substr(1) + "B", 2, 1},  // 64 bytes are compared
      {longName + "A", longName + "B", 2, 3},      // over 64 bytes: never a slip
      {"", "AB", 2, 2},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(NameDistance(row.a, row.b, row.limit), row.distance) << row.a << " " << row.b;
    EXPECT_EQ(NameDistance(row.b, row.a, row.limit), row.distance) << row.b << " " << row.a;
  }
  const std::pair<const char*, std::size_t> limits[] = {
      {"", 0}, {"ABC", 0}, {"ABCD", 1}, {"ABCDEF", 1}, {"ABCDEFG", 2},
  };
  for (const auto& [name, limit] : limits) EXPECT_EQ(SlipLimit(name), limit) << name;
  EXPECT_FALSE(IsSlipOf("ABD", "ABC"));  // three letters allow no slip
  EXPECT_TRUE(IsSlipOf("ABXD", "ABCD"));
  EXPECT_FALSE(IsSlipOf("AXYD", "ABCD"));
}

}  // namespace
}  // namespace brindale
