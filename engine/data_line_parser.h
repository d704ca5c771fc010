#ifndef BRINDALE_ENGINE_DATA_LINE_PARSER_H_
#define BRINDALE_ENGINE_DATA_LINE_PARSER_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/byte_scan.h"
#include "engine/markers.h"

namespace brindale {

// One parameter of a data line, as views into the line: the bare name (without marker bytes)
// and the value as written, not yet encoded.
struct DataField {
  std::string_view name;
  std::string_view rawValue;
  bool symbolName = false;  // the name begins with "_SYM"
  // No byte of the value may start an escape ('|', '\\', '{', '}'), so it encodes to itself
  // unless it is a symbol.
  bool plain = false;
};

// The number text of the last prefix read and its value.
struct NumberCache {
  std::string text;
  std::int32_t number = 0;
  bool valid = false;
};

// A data line split once: its field number and its parameters in order, up to the first one
// without a name.
struct DataRecord {
  std::string_view line;
  std::int32_t fieldNumber = 0;
  std::vector<DataField> fields;
  // Set by a reader that has seen every byte of the line: no 0x02 or 0x03 byte in it.
  bool freeOfMarkerBytes = false;
  // Kept from line to line when the record is reused.
  NumberCache numberCache;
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

// The first byte at or after p that may start an escape, or end. Values are mostly plain text,
// so sixteen bytes are tested at once where the processor allows it.
inline const char* FindSpecial(const char* p, const char* end, bool rtfMode) {
#if defined(__SSE2__)
  if (end - p >= 16) {
    const __m128i bar = _mm_set1_epi8('|');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i open = _mm_set1_epi8('{');
    const __m128i close = _mm_set1_epi8('}');
    const auto hits = [&](const char* at) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      __m128i found = _mm_cmpeq_epi8(bytes, bar);
      if (rtfMode) {
        found = _mm_or_si128(found, _mm_or_si128(_mm_cmpeq_epi8(bytes, backslash),
                                                 _mm_or_si128(_mm_cmpeq_epi8(bytes, open),
                                                              _mm_cmpeq_epi8(bytes, close))));
      }
      return static_cast<unsigned>(_mm_movemask_epi8(found));
    };
    for (int chunk = 1; end - p >= 16; ++chunk) {
      if (const unsigned mask = hits(p); mask != 0) return p + __builtin_ctz(mask);
      p += 16;
#if defined(BRINDALE_WIDE_SCAN)
      // A long stretch without one is passed over in wider steps.
      if (chunk == 4 && end - p >= 64 && WideScan()) {
        p = rtfMode ? SkipWide(p, end, '|', '\\', '{', '}') : SkipWide(p, end, '|', '|', '|', '|');
      }
#endif
    }
    if (p == end) return end;
    // The last bytes with one load that ends at end, ignoring those already looked at.
    const unsigned mask = hits(end - 16) >> (16 - (end - p));
    return mask != 0 ? p + __builtin_ctz(mask) : end;
  }
#endif
  const unsigned char bit = rtfMode ? 2 : 1;
  while (p < end && (kSpecial.bits[static_cast<unsigned char>(*p)] & bit) == 0) ++p;
  return p;
}
}  // namespace encode_detail

template <typename Out>
void EncodeValueTo(std::string_view value, bool symbolName, bool rtfMode, Out& out) {
  if (symbolName) {
    out.Append(kSymbolGroupOpen.data(), kSymbolGroupOpen.size());
    for (const char c : value) {
      const auto byte = static_cast<unsigned char>(c);
      const char escape[4] = {'\\', '\'', kUpperHexDigits[byte >> 4], kUpperHexDigits[byte & 0x0F]};
      out.Append(escape, sizeof escape);
    }
    out.Append(kSymbolGroupClose.data(), kSymbolGroupClose.size());
    return;
  }
  const std::string_view lineBreak = rtfMode ? kRtfLineBreak : kPlainLineBreak;
  const std::string_view pageBreak = rtfMode ? kRtfPageBreak : kPlainPageBreak;
  const char* done = value.data();
  const char* const end = done + value.size();
  for (const char* p = done; (p = encode_detail::FindSpecial(p, end, rtfMode)) != end; ++p) {
    const char c = *p;
    if (c == '|') {
      if (end - p < 5 || p[2] != 'O' || p[1] != 'E' || p[4] != ':') continue;
      const std::string_view* text = p[3] == 'L' ? &lineBreak : p[3] == 'P' ? &pageBreak : nullptr;
      if (text == nullptr) continue;
      out.Append(done, static_cast<std::size_t>(p - done));
      out.Append(text->data(), text->size());
      p += 4;
      done = p + 1;
    } else {
      out.Append(done, static_cast<std::size_t>(p - done));
      const char escape[4] = {'\\', '\'', kUpperHexDigits[static_cast<unsigned char>(c) >> 4],
                              kUpperHexDigits[static_cast<unsigned char>(c) & 0x0F]};
      out.Append(escape, sizeof escape);
      done = p + 1;
    }
  }
  out.Append(done, static_cast<std::size_t>(end - done));
}

// Encodes a data value for the report: the "_SYM" hex group, or RTF escaping and the
// "|EOL:"/"|EOP:" breaks.
std::string EncodeValue(std::string_view value, bool symbolName, bool rtfMode);

// Replaces every ch that text held when the call began by replacement.
void ReplaceChar(char ch, std::string_view replacement, std::string& text);

}  // namespace brindale

#endif  // BRINDALE_ENGINE_DATA_LINE_PARSER_H_
