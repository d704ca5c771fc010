/*
 * Runs the streaming encoder into a string sink and returns the string.
 */
#include "engine/value_encoding.h"

#include "engine/string_out.h"

namespace brindale {

std::string EncodeValue(std::string_view value, bool symbolName, bool rtfMode) {
  std::string out;
  // A symbol byte takes four bytes as an escape; RTF escapes may outgrow the other size, and the
  // string then reallocates.
  out.reserve(symbolName ? kSymbolGroupOpen.size() + 4 * value.size() + kSymbolGroupClose.size()
                         : value.size());
  StringOut sink{out};
  EncodeValueTo(value, symbolName, rtfMode, sink);
  return out;
}

}  // namespace brindale
