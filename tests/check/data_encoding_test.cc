/*
 * Checks what the data checker says about text encodings, and how it quotes file names in the
 * commands it suggests. Each encoding case feeds a short template and a data text to the checker
 * and compares the printed findings, in which "t" stands for the template and "d" for the data
 * file. One table holds expected texts from the line counts to the totals, while the font cases
 * search the findings for fragments, so other findings may stand beside them. The cases share no
 * state and can run in any order.
 */
#include "app/check/data_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tests/support/check_findings.h"

namespace brindale {
namespace {

// The conversion commands the checker prints must work when pasted into a shell.
TEST(ShellWord, QuotesWhatTheShellWouldRead) {
  // Each pair is a name and the word expected for it. Letters, digits, dots, slashes, hyphens and
  // underscores stay bare; a space, "$" or ";" puts the whole name in single quotes, where the
  // shell expands nothing. A single quote can't be escaped inside such quotes, so "Ann's" closes
  // them, adds \' and opens them again: 'Ann'\''s data.txt'. An empty name must become '', or the
  // shell would drop the argument altogether.
  const std::pair<const char*, const char*> rows[] = {
      {"data.txt", "data.txt"},         {"../in/2024-03_data.txt", "../in/2024-03_data.txt"},
      {"my data.txt", "'my data.txt'"}, {"Ann's data.txt", "'Ann'\\''s data.txt'"},
      {"$HOME;rm x", "'$HOME;rm x'"},   {"", "''"},
  };
  // The name is printed on failure, and EXPECT_EQ lets the remaining pairs run.
  for (const auto& [name, word] : rows) EXPECT_EQ(ShellWord(name), word) << name;
}

// Inputs that broken copies of the checker got wrong, with what the checker prints of each.
TEST(DataEncoding, PrintsWhatBrokenCopiesGotWrong) {
  const FindingsRow rows[] = {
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
      // What broken copies of the encoding checks got wrong.
      {"lines after |DOS: are not read as ANSI", "{\\rtf1 #A#}", "|DOS:\n|0:A:\xD0\x98\n",
       "d: 2 lines, 1 parameter line, 0 record lines\n"
       "0 errors, 0 warnings, 0 notes\n"},
      {"a lead byte is no continuation", "{\\rtf1 #A#}", "|0:A:\xD0\xD0\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "0 errors, 0 warnings, 0 notes\n"},
      {"a byte-order mark before Windows-1251 text needs no iconv", "{\\rtf1 #A#}",
       "\xEF\xBB\xBF|0:A:x\n|0:A:\xC8\n",
       "d: 2 lines, 1 parameter line, 0 record lines\n"
       "d:1:1: warning: this line begins with a UTF-8 byte-order mark (the bytes EF BB BF), which "
       "the engine reads as part of the line, so the line is not read as what it shows and is "
       "ignored: convert the file with \"sed '1s/^\\xEF\\xBB\\xBF//' d > converted.txt\" and give "
       "that file instead\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"Windows-1251 data under a 1251 template", "{\\rtf1\\ansi\\ansicpg1251 #A#}", "|0:A:\xC8\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "0 errors, 0 warnings, 0 notes\n"},
      {"Windows-1251 text after |DOS:", "#A#", "|DOS:\n|0:A:\xC8\xE2\xE0\xED\n",
       "d: 2 lines, 1 parameter line, 0 record lines\n"
       "d:1:1: warning: the lines after this \"|DOS:\" read as Windows-1251 text, not as code page "
       "866: the conversion turns their capitals into pseudo-graphics (the first at line 2) and "
       "their small letters into other letters; leave out \"|DOS:\" for text saved in "
       "Windows-1251\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"each |DOS: stretch is tallied on its own", "#A#",
       "|DOS:\n|0:A:x\n|WIN:\n|0:A:y\n|DOS:\n|0:A:\xC8\xE2\xE0\xED\n",
       "d: 6 lines, 3 parameter lines, 0 record lines\n"
       "d:5:1: warning: the lines after this \"|DOS:\" read as Windows-1251 text, not as code page "
       "866: the conversion turns their capitals into pseudo-graphics (the first at line 6) and "
       "their small letters into other letters; leave out \"|DOS:\" for text saved in "
       "Windows-1251\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"a letter only code page 866 has", "#A#", "|DOS:\n|0:A:\xC8\xE2\xE0\xED\x80\n",
       "d: 2 lines, 1 parameter line, 0 record lines\n"
       "0 errors, 0 warnings, 0 notes\n"},
      {"CHARSET= in capitals", "<META CHARSET=UTF-8>#A#", "|0:A:\xC8\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "d:1:1: warning: bytes of 0x80 and above are read in ANSI mode and copied as they are, "
       "while the template declares charset UTF-8 (t:1:7): they are not UTF-8, so readers show "
       "them as replacement marks; convert the file with \"iconv -f CP1251 -t UTF-8 d > "
       "converted.txt\" and give that file instead\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"charset=utf8", "<meta charset=utf8>\xC8#A#", "|0:A:\xD0\x98\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "0 errors, 0 warnings, 0 notes\n"},
      {"another charset", "<meta charset=iso-8859-1>#A#", "|0:A:\xC8\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "d:1:1: warning: bytes of 0x80 and above are read in ANSI mode and copied as they are, "
       "while the template declares charset iso-8859-1 (t:1:7): they will show as that code "
       "page's letters\n"
       "0 errors, 1 warning, 0 notes\n"},
  };
  ExpectFindings(rows);
}

// Under a code page other than Cyrillic, viewers still show the data's letters where the font
// a value is set in declares a character set that the engine makes Cyrillic (AbiWord writes
// \ansicpg1252 with \fcharset0 fonts): only a value in a font that declares none, or another
// one, is warned of.
TEST(DataEncoding, WarnsOnlyWhereTheValuesFontShowsAnotherCodePage) {
  // The outer group is left open here, so each body has to supply the last "}". Font 0 is the
  // default and declares charset 0, font 1 declares none, font 2 declares 238 and font 3 declares
  // 204. Column 12, expected below, is where \ansicpg1252 begins; moving it changes those texts.
  const std::string head =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fcharset0 Serif;}"
      "{\\f1 Sans;}{\\f2\\fcharset238 Mono;}{\\f3\\fcharset204 Cyr;}}";
  const std::string cp1252 = "t:1:12: note: the template declares code page 1252";
  // Expected when the value's font declares no character set, or isn't in the table: the
  // template's code page then decides. The text stops before the column, which differs from body
  // to body.
  const std::string none =
      "d:1:1: warning: bytes of 0x80 and above are read in ANSI mode and copied as they are, "
      "while the template declares code page 1252 (t:1:12), and the font of A (t:1:";
  // Expected when the font itself declares another character set. It blames the font and not the
  // template, so neither fragment can match the other's warning.
  const std::string other =
      "d:1:1: warning: bytes of 0x80 and above are read in ANSI mode and copied as they are, "
      "while the font of A (t:1:";
  struct Row {
    const char* name;
    // Follows the shared head and closes its group.
    std::string body;
    std::string warning;  // empty: none about the bytes
  };
  // A font choice lasts until its group closes: after "{\f1 x}" the value is back in font 0, and a
  // \plain inside braces leaves the outer \f1 in force.
  const Row rows[] = {
      {"the default font, made Cyrillic", "#A#}", ""},
      {"a font declared Cyrillic", "{\\f3 #A#}}", ""},
      {"a font that declares no charset", "{\\f1 #A#}}", none},
      {"a font of another charset", "{\\f2 #A#}}", other},
      {"a font the table lacks", "\\f9 #A#}", none},
      {"the group's font ends with it", "{\\f1 x}#A#}", ""},
      {"\\plain goes back to the default font", "\\f1 \\plain #A#}", ""},
      {"\\plain in another group", "\\f1 {\\plain x}#A#}", none},
      {"a font number is no other word", "\\fs24\\fi-360 #A#}", ""},
      {"the first value shown otherwise is named", "#B#\\f2 #A#}", other},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Both parameters get the byte C8 in each row. In the last row B comes first but stands in
    // font 0, which shows it properly, so the warning has to name A.
    const std::string findings = Findings(head + row.body, "|0:A:\xC8\n|0:B:\xC8\n");
    // The note on the code page is expected whatever font the value has.
    EXPECT_NE(findings.find(cp1252), std::string::npos) << findings;
    if (row.warning.empty()) {
      // Both warning fragments contain "0x80", so its absence means neither was printed. If their
      // wording changes, change this search too, or the silent rows would pass without testing
      // anything.
      EXPECT_EQ(findings.find("0x80"), std::string::npos) << findings;
    } else {
      EXPECT_NE(findings.find(row.warning), std::string::npos) << findings;
    }
  }
  // The default font is the one \\deff names.
  const std::string deff1 = Findings(
      "{\\rtf1\\ansi\\ansicpg1252\\deff1{\\fonttbl{\\f0\\fcharset0 Serif;}{\\f1 Sans;}}#A#}",
      "|0:A:\xC8\n");
  // Font 0 would give no warning here, so finding one shows that \deff1 was followed and not the
  // table's first font.
  EXPECT_NE(deff1.find("the font of A (t:1:"), std::string::npos) << deff1;
  // The charset's own number is named.
  const std::string findings = Findings(head + "{\\f2 #A#}}", "|0:A:\xC8\n");
  EXPECT_NE(findings.find("declares the character set 238 (\\fcharset238)"), std::string::npos)
      << findings;
}

}  // namespace
}  // namespace brindale
