// RTF read the way a word processor shows it: a control word is a backslash, letters, an
// optional signed number and one optional space; a control symbol is a backslash and one other
// byte; a group that begins "{\*" is a destination, none of which shows; other braces only group.
#include "app/check/rtf_text.h"

#include "engine/probe.h"

namespace brindale {

bool IsRtfLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::size_t ControlEnd(std::string_view rtf, std::size_t at) {
  std::size_t i = at + 1;
  if (i < rtf.size() && !IsRtfLetter(rtf[i])) return i + 1;
  while (i < rtf.size() && IsRtfLetter(rtf[i])) ++i;
  if (i < rtf.size() && rtf[i] == '-') ++i;
  while (i < rtf.size() && rtf[i] >= '0' && rtf[i] <= '9') ++i;
  if (i < rtf.size() && rtf[i] == ' ') ++i;
  return i;
}

bool IsDestinationAt(std::string_view rtf, std::size_t at) {
  return rtf.substr(at, 3) == "{\\*";
}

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

namespace {

// Walks rtf as a reader does: each byte of text goes to text, each hex escape (cut short at the
// end of rtf or not) to hex; the rest formats or does not show.
template <typename Text, typename Hex>
void ForEachShown(std::string_view rtf, Text text, Hex hex) {
  for (std::size_t i = 0; i < rtf.size();) {
    const char c = rtf[i];
    if (IsDestinationAt(rtf, i)) {
      i = DestinationEnd(rtf, i);
    } else if (c == '\\' && i + 1 < rtf.size() && rtf[i + 1] == '\'') {
      hex(rtf.substr(i, 4));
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

std::string VisibleRtfText(std::string_view rtf) {
  std::string seen;
  ForEachShown(
      rtf, [&](char c) { seen += c; }, [&](std::string_view escape) { seen.append(escape); });
  return seen;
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

std::string_view FirstControlWordOf(std::string_view rtf,
                                    std::initializer_list<std::string_view> words) {
  for (std::size_t i = 0; i + 1 < rtf.size(); ++i) {
    if (rtf[i] != '\\') continue;
    std::size_t end = i + 1;
    while (end < rtf.size() && IsRtfLetter(rtf[end])) ++end;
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

}  // namespace brindale
