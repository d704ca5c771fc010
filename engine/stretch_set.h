// The keys (TextHash::Key) of the stretches of text between two live 0x03 bytes of the
// ReportBuffer, with how many stretches have each and which slots' stretches they were: whether
// some stretch spells a name is one lookup, and the slots whose stretch may spell it are a list.
// Open addressing with the places of removed keys closed up, so a lookup stops at the first free
// place and nothing is left behind by removals.
#ifndef BRINDALE_ENGINE_STRETCH_SET_H_
#define BRINDALE_ENGINE_STRETCH_SET_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brindale {

class StretchSet {
 public:
  bool Has(std::uint64_t key) const;
  // How many different keys are held.
  std::size_t Count() const { return used_; }
  // A stretch of this key, after slot, is held.
  void Add(std::uint64_t key, std::size_t slot);
  // key must be held. The slot listed stays listed until Slots finds it no longer valid.
  void Remove(std::uint64_t key);
  // Cleared at every flush: the table's size follows what one flush added, not the largest.
  void Clear();
  // f(key) for every key held, once each, in no order.
  template <typename F>
  void Each(F f) const {
    for (const Place& place : places_) {
      if (place.count != 0) f(place.key);
    }
  }
  // f(slot) for the slots listed under key, newest first, a slot perhaps more than once; those
  // that valid(slot) rejects (their stretch changed since) are dropped from the list for good.
  template <typename Valid, typename F>
  void Slots(std::uint64_t key, Valid valid, F f) {
    const std::size_t place = Find(key);
    if (place == kNotFound) return;
    std::uint32_t* link = &places_[place].head;
    while (*link != kEnd) {
      Node& node = nodes_[*link];
      if (valid(std::size_t{node.slot})) {
        f(std::size_t{node.slot});
        link = &node.next;
      } else {
        *link = node.next;
      }
    }
  }

 private:
  static constexpr std::uint32_t kEnd = 0xFFFFFFFFu;
  static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);
  struct Place {
    std::uint64_t key;
    std::uint32_t count;  // 0 for a free place
    std::uint32_t head;   // the newest node listed under key
  };
  struct Node {
    std::uint32_t slot;
    std::uint32_t next;
  };
  std::size_t PlaceOf(std::uint64_t key) const { return key & (places_.size() - 1); }
  std::size_t Find(std::uint64_t key) const;
  std::vector<Place> places_;
  std::vector<Node> nodes_;
  std::size_t used_ = 0;
  std::size_t addedSinceClear_ = 0;
};

}  // namespace brindale

#endif  // BRINDALE_ENGINE_STRETCH_SET_H_
