// The parts of the platform layer that the implementations share.
#include "platform/internal.h"

namespace brindale {
namespace {

// Folds only A to Z, whatever the locale, so other bytes must match exactly.
bool AsciiEqualIgnoringCase(char a, char b) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(a) == lower(b);
}

}  // namespace

std::string RenderBoxText(const std::string& text) {
  std::string out = "Brindale: ";
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      // Steps over the LF of a CR LF pair, so "a\r\nb" gives one line break, not two.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  out += '\n';
  return out;
}

std::string WordPadFallback(const std::string& programFiles) {
  if (programFiles.size() <= 1) return std::string();
  return programFiles + "\\Windows NT\\Accessories\\wordpad.exe";
}

std::string FindEnvEntry(const char* const* entries, const std::string& name) {
  if (entries == nullptr) return std::string();
  for (; *entries != nullptr; ++entries) {
    const std::string entry = *entries;
    const std::size_t equals = entry.find('=');
    // Requiring the first '=' at name.size() keeps the loop below inside both strings: a lookup of
    // "Path" skips "PathExt=x", whose '=' is at 7.
    if (equals == std::string::npos || equals != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < equals && same; ++i)
      same = AsciiEqualIgnoringCase(entry[i], name[i]);
    // The value may itself hold '=': "A=b=c" gives "b=c".
    if (same) return entry.substr(equals + 1);
  }
  // Callers cannot tell an absent name from an empty value.
  return std::string();
}

}  // namespace brindale
