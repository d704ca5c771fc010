#include "engine/engine_error.h"

#include <array>
#include <cstddef>

namespace brindale {
namespace {

constexpr std::array<const char*, 9> kErrorTexts = {
    "Data file not open",
    "Template file not open",
    "Report file not open (old file is open?)",
    "Picture file is not RTF",
    "Picture file is erroneous",
    "Error of writing to report file",
    "Error of data or template structure",
    "Parameter not found",
    "Processing cancelled",
};

}  // namespace

std::string EngineErrorText(EngineError code) {
  if (code < 1 || code > static_cast<EngineError>(kErrorTexts.size())) return std::string();
  return kErrorTexts[static_cast<std::size_t>(code - 1)];
}

}  // namespace brindale
