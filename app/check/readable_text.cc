// RTF read for its characters: a control word is a backslash, letters, an optional signed number
// and one optional space, as in rtf_text; "\uN" gives character N (negative N counts from 65536,
// and two halves of a surrogate pair give one character) and is followed by "\ucN" fallback
// characters (1 unless said otherwise), which a reader that knows Unicode skips.
#include "app/check/readable_text.h"

#include <algorithm>

#include "app/check/rtf_text.h"

namespace brindale {
namespace {

// Bytes 0x80 to 0xFF of each code page; 0 where the page defines none.
constexpr char16_t kCyrillic[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0,      0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};
constexpr char16_t kWestern[128] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039,
    0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178, 0x00A0, 0x00A1, 0x00A2, 0x00A3,
    0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB,
    0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3,
    0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB,
    0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

constexpr char32_t kReplacement = 0xFFFD;

// Where a control word's letters end and its number, as rtf_text reads it.
struct ControlWord {
  // A view into the RTF passed in, valid only as long as that text.
  std::string_view letters;
  bool hasNumber = false;
  long number = 0;
};

ControlWord ReadControlWord(std::string_view rtf, std::size_t at) {
  ControlWord word;
  std::size_t i = at + 1;
  while (i < rtf.size() && IsRtfLetter(rtf[i])) ++i;
  word.letters = rtf.substr(at + 1, i - at - 1);
  bool negative = false;
  if (i < rtf.size() && rtf[i] == '-') {
    negative = true;
    ++i;
  }
  while (i < rtf.size() && rtf[i] >= '0' && rtf[i] <= '9') {
    word.hasNumber = true;
    // Digits past the cap are passed over but not added, so number stays at or below 9999999 and
    // cannot overflow a long.
    if (word.number < 1000000) word.number = word.number * 10 + (rtf[i] - '0');
    ++i;
  }
  if (negative) word.number = -word.number;
  return word;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whole words are compared, so "pard", which only resets formatting, makes no blank.
bool IsBreakWord(std::string_view word) {
  return word == "par" || word == "line" || word == "tab" || word == "cell" || word == "row" ||
         word == "sect" || word == "page";
}

}  // namespace

std::int32_t ReadingCodePage(std::int32_t declaredCodePage) {
  if (declaredCodePage == 0) return kWesternCodePage;
  if (declaredCodePage == kCyrillicCodePage || declaredCodePage == kWesternCodePage)
    return declaredCodePage;
  return 0;
}

char32_t CodePageCharacter(unsigned char byte, std::int32_t codePage) {
  if (byte < 0x80) return byte;
  if (codePage == kCyrillicCodePage) return kCyrillic[byte - 0x80];
  if (codePage == kWesternCodePage) return kWestern[byte - 0x80];
  return 0;
}

std::u32string RtfCharacters(std::string_view rtf, std::int32_t codePage) {
  std::u32string out;
  // Marks in a row give one blank, and none is written at the very start: "a\par\tab b" reads "a
  // b".
  auto blank = [&out] {
    if (!out.empty() && out.back() != U' ') out += U' ';
  };
  long fallback = 1;  // "\ucN"
  long skip = 0;      // fallback characters still to skip after a "\uN"
  char32_t highHalf = 0;
  for (std::size_t i = 0; i < rtf.size();) {
    const char c = rtf[i];
    // Tested before the braces, so that a destination is passed over whole; the brace case below
    // would drop only its "{" and read its contents as text.
    if (IsDestinationAt(rtf, i)) {
      i = DestinationEnd(rtf, i);
      continue;
    }
    if (c == '{' || c == '}') {
      ++i;
      continue;
    }
    if (c == '\\' && i + 1 < rtf.size() && rtf[i + 1] == '\'') {
      // A hex escape takes four bytes. One cut short by the end of the text gets -1 for both
      // digits below and is copied as it stands.
      const std::size_t end = std::min(i + 4, rtf.size());
      if (skip > 0) {
        --skip;
        i = end;
        continue;
      }
      // In code page 1251 "\'e4" gives 14 and 4, so byte 228, which is entry 100 of kCyrillic,
      // 0x0434.
      const int high = end - i == 4 ? HexValue(rtf[i + 2]) : -1;
      const int low = end - i == 4 ? HexValue(rtf[i + 3]) : -1;
      const char32_t shown =
          high < 0 || low < 0
              ? 0
              : CodePageCharacter(static_cast<unsigned char>(high * 16 + low), codePage);
      if (shown != 0) {
        out += shown;
      } else {
        for (std::size_t k = i; k < end; ++k) out += static_cast<unsigned char>(rtf[k]);
      }
      i = end;
      continue;
    }
    if (c == '\\' && i + 1 < rtf.size()) {
      const char next = rtf[i + 1];
      if (!IsRtfLetter(next)) {
        if (next == '\\' || next == '{' || next == '}') {
          if (skip > 0) {
            --skip;
          } else {
            out += static_cast<char32_t>(next);
          }
        } else if (next == '~') {
          out += U' ';
        }
        // Both bytes go, so a symbol not handled above shows nothing.
        i += 2;
        continue;
      }
      const ControlWord word = ReadControlWord(rtf, i);
      i = ControlEnd(rtf, i);
      skip = 0;
      if (word.letters == "uc" && word.hasNumber) {
        fallback = word.number < 0 ? 0 : word.number;
      } else if (word.letters == "u" && word.hasNumber) {
        // N is written as a signed 16-bit number: -3913 + 65536 = 61623, or 0xF0B7. A value beyond
        // Unicode's range is not caught here; Utf8 turns it into U+FFFD.
        auto unit = static_cast<char32_t>(word.number < 0 ? word.number + 65536 : word.number);
        skip = fallback;
        // Nothing is written for a first half yet, but skip is already set, so its own fallback is
        // passed over before the second half comes.
        if (unit >= 0xD800 && unit < 0xDC00) {
          highHalf = unit;
          continue;
        }
        if (unit >= 0xDC00 && unit < 0xE000 && highHalf != 0) {
          // Each half carries ten bits: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
          unit = 0x10000 + ((highHalf - 0xD800) << 10) + (unit - 0xDC00);
        } else if (unit >= 0xD800 && unit < 0xE000) {
          // A second half with no first half waiting is no character.
          unit = kReplacement;
        }
        highHalf = 0;
        out += unit;
      } else if (IsBreakWord(word.letters)) {
        blank();
      }
      continue;
    }
    ++i;
    // Line breaks in the RTF source are not text. They are dropped before the skip test, so that
    // they do not use up the fallback count.
    if (c == '\n' || c == '\r') continue;
    if (skip > 0) {
      --skip;
      continue;
    }
    const char32_t shown = CodePageCharacter(static_cast<unsigned char>(c), codePage);
    out += shown != 0 ? shown : kReplacement;
  }
  return out;
}

std::u32string CodePageText(std::string_view bytes, std::int32_t codePage) {
  std::u32string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const char32_t shown = CodePageCharacter(static_cast<unsigned char>(c), codePage);
    // CodePageCharacter gives 0 both for an undefined byte and for byte 0 itself; testing c keeps
    // a real NUL as it is.
    out += shown != 0 || c == 0 ? shown : kReplacement;
  }
  return out;
}

// Searches the page's upper half for each character beyond ASCII, so U+0434 in 1251 gives byte
// 0xE4. On false, bytes holds what was spelled before the character that failed. With a page not
// known here only ASCII text succeeds.
bool ToCodePage(std::u32string_view text, std::int32_t codePage, std::string& bytes) {
  bytes.clear();
  for (const char32_t c : text) {
    if (c < 0x80) {
      bytes += static_cast<char>(c);
      continue;
    }
    int found = -1;
    for (int b = 0x80; b <= 0xFF && found < 0; ++b) {
      // c is at least 0x80 here, so the 0 of an undefined byte never matches it.
      if (CodePageCharacter(static_cast<unsigned char>(b), codePage) == c) found = b;
    }
    if (found < 0) return false;
    bytes += static_cast<char>(found);
  }
  return true;
}

std::string Utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    // Done first, so that the four-byte form below never gets a value too large for it.
    if (c > 0x10FFFF) c = kReplacement;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // The lead byte takes the high bits and each following byte six more: U+0434 becomes 0xD0
      // 0xB4.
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
  }
  return out;
}

