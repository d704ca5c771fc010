#include "engine/stretch_set.h"

#include <algorithm>

namespace brindale {

bool StretchSet::Has(std::uint64_t key) const {
  if (used_ == 0) return false;
  const std::size_t mask = places_.size() - 1;
  for (std::size_t place = PlaceOf(key); places_[place].count != 0; place = (place + 1) & mask) {
    if (places_[place].key == key) return true;
  }
  return false;
}

void StretchSet::Add(std::uint64_t key) {
  ++addedSinceClear_;
  if (2 * (used_ + 1) > places_.size()) {
    std::vector<Place> old(std::max<std::size_t>(16, 2 * places_.size()), Place{0, 0});
    old.swap(places_);
    const std::size_t mask = places_.size() - 1;
    for (const Place& entry : old) {
      if (entry.count == 0) continue;
      std::size_t place = PlaceOf(entry.key);
      while (places_[place].count != 0) place = (place + 1) & mask;
      places_[place] = entry;
    }
  }
  const std::size_t mask = places_.size() - 1;
  std::size_t place = PlaceOf(key);
  for (; places_[place].count != 0; place = (place + 1) & mask) {
    if (places_[place].key == key) {
      ++places_[place].count;
      return;
    }
  }
  places_[place] = Place{key, 1};
  ++used_;
}

void StretchSet::Remove(std::uint64_t key) {
  const std::size_t mask = places_.size() - 1;
  std::size_t free = PlaceOf(key);
  while (places_[free].key != key || places_[free].count == 0) free = (free + 1) & mask;
  if (--places_[free].count != 0) return;
  --used_;
  // Later keys of the run move up, so that none lies behind a free place from its own place.
  for (std::size_t next = (free + 1) & mask; places_[next].count != 0; next = (next + 1) & mask) {
    const std::size_t home = PlaceOf(places_[next].key);
    const bool stays = free <= next ? (home > free && home <= next) : (home > free || home <= next);
    if (stays) continue;
    places_[free] = places_[next];
    places_[next].count = 0;
    free = next;
  }
}

void StretchSet::Clear() {
  if (addedSinceClear_ == 0) return;
  if (places_.size() > 64 && places_.size() > 8 * addedSinceClear_) {
    std::vector<Place>().swap(places_);
  } else {
    std::fill(places_.begin(), places_.end(), Place{0, 0});
  }
  used_ = 0;
  addedSinceClear_ = 0;
}

}  // namespace brindale
