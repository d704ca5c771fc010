// Helpers that make byte strings with control bytes readable in test failures.
#ifndef BRINDALE_TESTS_SUPPORT_BYTES_H_
#define BRINDALE_TESTS_SUPPORT_BYTES_H_

#include <cstddef>
#include <string>

namespace brindale {

// A string from a literal that may hold zero bytes: Bytes("a\0b", 3) or Bytes(std::string(...)).
inline std::string Bytes(const char* data, std::size_t size) {
  return std::string(data, size);
}

// Shows markers and control bytes: 0x02 as "<F>", 0x03 as "<P>", CR as "<CR>", LF as "<LF>",
// 0x0E as "<EOP>", other bytes below 0x20 or from 0x7F as "<xHH>".
inline std::string ShowMarkers(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0x02) {
      out += "<F>";
    } else if (byte == 0x03) {
      out += "<P>";
    } else if (byte == '\r') {
      out += "<CR>";
    } else if (byte == '\n') {
      out += "<LF>";
    } else if (byte == 0x0E) {
      out += "<EOP>";
    } else if (byte < 0x20 || byte >= 0x7F) {
      out += "<x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
      out += '>';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace brindale

#endif  // BRINDALE_TESTS_SUPPORT_BYTES_H_
