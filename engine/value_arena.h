// Where the values filled into the ReportBuffer are held until its flush: appended to blocks
// that never grow past the room they were made with, so every value stays where it was put; a
// large value that its owner holds is referred to, not copied.
#ifndef BRINDALE_ENGINE_VALUE_ARENA_H_
#define BRINDALE_ENGINE_VALUE_ARENA_H_

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brindale {

class ValueArena {
 public:
  // value held until Clear; shared, when set, holds value, which is then not copied.
  std::string_view Keep(std::string_view value, const std::shared_ptr<const void>& shared);
  // Frees everything but the first block, which stays for the next flush unless it is large.
  void Clear();

 private:
  static constexpr std::size_t kBlock = std::size_t{1} << 16;
  std::deque<std::string> blocks_;
  std::vector<std::shared_ptr<const void>> shared_;
};

}  // namespace brindale

#endif  // BRINDALE_ENGINE_VALUE_ARENA_H_
