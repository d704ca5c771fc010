#include "engine/value_encoding.h"

#include <algorithm>
#include <cstring>

#include "engine/string_out.h"

namespace brindale {
namespace {

// A piece of a value as the whole value's encoding has it: the symbol group opens before the
// first piece and closes after the last.
template <typename Out>
void EncodePiece(std::string_view piece, bool first, bool last, bool symbolName, bool rtfMode,
                 Out& out) {
  if (!symbolName) {
    EncodeValueTo(piece, false, rtfMode, out);
    return;
  }
  if (first) out.Append(kSymbolGroupOpen.data(), kSymbolGroupOpen.size());
  for (const char c : piece) {
    const auto escape = RtfHexEscape(static_cast<unsigned char>(c));
    out.Append(escape.data(), escape.size());
  }
  if (last) out.Append(kSymbolGroupClose.data(), kSymbolGroupClose.size());
}

}  // namespace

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

InPlaceEncoding PlanEncodingInPlace(std::string_view value, bool symbolName, bool rtfMode,
                                    std::size_t piece) {
  struct Count {
    std::size_t size = 0;
    void Append(const char*, std::size_t n) { size += n; }
  } count;
  InPlaceEncoding plan;
  plan.possible = true;
  std::size_t from = 0;
  while (true) {
    plan.cuts.push_back(from);
    plan.encodedCuts.push_back(count.size);
    // A piece written at its place in the encoding covers none of the bytes before it.
    if (count.size < from) plan.possible = false;
    if (from == value.size()) break;
    std::size_t to = value.size() - from <= piece ? value.size() : from + piece;
    if (to < value.size()) {
      // A break text begins with '|' and holds no other: a cut at a '|' of the four bytes before
      // is outside every break text, and so is a cut with none of them a '|'.
      const std::size_t bar = value.substr(to - 4, 4).find('|');
      if (bar != std::string_view::npos) to = to - 4 + bar;
    }
    EncodePiece(value.substr(from, to - from), from == 0, to == value.size(), symbolName, rtfMode,
                count);
    from = to;
  }
  plan.size = count.size;
  // An empty value has no piece to write its symbol group with.
  if (count.size < value.size() || value.empty()) plan.possible = false;
  return plan;
}

void EncodeInPlace(char* data, const InPlaceEncoding& plan, bool symbolName, bool rtfMode) {
  std::string encoded;
  StringOut out{encoded};
  for (std::size_t k = plan.cuts.size() - 1; k-- > 0;) {
    encoded.clear();
    const std::size_t from = plan.cuts[k];
    const std::size_t to = plan.cuts[k + 1];
    EncodePiece(std::string_view(data + from, to - from), k == 0, k + 2 == plan.cuts.size(),
                symbolName, rtfMode, out);
    if (!encoded.empty()) std::memcpy(data + plan.encodedCuts[k], encoded.data(), encoded.size());
  }
}

}  // namespace brindale
