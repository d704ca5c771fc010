// The encoding that makes a data value safe in the report: the "_SYM" hex group, or RTF
// escaping and the "|EOL:"/"|EOP:" breaks.
#ifndef BRINDALE_ENGINE_VALUE_ENCODING_H_
#define BRINDALE_ENGINE_VALUE_ENCODING_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/byte_scan.h"
#include "engine/markers.h"

namespace brindale {

// The first byte at or after p that may start an escape, or end: '|' always, the RTF specials
// ('\\', '{', '}') only in RTF mode.
inline const char* FindEscapeStart(const char* p, const char* end, bool rtfMode) {
  return rtfMode ? FindAnyOf<'|', '\\', '{', '}'>(p, end) : FindByte(p, end, '|');
}

// The escapes a value writes for a line break and a page break.
inline constexpr std::string_view kLineBreakEscape = "|EOL:";
inline constexpr std::string_view kPageBreakEscape = "|EOP:";

// The "_SYM" group that a symbol value is written in.
inline constexpr std::string_view kSymbolGroupOpen = "{\\f3\\lang1033\\langfe1049\\langnp1033 ";
inline constexpr std::string_view kSymbolGroupClose = " }";

// Appends the encoded value to out (anything with Append(const char*, size_t)): the "_SYM" hex
// group, or RTF escaping and the "|EOL:"/"|EOP:" breaks, in one pass. The escapes hold no '|'
// and no break text holds an escape or another break, so one pass equals escaping first and
// replacing the breaks after.
template <typename Out>
void EncodeValueTo(std::string_view value, bool symbolName, bool rtfMode, Out& out) {
  if (symbolName) {
    out.Append(kSymbolGroupOpen.data(), kSymbolGroupOpen.size());
    for (const char c : value) {
      const auto escape = RtfHexEscape(static_cast<unsigned char>(c));
      out.Append(escape.data(), escape.size());
    }
    out.Append(kSymbolGroupClose.data(), kSymbolGroupClose.size());
    return;
  }
  const std::string_view lineBreak = rtfMode ? kRtfLineBreak : kPlainLineBreak;
  const std::string_view pageBreak = rtfMode ? kRtfPageBreak : kPlainPageBreak;
  const char* done = value.data();
  const char* const end = done + value.size();
  for (const char* p = done; (p = FindEscapeStart(p, end, rtfMode)) != end; ++p) {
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
      const auto escape = RtfHexEscape(static_cast<unsigned char>(c));
      out.Append(escape.data(), escape.size());
      done = p + 1;
    }
  }
  out.Append(done, static_cast<std::size_t>(end - done));
}

// Encodes a data value for the report: the "_SYM" hex group, or RTF escaping and the
// "|EOL:"/"|EOP:" breaks.
std::string EncodeValue(std::string_view value, bool symbolName, bool rtfMode);

// How a large value is encoded in the memory it lies in, so that it is not held twice: in pieces
// from the last to the first, each encoded aside and written where it belongs in the encoding.
// That is right when no piece is written over bytes not yet read, that is when the encoding of
// every head of the value, up to each cut, is at least as long as the head.
struct InPlaceEncoding {
  std::size_t size = 0;  // of the whole encoding
  bool possible = false;
  // Where each piece begins, in the value and in its encoding; the value's and the encoding's
  // sizes last. No cut is within a break text ("|EOL:", "|EOP:"), so the pieces' encodings,
  // one after the other, are the value's.
  std::vector<std::size_t> cuts;
  std::vector<std::size_t> encodedCuts;
};

// Cuts value into pieces of about piece bytes and counts their encodings.
InPlaceEncoding PlanEncodingInPlace(std::string_view value, bool symbolName, bool rtfMode,
                                    std::size_t piece);

// With plan.possible: the value's bytes at data, with room for plan.size bytes there, replaced
// by its encoding.
void EncodeInPlace(char* data, const InPlaceEncoding& plan, bool symbolName, bool rtfMode);

}  // namespace brindale

#endif  // BRINDALE_ENGINE_VALUE_ENCODING_H_
