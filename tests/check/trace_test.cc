#include "app/check/trace.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace brindale
