// The UTF-16 stream a Windows console is written through, on both builds: every character of
// UTF-8 text arrives whole however the writes cut it, and bytes that are no UTF-8 go through the
// ANSI code page.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/utf16_stream.h"

namespace brindale {
namespace {

// A stand-in for the ANSI code page: a byte shows as U+0400 plus its value.
char16_t FakeAnsi(unsigned char byte) {
  return static_cast<char16_t>(0x400 + byte);
}

struct Console {
  std::u16string text;
  std::size_t writes = 0;
  bool refuse = false;
};

bool WriteTo(void* context, const char16_t* text, std::size_t size) {
  auto& console = *static_cast<Console*>(context);
  if (console.refuse) return false;
  console.text.append(text, size);
  ++console.writes;
  return true;
}

// The UTF-8 of a code point, written by hand.
std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::u16string Utf16(char32_t c) {
  if (c < 0x10000) return std::u16string(1, static_cast<char16_t>(c));
  c -= 0x10000;
  return {static_cast<char16_t>(0xD800 + (c >> 10)), static_cast<char16_t>(0xDC00 + (c & 0x3FF))};
}

std::u16string Whole(const std::string& bytes) {
  std::u16string wide;
  EXPECT_EQ(AppendUtf16(bytes, true, FakeAnsi, wide), bytes.size());
  return wide;
}

TEST(Utf16Stream, ReadsUtf8AndGivesOtherBytesToTheAnsiCodePage) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string wide;
  };
  const std::vector<Case> cases = {
      {"ASCII", "a:1\n", u"a:1\n"},
      {"Cyrillic", "\xD0\xA4\xD0\x98\xD0\x9E", u"ФИО"},
      {"three bytes", "\xE2\x82\xAC\xE2\x80\x94", u"€—"},
      {"four bytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"a Windows-1251 file name", "\xE4\xE0\xED", u"\u04E4\u04E0\u04ED"},
      {"an overlong form", "\xC0\x80", u"\u04C0\u0480"},
      {"a surrogate", "\xED\xA0\x80", u"\u04ED\u04A0\u0480"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\u04F4\u0490\u0480\u0480"},
      {"a lead byte cut short", "\xD0x", u"\u04D0x"},
      {"a stray continuation byte",
       "\x80"
       "a",
       u"\u0480a"},
      {"the zero byte", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Whole(c.bytes), c.wide) << c.name;
  }
  // Without final, a character the bytes end inside waits; with it, its bytes go as ANSI.
  std::u16string wide;
  EXPECT_EQ(AppendUtf16("a\xE2\x82", false, FakeAnsi, wide), 1u);
  EXPECT_EQ(wide, u"a");
  EXPECT_EQ(AppendUtf16("\xE2\x82", true, FakeAnsi, wide), 2u);
  EXPECT_EQ(wide, u"a\u04E2\u0482");
}

TEST(Utf16Stream, EveryCodePointArrivesWholeHoweverTheWritesCutIt) {
  std::mt19937 random(20270103);
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    std::u16string expected;
    const int characters = static_cast<int>(random() % 40);
    for (int i = 0; i < characters; ++i) {
      // Each length of UTF-8 as often as the others.
      const std::uint32_t from[] = {0, 0x80, 0x800, 0x10000, 0x110000};
      const std::uint32_t length = static_cast<std::uint32_t>(random() % 4);
      auto c = static_cast<char32_t>(from[length] + static_cast<std::uint32_t>(random()) %
                                                        (from[length + 1] - from[length]));
      if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
      bytes += Utf8(c);
      expected += Utf16(c);
    }
    // Any byte at all, now and then: it goes alone through the ANSI page.
    if (random() % 3 == 0) {
      const auto stray = static_cast<unsigned char>(0x80 + random() % 0x80);
      bytes += static_cast<char>(stray);
      expected += FakeAnsi(stray);
    }
    ASSERT_EQ(Whole(bytes), expected) << round;
    Console console;
    Utf16StreamBuf buffer(WriteTo, &console, FakeAnsi);
    std::ostream out(&buffer);
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t piece = std::min<std::size_t>(1 + random() % 5, bytes.size() - at);
      if (piece == 1) {
        out.put(bytes[at]);
      } else {
        out.write(bytes.data() + at, static_cast<std::streamsize>(piece));
      }
      at += piece;
    }
    out.flush();
    EXPECT_EQ(console.text, expected) << round;
  }
}

TEST(Utf16Stream, WritesLongTextInBlocksAndReportsAFailedWrite) {
  Console console;
  Utf16StreamBuf buffer(WriteTo, &console, FakeAnsi);
  std::ostream out(&buffer);
  std::string line;
  for (int i = 0; i < 100; ++i) line += "\xD0\xA4";  // 200 bytes, cut by the blocks somewhere
  for (int i = 0; i < 200; ++i) out << line;
  EXPECT_GT(console.writes, 1u);
  out.flush();
  EXPECT_EQ(console.text, std::u16string(20000, u'Ф'));
  Console refusing;
  refusing.refuse = true;
  Utf16StreamBuf failing(WriteTo, &refusing, FakeAnsi);
  std::ostream lost(&failing);
  lost << "x";
  lost.flush();
  EXPECT_FALSE(lost);
}

}  // namespace
}  // namespace brindale
