// The data line parser: the field prefix, the names and values of a line in one pass.
#include "engine/data_line_parser.h"

#include <cstring>
#include <vector>

#include "engine/byte_scan.h"
#include "engine/directive_compiler.h"
#include "engine/markers.h"
#include "engine/value_encoding.h"

namespace brindale {
namespace {

constexpr std::string_view kSymbolPrefix = "_SYM";

bool IsSymbolName(std::string_view name) {
  return name.size() >= kSymbolPrefix.size() && name[0] == kSymbolPrefix[0] &&
         name[1] == kSymbolPrefix[1] && name[2] == kSymbolPrefix[2] && name[3] == kSymbolPrefix[3];
}

// Prefixes up to this long are compared at every '|', which costs at most this much a byte.
constexpr std::size_t kShortPrefix = 16;

// The next copy of a long prefix at or after p, or end, in time linear in the text searched
// (Knuth-Morris-Pratt), however many partial copies the value holds.
const char* FindLongPrefix(const char* p, const char* end, std::string_view prefix) {
  const std::size_t size = prefix.size();
  std::vector<std::size_t> border(size + 1, 0);
  for (std::size_t i = 1, k = 0; i < size; ++i) {
    while (k > 0 && prefix[i] != prefix[k]) k = border[k];
    if (prefix[i] == prefix[k]) ++k;
    border[i + 1] = k;
  }
  for (std::size_t matched = 0; p != end; ++p) {
    while (matched > 0 && *p != prefix[matched]) matched = border[matched];
    if (*p == prefix[matched] && ++matched == size) return p + 1 - size;
  }
  return end;
}

// The next copy of prefix ("|", number text, ":") at or after p, or end. The search stops at
// every byte that may start an escape, so it tells on the way whether the value holds one.
const char* FindValueEnd(const char* p, const char* end, std::string_view prefix, bool& special) {
  const std::size_t size = prefix.size();
  special = false;
  if (size > kShortPrefix) {
    const char* const valueEnd = FindLongPrefix(p, end, prefix);
    special = FindEscapeStart(p, valueEnd, true) != valueEnd;
    return valueEnd;
  }
  while ((p = FindEscapeStart(p, end, true)) != end) {
    if (*p == '|' && static_cast<std::size_t>(end - p) >= size) {
      std::size_t i = 1;
      while (i < size && p[i] == prefix[i]) ++i;
      if (i == size) return p;
    }
    special = true;
    ++p;
  }
  return end;
}

// The name that begins at name and its value up to the next copy of prefix: returns where the
// value ends, or null when no name follows.
inline const char* ParseNameAndValue(const char* name, const char* end, std::string_view prefix,
                                     DataField& field) {
  const char* const nameEnd = FindByte(name, end, ':');
  if (nameEnd == end || nameEnd == name) return nullptr;
  field.name = std::string_view(name, static_cast<std::size_t>(nameEnd - name));
  field.symbolName = IsSymbolName(field.name);
  bool special = false;
  const char* const valueEnd = FindValueEnd(nameEnd + 1, end, prefix, special);
  field.plain = !special;
  field.rawValue = std::string_view(nameEnd + 1, static_cast<std::size_t>(valueEnd - nameEnd - 1));
  return valueEnd;
}

// One parameter from pos: the prefix, then a name and its value up to the next copy of the
// prefix. Returns false (pos past the prefix when there was one) when no name follows. cache
// holds the text and value of the last number read, as lines of one file repeat their prefix.
bool ParseOneField(std::string_view line, std::size_t& pos, std::int32_t& fieldNumber,
                   DataField& field, NumberCache& cache) {
  fieldNumber = 0;
  const char* const data = line.data();
  const char* const end = data + line.size();
  if (pos >= line.size()) return false;
  const char* const start = data + pos;
  const char* const colon = FindByte(start, end, ':');
  if (colon == end || colon == start || *start != '|') return false;
  const std::string_view prefix(start, static_cast<std::size_t>(colon + 1 - start));
  const std::string_view number = prefix.substr(1, prefix.size() - 2);
  if (!cache.valid || !SameBytes(cache.text, number)) {
    cache.text = number;
    cache.number = ToIntOrZero(number);
    cache.valid = true;
  }
  fieldNumber = cache.number;
  pos = static_cast<std::size_t>(colon + 1 - data);
  const char* const valueEnd = ParseNameAndValue(colon + 1, end, prefix, field);
  if (valueEnd == nullptr) return false;
  pos = static_cast<std::size_t>(valueEnd - data);
  return true;
}

}  // namespace

std::size_t ValueEndOffset(std::string_view text, std::string_view prefix) {
  bool special = false;
  const char* const end = text.data() + text.size();
  return static_cast<std::size_t>(FindValueEnd(text.data(), end, prefix, special) - text.data());
}

void ParseDataRecord(std::string_view line, DataRecord& record) {
  record.line = line;
  record.fields.clear();
  record.freeOfMarkerBytes = false;
  std::size_t pos = 0;
  DataField field;
  // The first field's number decides the class of the line.
  if (!ParseOneField(line, pos, record.fieldNumber, field, record.numberCache)) return;
  record.fields.push_back(field);
  // Every later field begins where a value ended, at a copy of the first field's prefix, whose
  // only ':' is its last byte: its name follows the prefix.
  const char* const data = line.data();
  const char* const end = data + line.size();
  const std::string_view prefix(data, static_cast<std::size_t>(field.name.data() - data));
  for (const char* p = data + pos; p != end;) {
    const char* const valueEnd = ParseNameAndValue(p + prefix.size(), end, prefix, field);
    if (valueEnd == nullptr) return;
    record.fields.push_back(field);
    p = valueEnd;
  }
}

}  // namespace brindale
