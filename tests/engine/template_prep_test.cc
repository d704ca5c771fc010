/*
 * Pins what PrepareTemplate does to a template before data is merged into it: it sets rtfMode from
 * the first bytes of the text and turns each \fcharset0 into \fcharset204. The cases compare the
 * resulting text and mode, and some compare text.data() before and after to see that the work was
 * done in the string's own memory. Unusual delimiters must not affect either result. The last test
 * runs GenerateReport to show that values from the data file stay out of the substitution.
 */
#include "engine/template_prep.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/report_engine.h"
#include "platform/fake_platform.h"
#include "tests/support/bytes.h"

namespace brindale {
namespace {

TEST(TemplatePrep, RtfModeOnlyForTheSignatureAtTheFirstByte) {
  // The signature is the five bytes {\rtf in lower case, looked for at offset 0 only, so even one
  // leading space gives false.
  struct Case {
    const char* name;
    std::string text;
    bool rtf;
  };
  const std::vector<Case> cases = {
      {"document", "{\\rtf1\\ansi {\\fonttbl}}", true},
      {"signature alone", "{\\rtf", true},
      {"any byte may follow", "{\\rtfx", true},
      {"too short", "{\\rt", false},
      {"empty", "", false},
      {"leading space", " {\\rtf1", false},
      {"leading line break", "\r\n{\\rtf1", false},
      {"byte-order mark", "\xEF\xBB\xBF{\\rtf1", false},
      {"upper case", "{\\RTF1", false},
      {"mixed case", "{\\Rtf1", false},
      {"signature later on", "<html>{\\rtf1", false},
      {"zero byte first", Bytes("\0{\\rtf1", 7), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsRtfTemplate(c.text), c.rtf);
    // Starts from the opposite answer: the mode is set afresh, not only ever switched on.
    bool rtfMode = !c.rtf;
    std::string text = c.text;
    PrepareTemplate(text, "#", rtfMode);
    EXPECT_EQ(rtfMode, c.rtf);
  }
}

TEST(TemplatePrep, EveryCharsetZeroBecomesCyrillic) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  // The match is on bare bytes, with no regard to RTF syntax: in \fcharset00 the first ten bytes
  // match, and the 0 left over makes \fcharset2040. Bytes is given a length because its text holds
  // zero bytes: 12 bytes in and 14 out, as a substitution adds two.
  const std::vector<Case> cases = {
      {"font table", "{\\rtf1{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset0 Times;}}}",
       "{\\rtf1{\\fonttbl{\\f0\\fcharset204 Arial;}{\\f1\\fcharset204 Times;}}}"},
      {"plain text too", "<p>\\fcharset0</p>", "<p>\\fcharset204</p>"},
      {"inside a directive", "#\\fcharset0 N#", "#\\fcharset204 N#"},
      {"followed by a digit", "\\fcharset00", "\\fcharset2040"},
      {"back to back", "\\fcharset0\\fcharset0", "\\fcharset204\\fcharset204"},
      {"at the very end", "x\\fcharset0", "x\\fcharset204"},
      {"after a doubled backslash", "\\\\fcharset0", "\\\\fcharset204"},
      {"already Cyrillic", "\\fcharset204", "\\fcharset204"},
      {"other charset", "\\fcharset1 \\fcharset238", "\\fcharset1 \\fcharset238"},
      {"no number", "\\fcharset", "\\fcharset"},
      {"case differs", "\\Fcharset0 \\FCHARSET0", "\\Fcharset0 \\FCHARSET0"},
      {"no backslash", "fcharset0", "fcharset0"},
      {"zero bytes around", Bytes("\0\\fcharset0\0", 12), Bytes("\0\\fcharset204\0", 14)},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without room the text is built anew; with room it is substituted where it lies.
    for (const bool room : {false, true}) {
      std::string text;
      // A match grows from 10 to 12 bytes, so twice the size plus 64 is more than enough. The
      // reserve comes before the assignment, which then copies into that room.
      text.reserve(room ? 2 * c.text.size() + 64 : c.text.size());
      text = c.text;
      const char* const before = text.data();
      bool rtfMode = false;
      PrepareTemplate(text, "#", rtfMode);
      EXPECT_EQ(ShowMarkers(text), ShowMarkers(c.expected)) << (room ? "with room" : "without");
      if (room) {
        EXPECT_EQ(text.data(), before) << "not substituted in place";
      }
    }
  }
}

TEST(TemplatePrep, DelimiterOutsideTheListsChangesNothing) {
  std::string text = "{\\rtf1 \\fcharset0 $$N$$}";
  bool rtfMode = false;
  PrepareTemplate(text, "$$", rtfMode);
  EXPECT_TRUE(rtfMode);
  EXPECT_EQ(text, "{\\rtf1 \\fcharset204 $$N$$}");
}

// A delimiter may be changed to nothing; the lists then hold one item each, and the preparation
// still ends.
TEST(TemplatePrep, EmptyDelimiterKeepsTheListsWhole) {
  std::string text = "{\\rtf1 \\fcharset0 N}";
  bool rtfMode = false;
  PrepareTemplate(text, "", rtfMode);
  EXPECT_TRUE(rtfMode);
  EXPECT_EQ(text, "{\\rtf1 \\fcharset204 N}");
}

TEST(TemplatePrep, LargeTemplateIsSubstitutedThroughout) {
  std::string text;
  std::string expected;
  for (int i = 0; i < 50000; ++i) {
    text += "{\\f1\\fcharset0 A;}";
    expected += "{\\f1\\fcharset204 A;}";
  }
  std::string roomy;
  roomy.reserve(expected.size() + 16);
  // Copied before the first call, which changes text. The 50000 pieces grow from 18 to 20 bytes
  // each, so the result takes 1000000 bytes and the reserve leaves 16 over.
  roomy = text;
  const char* const before = roomy.data();
  bool rtfMode = true;
  PrepareTemplate(text, "#", rtfMode);
  EXPECT_FALSE(rtfMode);
  EXPECT_EQ(text, expected);
  PrepareTemplate(roomy, "#", rtfMode);
  EXPECT_EQ(roomy, expected);
  EXPECT_EQ(roomy.data(), before);
  EXPECT_GE(roomy.capacity() - roomy.size(), 16u) << "the compiler's room is kept";
}

TEST(TemplatePrep, DataValuesAreNotSubstituted) {
  FakePlatform fake;
  // The same bytes stand in the template and in the value of V: the template's become
  // \fcharset204, while the value reaches the report as it stands in the data file.
  fake.AddFile("t.txt", "#V#|\\fcharset0");
  fake.AddFile("d.txt", "|0:V:\\fcharset0\n");
  std::int32_t line = 0;
  ASSERT_EQ(GenerateReport("d.txt", "t.txt", "r.txt", LineCallback(), line, fake), kOk);
  EXPECT_EQ(fake.FileBytes("r.txt"), "\\fcharset0|\\fcharset204");
}

}  // namespace
}  // namespace brindale
