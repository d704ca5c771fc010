#include "engine/stretch_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace brindale {
namespace {

// Random adds, removes and clears against a std::multiset, and the slots listed under each key
// against a map of which key each slot's stretch has now. The keys share their low bits, where
// the table places them, so runs of occupied places form, wrap around the table's end and are
// closed up by removals.
TEST(StretchSet, AgreesWithAMultiset) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    std::mt19937_64 random(seed);
    std::vector<std::uint64_t> keys;
    const std::size_t distinct = 1 + random() % 200;
    for (std::size_t k = 0; k < distinct; ++k) {
      const std::uint64_t low = random() % 8;
      keys.push_back(seed % 3 == 0 ? (random() << 8) | (0xF8 + low) : random() << 3 | low);
    }
    StretchSet set;
    std::multiset<std::uint64_t> plain;
    std::map<std::size_t, std::uint64_t> keyOf;  // the slots whose stretch is held, and its key
    for (std::size_t step = 0; step < 4000; ++step) {
      const std::uint64_t key = keys[random() % keys.size()];
      const std::uint64_t action = random() % 100;
      if (action == 0) {
        set.Clear();
        plain.clear();
        keyOf.clear();
      } else if (action < 45 && plain.count(key) != 0) {
        set.Remove(key);
        plain.erase(plain.find(key));
        for (auto at = keyOf.begin(); at != keyOf.end(); ++at) {
          if (at->second == key) {
            keyOf.erase(at);
            break;
          }
        }
      } else {
        set.Add(key, step);
        plain.insert(key);
        keyOf[step] = key;
      }
      if (step % 50 != 0) continue;
      for (const std::uint64_t probe : keys) {
        ASSERT_EQ(set.Has(probe), plain.count(probe) != 0) << "seed " << seed << " step " << step;
        std::multiset<std::size_t> listed;
        set.Slots(
            probe,
            [&](std::size_t slot) {
              const auto found = keyOf.find(slot);
              return found != keyOf.end() && found->second == probe;
            },
            [&](std::size_t slot) { listed.insert(slot); });
        std::multiset<std::size_t> expected;
        for (const auto& [slot, held] : keyOf) {
          if (held == probe) expected.insert(slot);
        }
        ASSERT_EQ(listed, expected) << "seed " << seed << " step " << step;
      }
      std::multiset<std::uint64_t> seen;
      set.Each([&seen](std::uint64_t held) { seen.insert(held); });
      const std::set<std::uint64_t> distinctHeld(plain.begin(), plain.end());
      ASSERT_EQ(std::set<std::uint64_t>(seen.begin(), seen.end()), distinctHeld);
      ASSERT_EQ(seen.size(), distinctHeld.size());
      ASSERT_EQ(set.Count(), distinctHeld.size());
    }
  }
}

}  // namespace
}  // namespace brindale
