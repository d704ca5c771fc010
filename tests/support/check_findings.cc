/*
 * Runs the checker in memory on a template and optional data, drops the first output line and the
 * numbered listing, and compares the rest with each table row.
 */
#include "tests/support/check_findings.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app/check/check.h"

namespace brindale {

std::string Findings(const std::string& templateText, const char* data, bool trace) {
  DroppingFake fake;
  fake.AddFile("t", templateText);
  CheckRequest request;
  request.templateFile = "t";
  if (data != nullptr) {
    fake.AddFile("d", data);
    request.dataFile = "d";
  }
  request.trace = trace;
  request.errorText = [&fake](int osError) { return fake.ErrorText(osError); };
  std::ostringstream out;
  RunCheck(request, fake, out);
  std::istringstream lines(out.str());
  std::string kept;
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    // A listing line is two spaces and a digit; other indented lines, such as details of a
    // finding, are kept.
    if (line.size() > 2 && line.compare(0, 2, "  ") == 0 && line[2] >= '0' && line[2] <= '9')
      continue;
    kept += line + "\n";
  }
  return kept;
}

void ExpectFindings(std::span<const FindingsRow> rows) {
  for (const FindingsRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Findings(row.templateText, row.data), row.findings);
  }
}

}  // namespace brindale
