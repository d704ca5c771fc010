// The keys (TextHash::Key) of the stretches of text between two live 0x03 bytes of the
// ReportBuffer, with how many stretches have each: whether some stretch spells a name is one
// lookup. Open addressing with the places of removed keys closed up, so a lookup stops at the
// first free place and nothing is left behind by removals.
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
  void Add(std::uint64_t key);
  // key must be held.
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

 private:
  struct Place {
    std::uint64_t key;
    std::size_t count;  // 0 for a free place
  };
  std::size_t PlaceOf(std::uint64_t key) const { return key & (places_.size() - 1); }
  std::vector<Place> places_;
  std::size_t used_ = 0;
  std::size_t addedSinceClear_ = 0;
};

}  // namespace brindale

#endif  // BRINDALE_ENGINE_STRETCH_SET_H_
