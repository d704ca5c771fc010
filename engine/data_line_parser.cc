// The data line parser: the field prefix, one name and value at a time, and the encoding that
// makes a value safe in the report. Each step builds its result in one pass over the value.
#include "engine/data_line_parser.h"

#include "engine/directive_compiler.h"
#include "engine/replace_all.h"

namespace brindale {
namespace {

constexpr std::string_view kSymbolPrefix = "_SYM";
constexpr std::string_view kSymbolGroupOpen = "{\\f3\\lang1033\\langfe1049\\langnp1033 ";
constexpr std::string_view kSymbolGroupClose = " }";

}  // namespace

void ReplaceChar(char ch, std::string_view replacement, std::string& text) {
  if (text.find(ch) == std::string::npos) return;
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (const char c : text) {
    if (c == ch) {
      out.append(replacement);
    } else {
      out += c;
    }
  }
  text.swap(out);
}

std::string EncodeValue(std::string_view value, bool symbolName, bool rtfMode) {
  if (symbolName) {
    std::string out(kSymbolGroupOpen);
    out.reserve(out.size() + 4 * value.size() + kSymbolGroupClose.size());
    for (std::size_t i = 0; i < value.size(); ++i) out += HexEscape(value.substr(i, 1));
    out += kSymbolGroupClose;
    return out;
  }
  std::string out(value);
  if (rtfMode) {
    // Backslashes first, so the backslashes of the brace escapes stay as they are.
    ReplaceChar('\\', "\\'5C", out);
    ReplaceChar('{', "\\'7B", out);
    ReplaceChar('}', "\\'7D", out);
  }
  ReplaceAll(out, "|EOL:", rtfMode ? std::string_view("{\\par}") : std::string_view("\r\n"));
  ReplaceAll(out, "|EOP:", rtfMode ? std::string_view("{\\page}") : std::string_view("\x0E"));
  return out;
}

void ParseDataLineAt(const std::string& line, std::size_t& pos, std::string& name,
                     std::string& value, std::int32_t& fieldNumber, bool rtfMode) {
  fieldNumber = 0;
  name.clear();
  const std::size_t colon = line.find(':', pos);
  if (colon == std::string::npos || colon == pos || line[pos] != '|') return;
  const std::string_view prefix = std::string_view(line).substr(pos, colon + 1 - pos);
  fieldNumber = ToIntOrZero(prefix.substr(1, prefix.size() - 2));
  pos = colon + 1;
  const std::size_t nameEnd = line.find(':', pos);
  if (nameEnd == std::string::npos || nameEnd == pos) return;
  const std::string_view rawName = std::string_view(line).substr(pos, nameEnd - pos);
  const bool symbolName = rawName.substr(0, kSymbolPrefix.size()) == kSymbolPrefix;
  name.reserve(rawName.size() + 2);
  name += '\x03';
  name += rawName;
  name += '\x03';
  pos = nameEnd + 1;
  std::size_t valueEnd = line.find(prefix, pos);
  if (valueEnd == std::string::npos) valueEnd = line.size();
  value = EncodeValue(std::string_view(line).substr(pos, valueEnd - pos), symbolName, rtfMode);
  pos = valueEnd;
}

void ParseDataLine(std::string& line, std::string& name, std::string& value,
                   std::int32_t& fieldNumber, bool rtfMode) {
  std::size_t pos = 0;
  ParseDataLineAt(line, pos, name, value, fieldNumber, rtfMode);
  if (pos != 0) line.erase(0, pos);
}

}  // namespace brindale
