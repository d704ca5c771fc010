#ifndef BRINDALE_ENGINE_DATA_LINE_PARSER_H_
#define BRINDALE_ENGINE_DATA_LINE_PARSER_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/markers.h"

namespace brindale {

// One parameter of a data line, as views into the line: the bare name (without marker bytes)
// and the value as written, not yet encoded.
struct DataField {
  std::string_view name;
  std::string_view rawValue;
  bool symbolName = false;  // the name begins with "_SYM"
};

// A data line split once: its field number and its parameters in order, up to the first one
// without a name.
struct DataRecord {
  std::string_view line;
  std::int32_t fieldNumber = 0;
  std::vector<DataField> fields;
};

// Splits line, which must outlive record. maxFields bounds how many parameters are taken (a
// parameter line uses its first only).
void ParseDataRecord(std::string_view line, DataRecord& record, std::size_t maxFields);

// Splits one parameter off a data line of the form "|N:name:value|N:name:value...".
// fieldNumber is the number of the line's prefix (0 when the line has none); name becomes the
// parameter's marker (0x03 name 0x03), or empty when no parameter is left; value is set to the
// encoded value only when a name was found. line is replaced by the unparsed rest, which begins
// with the same prefix text. Never fails.
void ParseDataLine(std::string& line, std::string& name, std::string& value,
                   std::int32_t& fieldNumber, bool rtfMode);

// The same on line from position pos, which is moved to the start of the rest instead of copying
// it, so a record with many parameters is parsed in one pass.
void ParseDataLineAt(const std::string& line, std::size_t& pos, std::string& name,
                     std::string& value, std::int32_t& fieldNumber, bool rtfMode);

// The "_SYM" group that a symbol value is written in.
inline constexpr std::string_view kSymbolGroupOpen = "{\\f3\\lang1033\\langfe1049\\langnp1033 ";
inline constexpr std::string_view kSymbolGroupClose = " }";

// Appends the encoded value to out (anything with Append(const char*, size_t)): the "_SYM" hex
// group, or RTF escaping and the "|EOL:"/"|EOP:" breaks, in one pass. The escapes hold no '|'
// and no break text holds an escape or another break, so one pass equals escaping first and
// replacing the breaks after.
namespace encode_detail {
// Bytes that start an escape: '|' always, the RTF specials only in RTF mode (bit 1).
inline constexpr auto kSpecial = [] {
  struct Table {
    unsigned char bits[256] = {};
  } table;
  table.bits[static_cast<unsigned char>('|')] = 3;
  table.bits[static_cast<unsigned char>('\\')] = 2;
  table.bits[static_cast<unsigned char>('{')] = 2;
  table.bits[static_cast<unsigned char>('}')] = 2;
  return table;
}();
}  // namespace encode_detail

template <typename Out>
void EncodeValueTo(std::string_view value, bool symbolName, bool rtfMode, Out& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (symbolName) {
    out.Append(kSymbolGroupOpen.data(), kSymbolGroupOpen.size());
    for (const char c : value) {
      const auto byte = static_cast<unsigned char>(c);
      const char escape[4] = {'\\', '\'', kHex[byte >> 4], kHex[byte & 0x0F]};
      out.Append(escape, sizeof escape);
    }
    out.Append(kSymbolGroupClose.data(), kSymbolGroupClose.size());
    return;
  }
  const std::string_view lineBreak = rtfMode ? kRtfLineBreak : kPlainLineBreak;
  const std::string_view pageBreak = rtfMode ? kRtfPageBreak : kPlainPageBreak;
  const unsigned char mask = rtfMode ? 2 : 1;
  const char* data = value.data();
  const std::size_t size = value.size();
  // Long values are searched for each special byte with memchr, each hit kept until passed;
  // short ones byte by byte, where the calls would cost more than the bytes.
  constexpr std::size_t kLongValue = 256;
  constexpr char kSpecials[4] = {'|', '\\', '{', '}'};
  std::size_t next[4] = {0, 0, 0, 0};
  const std::size_t specials = rtfMode ? 4 : 1;
  const auto nextSpecial = [&](std::size_t from) {
    std::size_t best = size;
    for (std::size_t k = 0; k < specials; ++k) {
      if (next[k] < from) {
        const void* hit = std::memchr(data + from, kSpecials[k], size - from);
        next[k] =
            hit == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(hit) - data);
      }
      best = std::min(best, next[k]);
    }
    return best;
  };
  std::size_t done = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (size >= kLongValue) {
      i = nextSpecial(i);
      if (i >= size) break;
    }
    const char c = data[i];
    if ((encode_detail::kSpecial.bits[static_cast<unsigned char>(c)] & mask) == 0) continue;
    if (c == '|') {
      if (size - i < 5 || data[i + 2] != 'O' || data[i + 1] != 'E' || data[i + 4] != ':') continue;
      const std::string_view* text = data[i + 3] == 'L'   ? &lineBreak
                                     : data[i + 3] == 'P' ? &pageBreak
                                                          : nullptr;
      if (text == nullptr) continue;
      out.Append(data + done, i - done);
      out.Append(text->data(), text->size());
      i += 4;
      done = i + 1;
    } else {
      out.Append(data + done, i - done);
      const char escape[4] = {'\\', '\'', kHex[static_cast<unsigned char>(c) >> 4],
                              kHex[static_cast<unsigned char>(c) & 0x0F]};
      out.Append(escape, sizeof escape);
      done = i + 1;
    }
  }
  out.Append(data + done, size - done);
}

// Encodes a data value for the report: the "_SYM" hex group, or RTF escaping and the
// "|EOL:"/"|EOP:" breaks.
std::string EncodeValue(std::string_view value, bool symbolName, bool rtfMode);

// Replaces every ch that text held when the call began by replacement.
void ReplaceChar(char ch, std::string_view replacement, std::string& text);

}  // namespace brindale

#endif  // BRINDALE_ENGINE_DATA_LINE_PARSER_H_
