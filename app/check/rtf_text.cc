// RTF read the way a word processor shows it: a control word is a backslash, letters, an
// optional signed number and one optional space; a control symbol is a backslash and one other
// byte; a group that begins "{\*" is a destination, none of which shows; other braces only group.
#include "app/check/rtf_text.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "engine/probe.h"

namespace brindale {

// The ranges are spelled out so that the locale plays no part and a byte of 0x80 or above,
// negative where char is signed, is no letter.
bool IsRtfLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Needs a backslash at rtf[at]. For "\b0 x" it passes the letter, the digit and the space and
// returns the offset of "x"; a backslash that is the last byte gives rtf.size().
std::size_t ControlEnd(std::string_view rtf, std::size_t at) {
  std::size_t i = at + 1;
  // A control symbol takes no number and no space, so "\'e9" ends after the apostrophe and its
  // digits are left over. ForEachShown and TypedListMarker therefore test for a hex escape before
  // they come here.
  if (i < rtf.size() && !IsRtfLetter(rtf[i])) return i + 1;
  while (i < rtf.size() && IsRtfLetter(rtf[i])) ++i;
  if (i < rtf.size() && rtf[i] == '-') ++i;
  while (i < rtf.size() && rtf[i] >= '0' && rtf[i] <= '9') ++i;
  // A second space is text: "\b  x" shows " x".
  if (i < rtf.size() && rtf[i] == ' ') ++i;
  return i;
}

bool IsDestinationAt(std::string_view rtf, std::size_t at) {
  // at may equal rtf.size(), which gives an empty piece, but must not exceed it, since substr then
  // throws.
  return rtf.substr(at, 3) == "{\\*";
}

// Needs an opening brace at rtf[at], which raises depth to 1 before a "}" can lower it. In
// "{\*\x{a}}b" the depth goes 1, 2, 1, 0 and the result is 9, the offset of "b".
std::size_t DestinationEnd(std::string_view rtf, std::size_t at) {
  std::size_t depth = 0;
  for (std::size_t i = at; i < rtf.size(); ++i) {
    if (rtf[i] == '\\') {
      ++i;  // an escaped brace or backslash
    } else if (rtf[i] == '{') {
      ++depth;
    } else if (rtf[i] == '}' && --depth == 0) {
      return i + 1;
    }
  }
  return rtf.size();
}

// Brings the state to what holds before the byte at at. An escape that straddles at is read whole,
// so at_ may end one past it.
void DestinationScan::MoveTo(std::size_t at) {
  for (; at_ < at && at_ < rtf_.size(); ++at_) {
    const char c = rtf_[at_];
    if (c == '\\') {
      ++at_;  // an escaped brace or backslash
    } else if (c == '{') {
      ++depth_;
      // A destination nested in another leaves the record alone, so hiddenDepth_ and hiddenAt_
      // stay those of the outermost one until it closes.
      if (hiddenDepth_ == 0 && IsDestinationAt(rtf_, at_)) {
        hiddenDepth_ = depth_;
        hiddenAt_ = at_;
      }
    } else if (c == '}' && depth_ > 0) {
      if (depth_ == hiddenDepth_) hiddenDepth_ = 0;
      lowest_ = std::min(lowest_, --depth_);
    }
  }
}

// A destination whose brace is at from itself does not count, because MoveTo(from) stops before
// that brace.
bool DestinationScan::Inside(std::size_t from, std::size_t to) {
  if (from < at_) *this = DestinationScan(rtf_);  // asked out of order: read again
  MoveTo(from);
  const std::size_t hidden = hiddenDepth_;
  if (hidden == 0) return false;
  // The end depth alone would not do: a range that closes the destination and opens another group
  // comes back to the same depth. The lowest depth met shows that the group was left.
  lowest_ = depth_;
  // Kept before the second move, which may close this group and record a later one in hiddenAt_.
  const std::size_t group = hiddenAt_;
  MoveTo(to);
  if (lowest_ < hidden) return false;
  group_ = group;
  return true;
}

namespace {

// Walks rtf as a reader does: each byte of text goes to text, each hex escape (cut short at the
// end of rtf or not) to hex; the rest formats or does not show.
template <typename Text, typename Hex>
void ForEachShown(std::string_view rtf, Text text, Hex hex) {
  for (std::size_t i = 0; i < rtf.size();) {
    const char c = rtf[i];
    // The order of the tests matters: a destination is jumped whole, and a hex escape is taken
    // before ControlEnd could split it and let its two digits pass as text.
    if (IsDestinationAt(rtf, i)) {
      i = DestinationEnd(rtf, i);
    } else if (c == '\\' && i + 1 < rtf.size() && rtf[i + 1] == '\'') {
      hex(rtf.substr(i, 4));
      // May step past the end when the escape is cut short; the loop condition then ends the walk.
      i += 4;
    } else if (c == '\\' && i + 1 < rtf.size()) {
      i = ControlEnd(rtf, i);
    } else {
      if (c != '{' && c != '}' && c != '\n' && c != '\r') text(c);
      ++i;
    }
  }
}

}  // namespace

// For "a\b \'e9" the result is "a\'e9": the escape stays as its four bytes, undecoded.
std::string VisibleRtfText(std::string_view rtf) {
  std::string seen;
  ForEachShown(
      rtf, [&](char c) { seen += c; }, [&](std::string_view escape) { seen.append(escape); });
  return seen;
}

bool ShowsUnicodeEscape(std::string_view rtf) {
  for (std::size_t i = 0; i < rtf.size();) {
    std::uint32_t code = 0;
    std::size_t end = 0;
    if (IsDestinationAt(rtf, i)) {
      // Jumping the whole group keeps an escape in a bookmark's name or a field's instruction from
      // counting.
      i = DestinationEnd(rtf, i);
    } else if (UnicodeEscapeAt(rtf, i, code, end)) {
      return true;
    } else if (rtf[i] == '\\' && i + 1 < rtf.size()) {
      i = ControlEnd(rtf, i);
    } else {
      ++i;
    }
  }
  return false;
}

std::string StripControlWords(std::string_view raw) {
  std::string kept;
  // A hex escape is never a name byte.
  ForEachShown(
      raw,
      [&](char c) {
        if (IsNameByte(c)) kept += c;
      },
      [](std::string_view) {});
  return kept;
}

// The earliest match in rtf wins, whatever the order of words. Destinations are searched too, and
// the result is a view into rtf, so it lives no longer than that text.
std::string_view FirstControlWordOf(std::string_view rtf,
                                    std::initializer_list<std::string_view> words) {
  for (std::size_t i = 0; i + 1 < rtf.size(); ++i) {
    if (rtf[i] != '\\') continue;
    std::size_t end = i + 1;
    while (end < rtf.size() && IsRtfLetter(rtf[end])) ++end;
    // The whole run of letters is compared, so "\cellx100" is not taken for "\cell".
    const std::string_view word = rtf.substr(i + 1, end - i - 1);
    for (const std::string_view wanted : words) {
      if (word == wanted) return word;
    }
    if (end == i + 1) ++i;  // an escaped backslash starts no control word
  }
  return std::string_view();
}

std::string TableControlWord(std::string_view rtf) {
  const std::string_view word = FirstControlWordOf(rtf, {"trowd", "cell", "row"});
  if (word.empty()) return std::string();
  // Built in steps: GCC 12 at -O3 warns falsely (-Wrestrict) about "\\" + std::string.
  std::string control(1, '\\');
  control += word;
  return control;
}

// Reduces the fragment to a string of shape letters and judges that: "1.\tab" becomes "n.t" and
// "\bullet\tab" becomes "bt". A "?" fits no accepted shape, so one is enough for kText, while
// formatting words, spaces, braces and line breaks add nothing.
TypedMarker TypedListMarker(std::string_view rtf, std::size_t* numberFrom, std::size_t* numberTo) {
  std::string shown;  // 'b' a bullet, 'n' a digit or letter, '.' its end, 't' the tab
  std::size_t from = std::string_view::npos;
  std::size_t to = std::string_view::npos;
  for (std::size_t i = 0; i < rtf.size();) {
    const char c = rtf[i];
    std::uint32_t code = 0;
    std::size_t end = i;
    if (IsDestinationAt(rtf, i)) {
      i = DestinationEnd(rtf, i);
    } else if (UnicodeEscapeAt(rtf, i, code, end)) {
      const bool bullet = code == 0x2022 || code == 0x2013 || code == 0x2014 || code == 0x25CF ||
                          code == 0x25E6 || code == 0x2043 || code == 0xB7;
      shown += bullet ? 'b' : '?';
      i = end;
    } else if (c == '\\' && i + 1 < rtf.size() && rtf[i + 1] == '\'') {
      const std::string_view hex = rtf.substr(i + 2, 2);
      shown += hex == "95" || hex == "b7" || hex == "B7" ? 'b' : '?';
      i += 4;
    } else if (c == '\\' && i + 1 < rtf.size()) {
      end = ControlEnd(rtf, i);
      std::string_view word = rtf.substr(i + 1, end - i - 1);
      // Cuts off the number and the space that ControlEnd included. A control symbol leaves an
      // empty word.
      word = word.substr(0, word.find_first_not_of("abcdefghijklmnopqrstuvwxyz"));
      if (word == "tab") {
        shown += 't';
      } else if (word == "bullet" || word == "endash" || word == "emdash") {
        shown += 'b';
      } else if (word.empty() || word == "line" || word == "cell" || word == "par" ||
                 word == "page") {
        shown += '?';  // a symbol, or structure
      }
      i = end;
    } else {
      if (c == '-' || c == '*') {
        shown += 'b';
      } else if ((c >= '0' && c <= '9') || IsRtfLetter(c)) {
        shown += 'n';
        // from stays at the first digit or letter and to follows the last, so in "{\b 12}.\tab"
        // they enclose "12" without the brace or the control word.
        if (from == std::string_view::npos) from = i;
        to = i + 1;
      } else if (c == '.' || c == ')') {
        shown += '.';
      } else if (c != ' ' && c != '{' && c != '}' && c != '\n' && c != '\r') {
        shown += '?';
      }
      ++i;
    }
  }
  if (shown == "bt") return TypedMarker::kBullet;
  // One to three digits or letters, the end sign and the tab: "12)" with its tab is "nn.t" and
  // passes, while four digits make six shape letters and are text.
  if (shown.size() >= 3 && shown.size() <= 5 && shown.substr(shown.size() - 2) == ".t" &&
      shown.find_first_not_of('n') == shown.size() - 2) {
    // The two outputs are written for a number alone; for the other results the caller's values
    // stay as they were.
    if (numberFrom != nullptr) *numberFrom = from;
    if (numberTo != nullptr) *numberTo = to;
    return TypedMarker::kNumber;
  }
  return TypedMarker::kText;
}

bool EndsInHiddenGroup(std::string_view rtf) {
  static const char* const kHidden[] = {"fonttbl", "colortbl", "stylesheet", "info",     "pict",
                                        "header",  "headerl",  "headerr",    "headerf",  "footer",
                                        "footerl", "footerr",  "footerf",    "footnote", "field",
                                        "fldinst", "object",   "listtext",   "pntext"};
  std::vector<bool> hidden;  // one for each open group, whether its text shows not
  bool first = false;        // right after an opening brace
  for (std::size_t i = 0; i < rtf.size(); ++i) {
    const char c = rtf[i];
    if (c == '{') {
      // A group inside a hidden one is hidden from the start, whatever its own first word is.
      hidden.push_back(!hidden.empty() && hidden.back());
      first = true;
      continue;
    }
    if (c == '}') {
      if (!hidden.empty()) hidden.pop_back();
      first = false;
      continue;
    }
    if (c == '\\' && i + 1 < rtf.size()) {
      const std::size_t end = ControlEnd(rtf, i);
      // Just the first control word or symbol after the brace can name a destination, so
      // "{\b\pict" is not hidden by its second word.
      if (first && !hidden.empty()) {
        const std::string_view word = rtf.substr(i + 1, end - i - 1);
        if (rtf[i + 1] == '*') hidden.back() = true;
        for (const char* h : kHidden) {
          if (word.substr(0, word.find_first_not_of("abcdefghijklmnopqrstuvwxyz")) == h)
            hidden.back() = true;
        }
      }
      first = false;
      // One less than end, because the loop adds one.
      i = end - 1;
      continue;
    }
    // A line break between the brace and the word is no text, so the word after it still counts as
    // first.
    if (c != '\n' && c != '\r') first = false;
  }
  for (const bool h : hidden) {
    if (h) return true;
  }
  return false;
}

// Reads backwards from at: digits, a minus sign, letters, then the backslash. "\b0" gives true;
// "\b0 " gives false, since its space already ends the word.
bool EndsInOpenControlWord(std::string_view rtf, std::size_t at) {
  std::size_t i = std::min(at, rtf.size());
  while (i > 0 && rtf[i - 1] >= '0' && rtf[i - 1] <= '9') --i;
  if (i > 0 && rtf[i - 1] == '-') --i;
  const std::size_t lettersEnd = i;
  while (i > 0 && IsRtfLetter(rtf[i - 1])) --i;
  if (i == lettersEnd || i == 0 || rtf[i - 1] != '\\') return false;
  // An odd run of backslashes: the last one begins the word; an even one is escaped backslashes.
  std::size_t slashes = 0;
  while (i > slashes && rtf[i - 1 - slashes] == '\\') ++slashes;
  return slashes % 2 == 1;
}

namespace {

// Bytes 0x80 to 0xFF of the code pages, as Unicode.
constexpr std::uint16_t k1251[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};
// Covers 0x80 to 0x9F; from 0xA0 on a byte of this page equals its Unicode code. Zero marks a byte
// that has no character.
constexpr std::uint16_t k1252[32] = {
    0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x0000, 0x017D, 0x0000, 0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178};

}  // namespace

unsigned char CodePageByte(std::int32_t codePage, std::uint32_t code) {
  if (code == 0) return 0;
  if (code < 0x80) return static_cast<unsigned char>(code);
  // Searches the table backwards, from character to byte: 0x0410 stands at index 64 of k1251, so
  // its byte is 0xC0.
  for (std::size_t b = 0; b < 128; ++b) {
    const std::uint32_t shown = codePage == 1251 ? k1251[b]
                                : b < 32         ? k1252[b]
                                                 : static_cast<std::uint32_t>(0x80 + b);
    if ((codePage == 1251 || codePage == 1252) && shown == code)
      return static_cast<unsigned char>(0x80 + b);
  }
  return 0;
}

bool UnicodeEscapeAt(std::string_view rtf, std::size_t at, std::uint32_t& code, std::size_t& end) {
  if (rtf.substr(at, 2) != "\\u") return false;
  std::size_t i = at + 2;
  const bool negative = i < rtf.size() && rtf[i] == '-';
  if (negative) ++i;
  const std::size_t digits = i;
  std::int64_t value = 0;
  while (i < rtf.size() && rtf[i] >= '0' && rtf[i] <= '9' && i - digits < 6)
    value = value * 10 + (rtf[i++] - '0');
  // Six digits are read at most and a seventh refuses the escape, which keeps value small however
  // long the run of digits is.
  if (i == digits || (i < rtf.size() && rtf[i] >= '0' && rtf[i] <= '9')) return false;
  if (negative) value = 65536 - value;
  if (value <= 0 || value > 0xFFFF) return false;
  if (i < rtf.size() && rtf[i] == ' ') ++i;
  // The fallback a reader that knows no Unicode shows instead.
  if (rtf.substr(i, 2) == "\\'" && i + 4 <= rtf.size()) {
    i += 4;
  } else if (i < rtf.size() && rtf[i] != '\\' && rtf[i] != '{' && rtf[i] != '}') {
    ++i;
  }
  code = static_cast<std::uint32_t>(value);
  end = i;
  return true;
}

CodePageDeclaration CodePageDeclarationPlace(
    std::string_view rtf, const std::vector<std::pair<std::size_t, std::size_t>>& skip) {
  CodePageDeclaration place;
  // A text that does not open as RTF gets a result with nothing set.
  if (rtf.substr(0, 5) != "{\\rtf") return place;
  std::size_t at = ControlEnd(rtf, 1);
  if (rtf.substr(at, 1) == "\\" && at + 1 < rtf.size() && IsRtfLetter(rtf[at + 1])) {
    std::size_t letters = at + 1;
    while (letters < rtf.size() && IsRtfLetter(rtf[letters])) ++letters;
    const std::string_view word = rtf.substr(at + 1, letters - at - 1);
    if (word == "mac" || word == "pc" || word == "pca") {
      place.otherCharset = word;
      return place;
    }
    // The whole word is compared, so "\ansicpg1252" does not move at. In "{\rtf1\ansi\deff0" at
    // goes from 6 to 11.
    if (word == "ansi") at = ControlEnd(rtf, at);
  }
  // Moves forward along with i, which is why skip must be in order. Ranges that already lie behind
  // i are dropped, so a jump cannot go back.
  auto skipped = skip.begin();
  for (std::size_t i = 0; i < rtf.size();) {
    while (skipped != skip.end() && skipped->second <= i) ++skipped;
    if (skipped != skip.end() && skipped->first <= i) {
      i = skipped->second;
      continue;
    }
    const auto c = static_cast<unsigned char>(rtf[i]);
    if (c >= 0x80) {
      place.ownText = i;
      return place;
    }
    if (c != '\\' || i + 1 >= rtf.size()) {
      ++i;
      continue;
    }
    std::uint32_t code = 0;
    std::size_t end = i;
    if (rtf[i + 1] == '\'') {
      // A first digit of 8 or more means a byte of 0x80 or above: "\'e9" is such text and "\'41"
      // is not.
      if (i + 4 <= rtf.size() && static_cast<unsigned char>(rtf[i + 2]) >= '8' &&
          std::isxdigit(static_cast<unsigned char>(rtf[i + 2])) != 0) {
        place.ownText = i;
        return place;
      }
      i += 2;
    } else if (UnicodeEscapeAt(rtf, i, code, end)) {
      i = end;
    } else if (rtf.substr(i + 1, 3) == "bin" && i + 4 < rtf.size() && rtf[i + 4] >= '0' &&
               rtf[i + 4] <= '9') {
      // Raw bytes of the length its number gives.
      std::size_t j = i + 4;
      std::size_t length = 0;
      // Stops once length reaches the size of the text, so a huge number cannot overflow; the min
      // below then ends the walk at the end of rtf.
      while (j < rtf.size() && rtf[j] >= '0' && rtf[j] <= '9' && length < rtf.size())
        length = length * 10 + static_cast<std::size_t>(rtf[j++] - '0');
      if (j < rtf.size() && rtf[j] == ' ') ++j;
      i = j + std::min(length, rtf.size() - j);
    } else {
      i = ControlEnd(rtf, i);
    }
  }
  // Set after the whole text has been read, so a result holds either at or the reason why there is
  // none.
  place.at = at;
  return place;
}

// Holds for codes up to 0xFFFF, the most UnicodeEscapeAt yields, since three bytes are the longest
// form written. 0x0410 becomes 0xD0 0x90.
std::string Utf8Of(std::uint32_t code) {
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

}  // namespace brindale