// Decodes each sequence and then checks its value, since well-placed bytes can still spell a
// forbidden one. Empty input is well-formed.
bool IsUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 1;
    // The smallest value that needs this many bytes; a smaller one was written in a longer form
    // than necessary.
    char32_t least = 0;
    char32_t c = lead;
    if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      least = 0x10000;
      c = lead & 0x07;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      length = 3;
      least = 0x800;
      c = lead & 0x0F;
    } else if (lead >= 0xC2 && lead < 0xE0) {
      length = 2;
      least = 0x80;
      c = lead & 0x1F;
    } else if (lead >= 0x80) {
      // Reached by a continuation byte with no lead, by 0xC0 and 0xC1, which could only begin
      // overlong forms, and by leads above 0xF4.
      return false;
    }
    // Keeps the loop below from reading past the end when the last sequence is cut short.
    if (bytes.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    // Examples refused here: E0 80 80 gives 0, below 0x800; ED A0 80 gives the surrogate 0xD800;
    // F4 90 80 80 gives 0x110000.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return false;
    i += length;
  }
  return true;
}

std::string ShownCharacters(std::u32string_view text, std::size_t limit) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // limit counts characters, not UTF-8 bytes, and the dots appear only when something is left
    // out: a text of exactly limit characters is shown whole.
    if (i >= limit) {
      out += "...";
      break;
    }
    const char32_t c = text[i];
    // These control characters all lie below 0x100, so the cast to one byte for Shown loses
    // nothing.
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
      out += Shown(std::string(1, static_cast<char>(c)));
    } else {
      out += Utf8(std::u32string_view(&c, 1));
    }
  }
  return out;
}

std::string QuotedCharacters(std::u32string_view text) {
  std::string quoted(1, '"');
  // The default limit applies to the text alone; the closing quote still follows the dots of a cut
  // text.
  quoted += ShownCharacters(text);
  quoted += '"';
  return quoted;
}

}  // namespace brindale
