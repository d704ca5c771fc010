/*
 * Counts keys by linear probing in a table whose size is a power of two and which stays at most
 * half full, so a probe ends at a free place. Add also links the slot in front of its key's list
 * in nodes_, which shrinks only in Clear.
 */
#include "engine/stretch_set.h"

#include <algorithm>

namespace brindale {

std::size_t StretchSet::Find(std::uint64_t key) const {
  // Without a table, as after Clear frees it, size() - 1 would wrap and there is no place to
  // probe.
  if (used_ == 0) return kNotFound;
  const std::size_t mask = places_.size() - 1;
  for (std::size_t place = PlaceOf(key); places_[place].count != 0; place = (place + 1) & mask) {
    if (places_[place].key == key) return place;
  }
  return kNotFound;
}

bool StretchSet::Has(std::uint64_t key) const {
  return Find(key) != kNotFound;
}

void StretchSet::Add(std::uint64_t key, std::size_t slot) {
  ++addedSinceClear_;
  // Tested before the key is looked up, so a repeated key can grow the table too: 16 places take 8
  // keys, and the next Add makes 32.
  if (2 * (used_ + 1) > places_.size()) {
    std::vector<Place> old(std::max<std::size_t>(16, 2 * places_.size()), Place{0, 0, kEnd});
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
    if (places_[place].key == key) break;
  }
  Place& entry = places_[place];
  if (entry.count == 0) {
    entry = Place{key, 0, kEnd};
    ++used_;
  }
  ++entry.count;
  nodes_.push_back(Node{static_cast<std::uint32_t>(slot), entry.head});
  entry.head = static_cast<std::uint32_t>(nodes_.size() - 1);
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
    // A cyclic test: with 16 places, free 14 and next 1, homes 15, 0 and 1 stay and home 14 moves.
    const bool stays = free <= next ? (home > free && home <= next) : (home > free || home <= next);
    if (stays) continue;
    places_[free] = places_[next];
    places_[next].count = 0;
    free = next;
  }
}

void StretchSet::Clear() {
  nodes_.clear();
  if (nodes_.capacity() > 4096 && nodes_.capacity() > 8 * addedSinceClear_) {
    std::vector<Node>().swap(nodes_);
  }
  if (addedSinceClear_ == 0) return;
  // A table of 1024 places is freed after 100 adds but wiped and kept after 200.
  if (places_.size() > 64 && places_.size() > 8 * addedSinceClear_) {
    std::vector<Place>().swap(places_);
  } else {
    std::fill(places_.begin(), places_.end(), Place{0, 0, kEnd});
  }
  used_ = 0;
  addedSinceClear_ = 0;
}

}  // namespace brindale
