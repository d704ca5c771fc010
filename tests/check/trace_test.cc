#include "app/check/trace.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/support/check_findings.h"

namespace brindale {
namespace {

TEST(RunCheck, TracesAParameterLineThatFindsNothing) {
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
  struct Row {
    const char* name;
    const char* data;
    const char* steps;
  };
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

}  // namespace
}  // namespace brindale
