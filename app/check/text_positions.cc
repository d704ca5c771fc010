// Both maps are sorted lists of starts, searched by bisection.
#include "app/check/text_positions.h"

#include <algorithm>
#include <string>

namespace brindale {

// Turns byte offsets into line and column numbers, and maps offsets in substituted text back to
// the original, by bisecting sorted starts that the constructors build once. A CR right before an
// LF starts no line, so CR LF counts once.
TextPositions::TextPositions(std::string_view text) {
  lineStarts_.push_back(0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      lineStarts_.push_back(i + 1);
    }
  }
}

std::size_t TextPositions::Line(std::size_t offset) const {
  return static_cast<std::size_t>(std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset) -
                                  lineStarts_.begin());
}

std::size_t TextPositions::Column(std::size_t offset) const {
  // Line is at least 1 because lineStarts_ begins with 0, so the index cannot wrap.
  return offset - lineStarts_[Line(offset) - 1] + 1;
}

CharsetShift::CharsetShift(std::string_view original, std::string_view from, std::string_view to)
    : fromSize_(from.size()), toSize_(to.size()) {
  if (from.empty()) return;
  for (std::size_t at = original.find(from); at != std::string_view::npos;
       at = original.find(from, at + from.size())) {
    // Must run before the push below, so the size counts only earlier occurrences. Replacing 2
    // bytes by 5 at 10 and 20 gives prepared starts 10 and 23.
    preparedStarts_.push_back(at + occurrences_.size() * (toSize_ - fromSize_));
    occurrences_.push_back(at);
  }
}

std::size_t CharsetShift::ToOriginal(std::size_t prepared) const {
  // Every occurrence before the offset grew by the difference of the two texts.
  const auto after = std::upper_bound(preparedStarts_.begin(), preparedStarts_.end(), prepared);
  if (after == preparedStarts_.begin()) return prepared;
  const auto k = static_cast<std::size_t>(after - preparedStarts_.begin()) - 1;
  const std::size_t into = prepared - preparedStarts_[k];
  // Offsets past the original text's length clamp to its end.
  if (into < toSize_) return occurrences_[k] + std::min(into, fromSize_);
  return prepared - (k + 1) * (toSize_ - fromSize_);
}

}  // namespace brindale
