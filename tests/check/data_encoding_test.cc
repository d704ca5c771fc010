#include "app/check/data_encoding.h"

#include <gtest/gtest.h>

#include <utility>

#include "tests/support/check_findings.h"

namespace brindale {
namespace {

// The conversion commands the checker prints must work when pasted into a shell.
TEST(ShellWord, QuotesWhatTheShellWouldRead) {
  const std::pair<const char*, const char*> rows[] = {
      {"data.txt", "data.txt"},         {"../in/2024-03_data.txt", "../in/2024-03_data.txt"},
      {"my data.txt", "'my data.txt'"}, {"Ann's data.txt", "'Ann'\\''s data.txt'"},
      {"$HOME;rm x", "'$HOME;rm x'"},   {"", "''"},
  };
  for (const auto& [name, word] : rows) EXPECT_EQ(ShellWord(name), word) << name;
}

// Inputs that broken copies of the checker got wrong, with what the checker prints of each.
TEST(DataEncoding, PrintsWhatBrokenCopiesGotWrong) {
  struct Row {
    const char* name;
    const char* templateText;
    const char* data;
    const char* findings;
  };
  const Row rows[] = {
      {"high bytes and no declared code page", "#A#", "|0:A:\xC8\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "0 errors, 0 warnings, 0 notes\n"},
      {"a byte-order mark before text that needs no conversion", "#A#", "\xEF\xBB\xBF|0:A:x\n",
       "d: 1 line, 0 parameter lines, 0 record lines\n"
       "t:1:1: warning: no data line sets the parameter A\n"
       "d:1:1: warning: this line begins with a UTF-8 byte-order mark (the bytes EF BB BF), which "
       "the engine reads as part of the line, so the line is not read as what it shows and is "
       "ignored: convert the file with \"sed '1s/^\\xEF\\xBB\\xBF//' d > converted.txt\" and give "
       "that file instead\n"
       "0 errors, 2 warnings, 0 notes\n"},
      {"a byte-order mark alone, then UTF-8", "{\\rtf1 #A#}", "\xEF\xBB\xBF\n|0:A:\xD0\x98\n",
       "d: 2 lines, 1 parameter line, 0 record lines\n"
       "d:2:1: warning: the data reads as UTF-8 (the first such line is this one); Brindale's "
       "strings are single-byte, so its letters would come out garbled: convert the file with "
       "\"sed '1s/^\\xEF\\xBB\\xBF//' d | iconv -f UTF-8 -t CP1251 > converted.txt\" and give "
       "that file instead\n"
       "0 errors, 1 warning, 0 notes\n"},
      // A plain template is copied byte for byte: UTF-8 data is right in UTF-8 text.
      {"UTF-8 data in a plain template of ASCII text", "#A#", "|0:A:\xD0\x98\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "0 errors, 0 warnings, 0 notes\n"},
      {"UTF-8 data in a plain template of UTF-8 text", "\xD0\x98 #A#", "|0:A:\xD0\x98\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "0 errors, 0 warnings, 0 notes\n"},
      {"a byte-order mark, then UTF-8 into plain text", "#A#", "\xEF\xBB\xBF\n|0:A:\xD0\x98\n",
       "d: 2 lines, 1 parameter line, 0 record lines\n"
       "0 errors, 0 warnings, 0 notes\n"},
      {"UTF-8 data in a plain template of Windows-1251 text", "\xC8 #A#", "|0:A:\xD0\x98\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "d:1:1: warning: the data reads as UTF-8 (the first such line is this one), while the "
       "template's own text or its declared charset is not UTF-8, so the report would mix the two "
       "and its letters come out garbled: convert the file with \"iconv -f UTF-8 -t CP1251 d > "
       "converted.txt\" and give that file instead\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"UTF-8 data in a plain template declaring windows-1251", "<meta charset=windows-1251>#A#",
       "|0:A:\xD0\x98\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "d:1:1: warning: the data reads as UTF-8 (the first such line is this one), while the "
       "template's own text or its declared charset is not UTF-8, so the report would mix the two "
       "and its letters come out garbled: convert the file with \"iconv -f UTF-8 -t CP1251 d > "
       "converted.txt\" and give that file instead\n"
       "0 errors, 1 warning, 0 notes\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Findings(row.templateText, row.data), row.findings);
  }
}

}  // namespace
}  // namespace brindale
