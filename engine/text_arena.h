// Texts that stay where they are put until the arena is cleared, in blocks that never move, and
// a list of fixed-size items in chunks that never move: neither is copied as it grows, so the
// largest moment costs what they hold, not twice or three times that.
#ifndef BRINDALE_ENGINE_TEXT_ARENA_H_
#define BRINDALE_ENGINE_TEXT_ARENA_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace brindale {

// A text longer than this is large: it is held once where it lies (shared, not copied), and its
// memory is not kept for the next line or flush. Below it a copy costs less than sharing, and
// memory kept for reuse saves an allocation per line; above it a copy would cost its size again,
// and memory kept would stay as large as the largest line.
inline constexpr std::size_t kLargeText = std::size_t{1} << 20;

class TextArena {
 public:
  // A place is the block's number and the offset in it.
  using Place = std::uint64_t;

  // Copies text in and returns its place.
  Place Add(std::string_view text) {
    if (blocks_.empty() || blocks_.back().room - blocks_.back().used < text.size()) {
      // Blocks grow with what is held, so there are few of them, and an unused end of a block
      // is at most a quarter of what is held.
      const std::size_t size =
          std::max(text.size(), std::clamp<std::size_t>(held_ / 4, kFirstBlock, kLargestBlock));
      blocks_.push_back(Block{std::make_unique<char[]>(size), size, 0});
    }
    Block& block = blocks_.back();
    if (!text.empty()) std::memcpy(block.bytes.get() + block.used, text.data(), text.size());
    const Place place = (Place{blocks_.size() - 1} << kOffsetBits) | block.used;
    block.used += text.size();
    held_ += text.size();
    return place;
  }
  char* At(Place place) {
    return blocks_[place >> kOffsetBits].bytes.get() + (place & kOffsetMask);
  }
  const char* At(Place place) const {
    return blocks_[place >> kOffsetBits].bytes.get() + (place & kOffsetMask);
  }
  std::size_t Held() const { return held_; }
  void Clear() {
    blocks_.clear();
    held_ = 0;
  }

 private:
  static constexpr int kOffsetBits = 40;
  static constexpr Place kOffsetMask = (Place{1} << kOffsetBits) - 1;
  static constexpr std::size_t kFirstBlock = std::size_t{1} << 12;
  static constexpr std::size_t kLargestBlock = std::size_t{1} << 24;
  struct Block {
    std::unique_ptr<char[]> bytes;
    std::size_t room;
    std::size_t used;
  };
  std::vector<Block> blocks_;
  std::size_t held_ = 0;
};

template <typename T>
class ChunkedList {
 public:
  std::size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }
  T& operator[](std::size_t i) { return chunks_[i >> kChunkBits][i & kChunkMask]; }
  const T& operator[](std::size_t i) const { return chunks_[i >> kChunkBits][i & kChunkMask]; }
  void PushBack(const T& item) {
    if ((size_ & kChunkMask) == 0 && (size_ >> kChunkBits) == chunks_.size()) {
      chunks_.push_back(std::make_unique<T[]>(kChunkMask + 1));
    }
    (*this)[size_++] = item;
  }
  // Drops the items from size on; their chunks stay for reuse.
  void Truncate(std::size_t size) { size_ = std::min(size_, size); }
  // Keeps the first chunk for reuse.
  void Clear() {
    if (chunks_.size() > 1) chunks_.resize(1);
    size_ = 0;
  }

 private:
  static constexpr int kChunkBits = 10;
  static constexpr std::size_t kChunkMask = (std::size_t{1} << kChunkBits) - 1;
  std::vector<std::unique_ptr<T[]>> chunks_;
  std::size_t size_ = 0;
};

}  // namespace brindale

#endif  // BRINDALE_ENGINE_TEXT_ARENA_H_
