// The data line parser: the field prefix, the names and values of a line in one pass, and the
// encoding that makes a value safe in the report.
#include "engine/data_line_parser.h"

#include <cstring>

#include "engine/directive_compiler.h"

namespace brindale {
namespace {

constexpr std::string_view kSymbolPrefix = "_SYM";

struct StringOut {
  std::string& text;
  void Append(const char* data, std::size_t size) { text.append(data, size); }
};

// One parameter from pos: the prefix, then a name and its value up to the next copy of the
// prefix. Returns false (pos past the prefix when there was one) when no name follows.
// The next copy of prefix ("|", number text, ":") at or after pos, or the end of the line. The
// prefix is short, so its bytes are compared here rather than by a call per candidate.
std::size_t FindPrefix(std::string_view line, std::string_view prefix, std::size_t pos) {
  const char* data = line.data();
  const std::size_t size = line.size();
  while (pos + prefix.size() <= size) {
    const void* bar = std::memchr(data + pos, '|', size - pos - prefix.size() + 1);
    if (bar == nullptr) break;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(bar) - data);
    std::size_t i = 1;
    while (i < prefix.size() && data[at + i] == prefix[i]) ++i;
    if (i == prefix.size()) return at;
    pos = at + 1;
  }
  return size;
}

// fieldNumber may be null when the number is not wanted.
bool ParseOneField(std::string_view line, std::size_t& pos, std::int32_t* fieldNumber,
                   DataField& field) {
  if (fieldNumber != nullptr) *fieldNumber = 0;
  const std::size_t colon = line.find(':', pos);
  if (colon == std::string_view::npos || colon == pos || line[pos] != '|') return false;
  const std::string_view prefix = line.substr(pos, colon + 1 - pos);
  if (fieldNumber != nullptr) *fieldNumber = ToIntOrZero(prefix.substr(1, prefix.size() - 2));
  pos = colon + 1;
  const std::size_t nameEnd = line.find(':', pos);
  if (nameEnd == std::string_view::npos || nameEnd == pos) return false;
  field.name = line.substr(pos, nameEnd - pos);
  field.symbolName = field.name.substr(0, kSymbolPrefix.size()) == kSymbolPrefix;
  pos = nameEnd + 1;
  const std::size_t valueEnd = FindPrefix(line, prefix, pos);
  field.rawValue = line.substr(pos, valueEnd - pos);
  pos = valueEnd;
  return true;
}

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
  std::string out;
  out.reserve(symbolName ? kSymbolGroupOpen.size() + 4 * value.size() + kSymbolGroupClose.size()
                         : value.size());
  StringOut sink{out};
  EncodeValueTo(value, symbolName, rtfMode, sink);
  return out;
}

void ParseDataRecord(std::string_view line, DataRecord& record, std::size_t maxFields) {
  record.line = line;
  record.fields.clear();
  std::size_t pos = 0;
  DataField field;
  // The first call's number decides the class of the line; later ones repeat the same prefix.
  if (!ParseOneField(line, pos, &record.fieldNumber, field)) return;
  record.fields.push_back(field);
  while (record.fields.size() < maxFields && ParseOneField(line, pos, nullptr, field)) {
    record.fields.push_back(field);
  }
}

void ParseDataLineAt(const std::string& line, std::size_t& pos, std::string& name,
                     std::string& value, std::int32_t& fieldNumber, bool rtfMode) {
  name.clear();
  DataField field;
  if (ParseOneField(line, pos, &fieldNumber, field)) {
    name = ParamMarkerText(field.name);
    value = EncodeValue(field.rawValue, field.symbolName, rtfMode);
  }
}

void ParseDataLine(std::string& line, std::string& name, std::string& value,
                   std::int32_t& fieldNumber, bool rtfMode) {
  std::size_t pos = 0;
  ParseDataLineAt(line, pos, name, value, fieldNumber, rtfMode);
  if (pos != 0) line.erase(0, pos);
}

}  // namespace brindale
