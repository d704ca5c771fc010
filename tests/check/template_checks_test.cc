/*
 * Feeds small template texts to the checker and compares the text it prints, so that wording,
 * positions, order and closing totals are all pinned. The cases stand in tables, and a helper
 * turns a template, with data or a null pointer in its place, into one string of findings. The
 * tests go from directives that swallow what follows them, through sections nested in or
 * overlapping one another, to files whose RTF header is absent or late. The test of deep nesting
 * searches its output for two phrases instead, since the whole would hold a thousand findings.
 */
#include "app/check/template_checks.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/check_findings.h"

namespace brindale {
namespace {

// Inputs that broken copies of the checker got wrong, with what the checker prints of each.
TEST(TemplateChecks, PrintsWhatBrokenCopiesGotWrong) {
  // A row holds a name, the template, the data and the printed result. With a null pointer for the
  // data the result has no "d:" line; the last row gives data and so starts with the line counts.
  // In the third row "#@0#" makes "0" the delimiter, and the text put in for DATE holds that digit
  // again. That directive begins after four bytes, hence 1:5 for both of its findings.
  const FindingsRow rows[] = {
      {"a drop that takes a row end", "{\\rtf1 {#D1#\\row}{#D1#}}", nullptr,
       "t:1:9: warning: this field directive drops the table control word \"\\row\" that follows "
       "it, so the table's rows come out broken: write the field directive directly before "
       "another directive\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"an escaped backslash starts no control word", "{\\rtf1 {#D1#\\\\cell}{#D1#}}", nullptr,
       "t:1:9: warning: this field directive drops the text \"\\cell\" that follows it: the drop "
       "ends only at the next \"}\" or directive\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"a replacement that opens directives is named once", "#@0#0DATE0Y0", nullptr,
       "t:1:5: warning: what this directive is replaced by holds the delimiter \"0\" again, so it "
       "opens the directive \"05.0\" that is not in the template text\n"
       "t:1:5: note: \"5\" is a parameter: a field directive needs a D before or after the "
       "digits\n"
       "0 errors, 1 warning, 1 note\n"},
      {"a drop of blanks shows nothing", "{\\rtf1 {#D1#  }{#D1#}}", nullptr,
       "0 errors, 0 warnings, 0 notes\n"},
      // AbiWord writes every Cyrillic letter as a Unicode escape with no fallback byte.
      {"a drop of Unicode escapes alone", "{\\rtf1 {#D1#\\uc0\\u1048 \\uc0\\u1090 }{#D1#}}",
       nullptr,
       "t:1:9: warning: this field directive drops the text \"Ит\" that follows it: the drop ends "
       "only at the next \"}\" or directive\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"underline is no Unicode escape", "{\\rtf1 {#D1#\\ul\\uc1 }{#D1#}}", nullptr,
       "0 errors, 0 warnings, 0 notes\n"},
      {"a field written once has no section to miss", "#D1#x#A#", "|1:A:v\n",
       "d: 1 line, 0 parameter lines, 1 record line\n"
       "t:1:1: error: the field directive of field 1 is written only once: section 1 never "
       "closes, so every record of field 1 is dropped\n"
       "d:1:1: warning: the template has no section 1: records of field 1 are ignored (line 1)\n"
       "1 error, 1 warning, 0 notes\n"},
  };
  ExpectFindings(rows);
}

// Each section is told once, at its opening directive, with the innermost section around it and
// a count of the others, however many sections it lies in.
TEST(TemplateChecks, NestedAndOverlappingSectionsAreToldOncePerSection) {
  struct Row {
    const char* templateText;
    const char* findings;
  };
  // In the rows with findings every directive is four bytes long, so sections 1, 2 and 3 open at
  // columns 1, 5 and 9. Where one section both overlaps a neighbour and lies inside another, the
  // overlap is printed first.
  const Row rows[] = {
      {"#1D##2D##3D#x#3D##2D##1D#",
       "t:1:5: warning: section 2 lies inside section 1: its records are written on their own, "
       "never inside the copies of section 1\n"
       "t:1:9: warning: section 3 lies inside section 2 and 1 other section: its records are "
       "written on their own, never inside the copies of those sections\n"
       "0 errors, 2 warnings, 0 notes\n"},
      {"#1D##2D#x#1D##2D#",
       "t:1:5: error: section 2 overlaps section 1: it opens inside it and closes after it\n"
       "1 error, 0 warnings, 0 notes\n"},
      {"#1D##2D##3D#x#1D##2D##3D#",
       "t:1:5: error: section 2 overlaps section 1: it opens inside it and closes after it\n"
       "t:1:9: error: section 3 overlaps section 2 and 1 other section: it opens inside them and "
       "closes after them\n"
       "2 errors, 0 warnings, 0 notes\n"},
      // Section 3 closes after section 1 and inside section 2: both are told.
      {"#1D##2D##3D#x#1D##3D##2D#",
       "t:1:5: error: section 2 overlaps section 1: it opens inside it and closes after it\n"
       "t:1:9: error: section 3 overlaps section 1: it opens inside it and closes after it\n"
       "t:1:9: warning: section 3 lies inside section 2: its records are written on their own, "
       "never inside the copies of section 2\n"
       "2 errors, 1 warning, 0 notes\n"},
      // Sections side by side, and one that opens after another closed, are neither.
      {"#1D#a#1D##2D#b#2D##3D#c#3D#", "0 errors, 0 warnings, 0 notes\n"},
  };
  // Comparing the whole output also proves that section 1, which nothing surrounds, gets no
  // finding of its own.
  for (const Row& row : rows)
    EXPECT_EQ(Findings(row.templateText, nullptr), row.findings) << row.templateText;
}

// A thousand nested sections make a thousand findings, not half a million.
TEST(TemplateChecks, DeepNestingGivesOneFindingPerSection) {
  std::string text;
  // Sections open in rising order and close in falling order, so section 1000 lies in all the
  // others: 999 is named as the innermost and the remaining 998 are counted.
  for (int n = 1; n <= 1000; ++n) text += "#" + std::to_string(n) + "D#";
  for (int n = 1000; n >= 1; --n) text += "#" + std::to_string(n) + "D#";
  const std::string findings = Findings(text, nullptr);
  EXPECT_NE(findings.find("section 1000 lies inside section 999 and 998 other sections"),
            std::string::npos);
  // Sections 2 to 1000 each lie in another one, which gives 999 findings; one for every nested
  // pair would give 1000 * 999 / 2 = 499500.
  EXPECT_NE(findings.find("0 errors, 1000 warnings"), std::string::npos);  // 999 and field 1000
}

// RTF that the engine reads as plain text, and plain text that only looks like it.
TEST(TemplateChecks, WarnsOfRtfTheEngineTakesForPlainText) {
  // The finding speaks of the text as a whole, so it carries the file's name without a line and
  // column.
  const std::string body =
      "t: warning: this is an RTF body without the document's header \"{\\rtf1...}\", so "
      "Brindale merges it as plain text and the report is no RTF document either: the viewer "
      "shows the RTF source, braces and backslashes; write the whole document (\"pandoc -s\", or "
      "save it as RTF from a word processor)\n"
      "0 errors, 1 warning, 0 notes\n";
  // Starts in the middle of a sentence: the part put in front of it opens a parenthesis and says
  // there what stands before the header.
  const std::string late =
      " comes first), so Brindale merges this file as plain text (field directives drop "
      "nothing, values go in without their RTF escapes) and viewers such as LibreOffice show the "
      "report's RTF source; delete what stands before \"{\\rtf\"\n"
      "0 errors, 1 warning, 0 notes\n";
  // Shared by a leading space and a leading CR LF, which the finding does not tell apart. Both are
  // placed at 1:1, the start of the file.
  const std::string blank =
      "t:1:1: warning: the RTF header \"{\\rtf\" is not at the first byte "
      "(a blank or line break" +
      late;
  const std::string clean = "0 errors, 0 warnings, 0 notes\n";
  struct Row {
    const char* name;
    std::string templateText;
    std::string findings;
  };
  // Most warnings have a near miss beside them. A paragraph or row control word counts when the
  // text also starts the way RTF does, but a later \par in prose or LaTeX does not, nor does a
  // path that starts with two backslashes. "{\RTF1" is reported as a body without a header, so the
  // capital spelling is not taken for the header.
  const Row rows[] = {
      {"pandoc without -s", "{\\pard \\ql \\f0 \\sa180 \\li0 \\fi0 Hello #A#\\par}\n", body},
      {"a body of control words", "\\pard\\plain #A#\\par\n", body},
      {"a body after a line break", "\n\n{\\pard #A#\\par}", body},
      {"a blank before the header", " {\\rtf1 #A#}", blank},
      {"a line break before the header", "\r\n{\\rtf1 #A#}", blank},
      {"a byte-order mark before the header", "\xEF\xBB\xBF{\\rtf1 #A#}",
       "t:1:1: warning: the RTF header \"{\\rtf\" is not at the first byte (a UTF-8 byte-order "
       "mark" +
           late},
      {"the header in capitals", "{\\RTF1 \\pard #A#\\par}", body},
      {"plain text", "Hello #A#\n\\par is a control word\n", clean},
      {"a path", "\\\\server\\share #A#\n", clean},
      {"a group with no paragraph", "{\\b #A#}", clean},
      {"LaTeX", "\\documentclass{article}\n\\begin{document}\n#A#\\par\n\\end{document}\n", clean},
      {"a row", "{\\trowd \\cellx1000 #A#\\cell\\row}", body},
      {"HTML", "<p>#A#</p>\n", clean},
      {"RTF", "{\\rtf1 {\\pard #A#\\par}}", clean},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The clean rows need equality as well: a search for the known warnings would miss a different
    // one.
    EXPECT_EQ(Findings(row.templateText, nullptr), row.findings);
  }
}

}  // namespace
}  // namespace brindale
