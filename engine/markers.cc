/*
 * Builds the byte strings that the merge searches the compiled template for, to find parameters
 * and section bounds.
 */
#include "engine/markers.h"

namespace brindale {

std::string ParamMarkerText(std::string_view name) {
  std::string marker;
  marker.reserve(name.size() + 2);
  marker += kParamMarkerByte;
  marker += name;
  marker += kParamMarkerByte;
  return marker;
}

std::string FieldMarkerText(std::int32_t n) {
  // Unsigned, so the shift brings in zeros and a negative n ends at eight digits, just filling the
  // array.
  auto value = static_cast<std::uint32_t>(n);
  char digits[8];
  std::size_t count = 0;
  // Lowest digit first: 26 gives A, 1 and a padding 0, read back as 01A.
  do {
    digits[count++] = kUpperHexDigits[value & 0x0F];
    value >>= 4;
  } while (value != 0);
  while (count < 3) digits[count++] = '0';
  std::string marker(1, kFieldMarkerByte);
  while (count > 0) marker += digits[--count];
  return marker;
}

}  // namespace brindale
