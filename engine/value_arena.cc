/*
 * Keeps values by appending them to the last block, or by holding a share in their owner, and
 * returns views that stay valid until Clear.
 */
#include "engine/value_arena.h"

#include <algorithm>

#include "engine/text_arena.h"

namespace brindale {

std::string_view ValueArena::Keep(std::string_view value,
                                  const std::shared_ptr<const void>& shared) {
  static constexpr char kEmpty[] = "";
  if (value.empty()) return std::string_view(kEmpty, 0);
  if (shared != nullptr) {
    shared_.push_back(shared);
    return value;
  }
  if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < value.size()) {
    // A sole empty block, as Clear leaves it, is enlarged instead: no view points into it yet.
    if (blocks_.size() != 1 || !blocks_.back().empty()) blocks_.emplace_back();
    blocks_.back().reserve(std::max(kBlock, value.size()));
  }
  std::string& block = blocks_.back();
  const std::size_t at = block.size();
  // The room was ensured above, so this does not reallocate and earlier views stay valid.
  block.append(value);
  return std::string_view(block).substr(at);
}

void ValueArena::Clear() {
  if (blocks_.size() > 1) blocks_.resize(1);
  if (!blocks_.empty()) {
    if (blocks_.front().capacity() > kLargeText) {
      std::string().swap(blocks_.front());
    } else {
      blocks_.front().clear();
    }
  }
  shared_.clear();
}

}  // namespace brindale
