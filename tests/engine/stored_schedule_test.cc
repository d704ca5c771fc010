#include "engine/stored_schedule.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <set>

namespace brindale {
namespace {

// Adds (duplicates and entries already passed among them) between the steps, against a
// std::set of what is still to come above the entry last applied.
TEST(StoredSchedule, AppliesEachEntryOnceInStoredOrder) {
  for (std::uint64_t seed = 1; seed <= 50; ++seed) {
    std::mt19937_64 random(seed);
    StoredSchedule schedule;
    std::set<std::size_t> plain;
    bool started = false;
    std::size_t current = 0;
    const std::size_t from = seed % 3 == 0 ? random() % 20 : 0;
    if (from == 0) {
      schedule.Start();
    } else {
      schedule.DropBefore(from);
      started = true;
      current = from - 1;
    }
    for (int step = 0; step < 2000; ++step) {
      if (random() % 3 != 0) {
        const std::size_t index = random() % 200;
        schedule.Add(index);
        if (!started || index > current) plain.insert(index);
        continue;
      }
      std::size_t next = 0;
      const bool got = schedule.Next(next);
      ASSERT_EQ(got, !plain.empty()) << "seed " << seed << " step " << step;
      if (!got) continue;
      ASSERT_EQ(next, *plain.begin());
      ASSERT_EQ(schedule.Current(), next);
      started = true;
      current = next;
      plain.erase(plain.begin());
    }
  }
}

}  // namespace
}  // namespace brindale
