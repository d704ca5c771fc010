#include "app/check/swapped_inputs.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>

#include "app/check/check.h"
#include "app/check/repair.h"
#include "tests/support/check_findings.h"

namespace brindale {
namespace {

// A document saved in the word processor's own format, given as the template: one clear error
// instead of the directives its packed bytes happen to spell.
TEST(RunCheck, NamesAWordProcessorsOwnDocument) {
  const std::pair<std::string, const char*> rows[] = {
      {std::string("PK\x03\x04\x14\0\0\0#A#\n#B#", 14), "an ODT or DOCX document (a zip archive)"},
      {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1#D1#"), "a DOC document (Word 97-2003)"},
  };
  for (const auto& [bytes, kind] : rows) {
    DroppingFake fake;
    fake.AddFile("t", bytes);
    CheckRequest request;
    request.templateFile = "t";
    std::ostringstream out;
    EXPECT_EQ(RunCheck(request, fake, out), kCheckErrors) << kind;
    EXPECT_EQ(out.str(), "t: error: this file is " + std::string(kind) +
                             ", not a template: Brindale reads templates as RTF or plain text; "
                             "save it in the word processor as RTF (Rich Text Format) and give "
                             "that file\n1 error, 0 warnings, 0 notes\n");
    // Nor does --fix copy it.
    request.fixOutput = "out.rtf";
    EXPECT_FALSE(RunFix(request, fake, fake, out)) << kind;
    EXPECT_FALSE(fake.HasFile("out.rtf")) << kind;
  }
}

// Inputs that broken copies of the swapped-inputs tests got wrong: only whether a swap is told,
// and which directive shows it.
TEST(SwappedInputs, PrintsWhatBrokenCopiesGotWrong) {
  const std::string templateAsData =
      "t: error: this file reads as a data file, not a template: its lines are parameter, record "
      "and comment lines, not text with directives; " +
      std::string(kSwappedAdvice);
  auto dataAsTemplate = [](const char* directive) {
    return "d: error: this file reads as a template, not a data file: it holds directives such "
           "as \"" +
           std::string(directive) + "\", and none of its lines is a parameter or record line; " +
           std::string(kSwappedAdvice);
  };
  struct Row {
    const char* name;
    std::string templateText;
    std::string data;
    std::string told;  // the first line about a swap, or empty for none
  };
  const Row rows[] = {
      {"a record line without names is data", "|0:A:x\n|1:\n", "#A#", templateAsData},
      {"the first directive is shown", "#A#", "x #A# #B#\n", dataAsTemplate("#A#")},
      {"a directive of an empty name shows nothing", "#A#", "#{\\b}# #B#\n", dataAsTemplate("#B#")},
      {"a directive over a line break shows nothing", "#A#", "#A\nB# #C#\n", dataAsTemplate("#C#")},
      {"an empty template is no data file", "", "|0:A:x\n", ""},
      {"\"PK\" alone is no zip archive", "PKhello #A#", "|0:A:x\n", ""},
      {"a long first line is read from its start", "#A#",
       "Dear #NAME# " + std::string(100000, 'x') + "\n", dataAsTemplate("#NAME#")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string findings = Findings(row.templateText, row.data.c_str());
    std::string told;
    std::istringstream lines(findings);
    for (std::string line; std::getline(lines, line);) {
      if (told.empty() && line.find("probably swapped") != std::string::npos) told = line;
    }
    EXPECT_EQ(told, row.told) << findings;
  }
}

}  // namespace
}  // namespace brindale
