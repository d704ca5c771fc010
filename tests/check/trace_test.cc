/*
 * Checks the trace, the account of what the merge does with each data line, by asking for it along
 * with the findings and reading the printed text. Some checks compare the full output; others cut
 * out the numbered steps or search for one of them, so that the findings after the trace have no
 * part in the result. Together they cover line numbers under different line ends, records that
 * overtake the text before their section, and sections that leave the template before their
 * records come.
 */
#include "app/check/trace.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include <sstream>
#include <string>

#include "tests/support/check_findings.h"

namespace brindale {
namespace {

TEST(RunCheck, TracesAParameterLineThatFindsNothing) {
  // The last argument asks for the trace, which is printed ahead of the counts and findings. One
  // mismatch of names shows from both sides: nothing sets A, and NOPE sets nothing.
  EXPECT_EQ(
      Findings("#A#", "|0:NOPE:x\n", true),
      "d: what the merge does with each line\n"
      "      1  parameter  stored NOPE; the template does not hold it\n"
      "      -  end of data: moved the rest of the template, filled the stored parameters and "
      "wrote it\n"
      "d: 1 line, 1 parameter line, 0 record lines\n"
      "t:1:1: warning: no data line sets the parameter A\n"
      "d:1:1: warning: the template has no parameter NOPE; this line sets nothing\n"
      "0 errors, 2 warnings, 0 notes\n");
}

// A line end is one step whatever bytes make it: the empty line the reader hands out for the LF
// of a CR LF shows nowhere, while a blank line shows once.
TEST(Trace, ShowsEveryLineOnceWhateverItsEnd) {
  // The steps member holds the number and the label of each trace line, each pair ended by a bar,
  // so the rest of a step's wording plays no part here.
  struct Row {
    const char* name;
    const char* data;
    const char* steps;
  };
  // The expected numbers are the reader's, not an editor's. With LF ends, a single blank line
  // after the comment is not counted, so the parameter on the third line is number 2; with two
  // blank lines one is counted and it is number 3. With CR LF ends a single blank line does count,
  // which also gives 3.
  const Row rows[] = {
      {"CR LF", "# c\r\n|0:A:x\r\n", "1 comment|2 parameter|"},
      {"CR LF with a blank line", "# c\r\n\r\n|0:A:x\r\n", "1 comment|2 empty|3 parameter|"},
      {"CR LF blank lines first", "\r\n\r\n|0:A:x", "1 empty|2 empty|3 parameter|"},
      {"LF", "# c\n|0:A:x\n", "1 comment|2 parameter|"},
      {"LF, a blank line the reader does not count", "# c\n\n|0:A:x\n", "1 comment|2 parameter|"},
      {"LF, two blank lines", "# c\n\n\n|0:A:x\n", "1 comment|2 empty|3 parameter|"},
      {"CR", "# c\r|0:A:x\r", "1 comment|2 parameter|"},
      {"a last line without its end", "# c\r\n|0:A:x", "1 comment|2 parameter|"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::istringstream out(Findings("#A#", row.data, true));
    std::string steps;
    std::string line;
    std::getline(out, line);  // the trace's heading
    // Reads steps up to the line marked "-" for the end of data. A one-digit number stands at
    // offset 6 behind six blanks, which is enough because no row has ten lines.
    while (std::getline(out, line) && line.compare(0, 6, "      ") == 0 && line[6] != '-') {
      std::istringstream words(line);
      std::string number;
      std::string label;
      words >> number >> label;
      steps += number + " " + label + "|";
    }
    EXPECT_EQ(steps, row.steps);
  }
}

// The trace shows where records overtake the text before their section, and where it follows.
TEST(Trace, ShowsRecordsAheadOfTheTextBeforeTheirSection) {
  EXPECT_EQ(
      Findings("#D1#r#D1##T#Payments#D2#p#D2#", "|1:\n|2:\n|2:\n|0:T:x\n", true),
      "d: what the merge does with each line\n"
      "      1  record 1   appended section 1 (no fields: an unfilled copy)\n"
      "      2  record 2   appended section 2 (no fields: an unfilled copy); ahead of the text "
      "between sections 1 and 2, not written yet\n"
      "      3  record 2   appended section 2 (no fields: an unfilled copy)\n"
      "      4  parameter  set T, moved the template head to section 2 (section 1 with it); the "
      "text between sections 1 and 2 comes only now, after the records from line 2 on\n"
      "      -  end of data: moved the rest of the template, filled the stored parameters and "
      "wrote it, without the bodies of sections left in it\n"
      "d: 4 lines, 1 parameter line, 3 record lines\n"
      "d:2:1: warning: this record of field 2 comes out before the text between sections 1 and 2 "
      "(\"#T#Payments\"), which has not been written yet: line 4 writes it only then, after "
      "every record from this line on; give line 4 before this line\n"
      "0 errors, 1 warning, 0 notes\n");
  // The text between the sections holds no parameter here, so no data line moves it and the end of
  // data has to.
  const std::string trace = Findings("#D1#r#D1#Payments#D2#p#D2#", "|1:\n|2:\n", true);
  EXPECT_NE(trace.find("      -  end of data: moved the rest of the template, filled the stored "
                       "parameters and wrote it, without the bodies of sections left in it; the "
                       "text between sections 1 and 2 comes only now, after the records from "
                       "line 2 on\n"),
            std::string::npos)
      << trace;
}

// Trace lines that broken copies of the trace got wrong: sections past 15, a 0x02 byte of the
// text, the sections a step takes along, and how many fields a record fills.
TEST(Trace, TellsWhatBrokenCopiesGotWrong) {
  struct Row {
    const char* name;
    const char* templateText;
    const char* data;
    const char* trace;  // the numbered lines, without the end of data
  };
  const Row rows[] = {
      {"section 16 is a section", "H#A##D16#x#D16#T", "|0:A:1\n|16:\n",
       "      1  parameter  set A, moved the template head to section 16\n"
       "      2  record 16  appended section 16 (no fields: an unfilled copy)\n"},
      {"a 0x02 byte of the text is no section", "H#A#\x02x#D1#y#D1#", "|0:A:1\n|1:\n",
       "      1  parameter  set A, moved the template head to a 0x02 byte\n"
       "      2  record 1   moved the template head to section 1, appended section 1 (no fields: "
       "an unfilled copy)\n"},
      {"a section already written is not taken along", "H#A##D1#x#D1#T#B#", "|0:A:1\n|1:\n|0:B:2\n",
       "      1  parameter  set A, moved the template head to section 1\n"
       "      2  record 1   appended section 1 (no fields: an unfilled copy)\n"
       "      3  parameter  set B, moved the rest of the template (section 1 with it)\n"},
      {"a section is taken along before its records", "H#D1#x#N##D1#T#B#", "|0:B:1\n|1:N:a\n",
       "      1  parameter  set B, moved the rest of the template (section 1 with it)\n"
       "      2  record 1   ignored: section 1 left the template at line 1\n"},
      {"fields filled and not", "H#D1#x#N##M##D1#T", "|1:N:a|1:Z:b\n|1:N:a|1:M:b\n",
       "      1  record 1   moved the template head to section 1, appended section 1 (1 of 2 "
       "fields filled)\n"
       "      2  record 1   appended section 1 (2 fields filled)\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::istringstream lines(Findings(row.templateText, row.data, true));
    std::string trace;
    for (std::string line; std::getline(lines, line);) {
      // The length is tested first so that offset 6 exists. The end-of-data step has "-" at that
      // offset, and findings do not start with a blank, so both are left out.
      if (line.size() > 8 && line[0] == ' ' && line[6] >= '0' && line[6] <= '9') {
        trace += line + "\n";
      }
    }
    EXPECT_EQ(trace, row.trace);
  }
}

}  // namespace
}  // namespace brindale
