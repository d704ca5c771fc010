/*
 * Checks the conversions that turn RTF source and code page bytes into message text: RTF is
 * decoded to UTF-32 characters, which are then written as UTF-8, either plainly or with control
 * characters escaped and long text cut. Tables of inputs cover the decoding, the way back into a
 * code page and the recognition of UTF-8. Random input then checks that what is decoded prints as
 * well-formed UTF-8, and the last test looks for decoded text in the checker's findings.
 */
#include "app/check/readable_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/check_findings.h"

namespace brindale {
namespace {

TEST(ReadableText, DecodesWhatAReaderSees) {
  struct Row {
    const char* name;
    const char* rtf;
    std::int32_t codePage;
    const char* shown;  // UTF-8
  };
  const Row rows[] = {
      {"LibreOffice's Unicode with its fallback",
       "\\u1048\\'3f\\u1090\\'3f\\u1086\\'3f\\u1075\\'3f", 1252, "Итог"},
      {"Windows-1251 escapes", "\\'c8\\'f2\\'ee\\'e3", 1251, "Итог"},
      {"the same escapes in a Western document", "\\'c8\\'f2\\'ee\\'e3", 1252, "Èòîã"},
      {"capital hex digits", "\\'C8\\'F2", 1251, "Ит"},
      {"Western specials", "\\'80 \\'93x\\'94", 1252, "€ “x”"},
      {"8-bit bytes of the page", "\xC8\xF2", 1251, "Ит"},
      {"two fallback bytes", "\\uc2\\u1048\\'3f\\'3fX", 1252, "ИX"},
      {"no fallback", "\\uc0\\u1048 X", 1252, "ИX"},
      {"a plain fallback character", "\\u1048?X", 1252, "ИX"},
      {"a negative number", "\\u-4064?", 1252, "\xEF\x80\xA0"},
      {"a surrogate pair", "\\u-10179?\\u-8704?", 1252, "\xF0\x9F\x98\x80"},
      {"a lone surrogate", "\\u-8704?", 1252, "\xEF\xBF\xBD"},
      {"escaped braces and backslash", "\\{x\\}\\\\", 1252, "{x}\\"},
      {"breaks are blanks", "a\\par b\\tab c\\cell\\row d", 1252, "a b c d"},
      {"groups and formatting", "{\\b bold}{\\i  it}", 1252, "bold it"},
      {"a destination shows nothing", "a{\\*\\bkmkstart x}b", 1252, "ab"},
      {"a page not known here", "\\'e8", 1250, "\\'e8"},
      {"an escape cut short", "a\\'c", 1251, "a\\'c"},
      {"line breaks of the file", "a\r\nb", 1252, "ab"},
      {"an undefined byte", "\\'98", 1251, "\\'98"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Utf8(RtfCharacters(row.rtf, row.codePage)), row.shown);
  }
}

TEST(ReadableText, ShowsControlCharactersAndCutsLongText) {
  EXPECT_EQ(ShownCharacters(U"a\tb\x01\x85Ж"), "a\\tb\\x01\\x85Ж");
  // The limit counts characters, not bytes: two of these letters are four bytes of UTF-8.
  EXPECT_EQ(ShownCharacters(U"ЖЖЖЖ", 2), "ЖЖ...");
  EXPECT_EQ(QuotedCharacters(U"Ж"), "\"Ж\"");
}

TEST(ReadableText, SpellsTextInACodePage) {
  std::string bytes;
  EXPECT_TRUE(ToCodePage(U"ФИО_1", 1251, bytes));
  EXPECT_EQ(bytes, "\xD4\xC8\xCE_1");
  EXPECT_FALSE(ToCodePage(U"ФИО", 1252, bytes));
  EXPECT_EQ(Utf8(CodePageText("\xD4\xC8\xCE", 1252)), "ÔÈÎ");
  EXPECT_EQ(Utf8(CodePageText("\x98", 1251)), "\xEF\xBF\xBD");
  // Every byte of both pages reads back as itself.
  for (const std::int32_t page : {1251, 1252}) {
    for (int b = 0; b < 256; ++b) {
      const char32_t c = CodePageCharacter(static_cast<unsigned char>(b), page);
      // 0 marks a byte the page leaves undefined, but byte 0 also reads as 0 and is a real
      // character, so it is still checked.
      if (c == 0 && b != 0) continue;
      ASSERT_TRUE(ToCodePage(std::u32string(1, c), page, bytes)) << page << " " << b;
      EXPECT_EQ(bytes, std::string(1, static_cast<char>(b)));
    }
  }
}

TEST(ReadableText, TellsUtf8FromOtherBytes) {
  struct Row {
    const char* bytes;
    bool utf8;
  };
  // The refused rows are, in order: bytes of Windows-1251, two overlong forms, the surrogate
  // U+D800, a number above U+10FFFF and, after one valid row, a lead byte alone and a continuation
  // byte alone.
  const Row rows[] = {
      {"plain", true},
      {"\xD0\x98\xD1\x82", true},
      {"\xC8\xF2\xEE\xE3", false},
      {"\xC0\x80", false},
      {"\xE0\x80\x80", false},
      {"\xED\xA0\x80", false},
      {"\xF4\x90\x80\x80", false},
      {"\xF0\x9F\x98\x80", true},
      {"\xD0", false},
      {"\x80", false},
  };
  for (const Row& row : rows) EXPECT_EQ(IsUtf8(row.bytes), row.utf8) << Shown(row.bytes);
}

// Whatever a template holds, the message text is well-formed UTF-8 without control bytes.
TEST(ReadableText, PrintsWellFormedUtf8ForAnyBytes) {
  std::mt19937 random(20270103);
  const char* pieces[] = {"\\u", "\\'", "\\uc", "\\u-", "{\\*", "\\par", "1",     "0",
                          "-",   "?",   "{",    "}",    "\\",   " ",     "\\'3f", "\\u55296 "};
  for (int round = 0; round < 2000; ++round) {
    std::string rtf;
    const int length = static_cast<int>(random() % 40);
    for (int i = 0; i < length; ++i) {
      if (random() % 2 == 0) {
        rtf += static_cast<char>(random() % 256);
      } else {
        rtf += pieces[random() % (sizeof pieces / sizeof *pieces)];
      }
    }
    for (const std::int32_t page : {0, 1251, 1252}) {
      const std::u32string characters = RtfCharacters(rtf, page);
      ASSERT_TRUE(IsUtf8(Utf8(characters))) << Shown(rtf);
      const std::string shown = ShownCharacters(characters);
      ASSERT_TRUE(IsUtf8(shown)) << Shown(rtf);
      // Without the cast, bytes from 0x80 up would be negative where char is signed and fail the
      // comparison.
      for (const char c : shown) ASSERT_GE(static_cast<unsigned char>(c), 0x20) << Shown(rtf);
    }
    ASSERT_TRUE(IsUtf8(ShownCharacters(CodePageText(rtf, 1251)))) << Shown(rtf);
  }
}

// A drop's text is printed as the document shows it, not as its escapes.
TEST(ReadableText, PrintsDroppedTextAsTheDocumentShowsIt) {
  // The \ansicpg word begins at offset 11 and the directive at 25, hence columns 12 and 26.
  EXPECT_EQ(
      Findings("{\\rtf1\\ansi\\ansicpg1252 {#D1#}\\u1048\\'3f\\u1090\\'3f\\u1086\\'3f}{#D1#}}",
               nullptr),
      "t:1:12: note: the template declares code page 1252, while Brindale's text is "
      "Windows-1251 and the engine changes only \"\\fcharset0\" to \"\\fcharset204\": "
      "readers that go by the code page show Cyrillic as its letters; declare "
      "\\ansicpg1251\n"
      "t:1:26: warning: this field directive drops the text \"Ито\" that follows it: the "
      "drop ends only at the next \"}\" or directive\n"
      "0 errors, 1 warning, 1 note\n");
  // \par shows as a blank, so the quoted text ends in one.
  EXPECT_EQ(Findings("{\\rtf1\\ansi\\ansicpg1251 {#D1#}\\'c8\\'f2\\'ee\\par}{#D1#}}", nullptr),
            "t:1:26: warning: this field directive drops the text \"Ито \" that follows it: the "
            "drop ends only at the next \"}\" or directive (--fix writes the directive so that it "
            "drops nothing that shows)\n"
            "0 errors, 1 warning, 0 notes\n");
}

}  // namespace
}  // namespace brindale
