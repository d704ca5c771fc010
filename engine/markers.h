// The internal marker bytes and the texts the engine inserts for breaks: the one place they are
// spelt out.
#ifndef BRINDALE_ENGINE_MARKERS_H_
#define BRINDALE_ENGINE_MARKERS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace brindale {

// A FieldMarker is this byte and the field number in upper-case hex, at least three digits.
inline constexpr char kFieldMarkerByte = '\x02';
// For stripping, a 0x02 byte stands for the group of this many bytes that begins with it.
inline constexpr std::size_t kFieldMarkerSize = 4;
// A ParamMarker is this byte, the name and this byte again.
inline constexpr char kParamMarkerByte = '\x03';

// Page and line breaks in RTF and in plain templates.
inline constexpr std::string_view kRtfPageBreak = "{\\page}";
inline constexpr std::string_view kPlainPageBreak = "\x0E";
inline constexpr std::string_view kRtfLineBreak = "{\\par}";
inline constexpr std::string_view kPlainLineBreak = "\r\n";

// The digits of field markers and of RTF hex escapes.
inline constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

// The RTF escape of a byte: a backslash, an apostrophe and the byte in two hex digits.
inline std::array<char, 4> RtfHexEscape(unsigned char byte) {
  return {'\\', '\'', kUpperHexDigits[byte >> 4], kUpperHexDigits[byte & 0x0F]};
}

// 0x03, name, 0x03.
std::string ParamMarkerText(std::string_view name);

// The name inside a ParamMarker: marker without its first and last byte.
inline std::string_view InnerName(std::string_view marker) {
  return marker.substr(1, marker.size() - 2);
}

// The byte 0x02 and n in upper-case hex, at least three digits: the FieldMarker of n.
std::string FieldMarkerText(std::int32_t n);

inline bool HasParamMarkerByte(std::string_view text) {
  return !text.empty() && std::memchr(text.data(), kParamMarkerByte, text.size()) != nullptr;
}

inline bool HasFieldMarkerByte(std::string_view text) {
  return !text.empty() && std::memchr(text.data(), kFieldMarkerByte, text.size()) != nullptr;
}

inline bool HasMarkerByte(std::string_view text) {
  return HasParamMarkerByte(text) || HasFieldMarkerByte(text);
}

}  // namespace brindale

#endif  // BRINDALE_ENGINE_MARKERS_H_
