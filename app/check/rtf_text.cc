// RTF read the way a word processor shows it: a control word is a backslash, letters, an
// optional signed number and one optional space; a control symbol is a backslash and one other
// byte; a group that begins "{\*" is a destination, none of which shows; other braces only group.
#include "app/check/rtf_text.h"

#include "engine/inspect.h"

namespace brindale {
namespace {

bool IsLetter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The end of the control word whose backslash is at i (rtf[i + 1] is a letter).
std::size_t ControlWordEnd(std::string_view rtf, std::size_t i) {
  ++i;
  while (i < rtf.size() && IsLetter(static_cast<unsigned char>(rtf[i]))) ++i;
  if (i < rtf.size() && rtf[i] == '-') ++i;
  while (i < rtf.size() && rtf[i] >= '0' && rtf[i] <= '9') ++i;
  if (i < rtf.size() && rtf[i] == ' ') ++i;
  return i;
}

}  // namespace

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

std::string VisibleRtfText(std::string_view rtf) {
  std::string seen;
  for (std::size_t i = 0; i < rtf.size();) {
    const char c = rtf[i];
    if (IsDestinationAt(rtf, i)) {
      i = DestinationEnd(rtf, i);
      continue;
    }
    if (c == '\\' && i + 1 < rtf.size()) {
      const auto next = static_cast<unsigned char>(rtf[i + 1]);
      if (IsLetter(next)) {
        i = ControlWordEnd(rtf, i);
      } else if (next == '\'' && i + 3 < rtf.size()) {
        seen.append(rtf.substr(i, 4));
        i += 4;
      } else {
        i += 2;
      }
      continue;
    }
    if (c != '{' && c != '}' && c != '\n' && c != '\r') seen += c;
    ++i;
  }
  return seen;
}

std::string StripControlWords(std::string_view raw) {
  std::string kept;
  for (std::size_t i = 0; i < raw.size();) {
    const char c = raw[i];
    if (IsDestinationAt(raw, i)) {
      i = DestinationEnd(raw, i);
      continue;
    }
    if (c == '\\' && i + 1 < raw.size()) {
      const auto next = static_cast<unsigned char>(raw[i + 1]);
      if (IsLetter(next)) {
        i = ControlWordEnd(raw, i);
      } else if (next == '\'') {
        i += 4;  // a hex escape: never a name byte
      } else {
        i += 2;  // a control symbol
      }
      continue;
    }
    if (IsNameByte(c)) kept += c;
    ++i;
  }
  return kept;
}

std::string TableControlWord(std::string_view rtf) {
  for (std::size_t i = 0; i + 1 < rtf.size(); ++i) {
    if (rtf[i] != '\\') continue;
    std::size_t end = i + 1;
    while (end < rtf.size() && IsLetter(static_cast<unsigned char>(rtf[end]))) ++end;
    const std::string_view word = rtf.substr(i + 1, end - i - 1);
    if (word == "trowd" || word == "cell" || word == "row") {
      // Built in steps: GCC 12 at -O3 warns falsely (-Wrestrict) about "\\" + std::string.
      std::string control(1, '\\');
      control += word;
      return control;
    }
    if (end == i + 1) ++i;  // an escaped backslash starts no control word
  }
  return std::string();
}

}  // namespace brindale
