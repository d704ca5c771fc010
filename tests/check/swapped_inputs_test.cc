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

}  // namespace
}  // namespace brindale
