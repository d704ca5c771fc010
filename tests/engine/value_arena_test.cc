#include "engine/value_arena.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace brindale {
namespace {

// Values of every size, small ones that fill blocks and large ones past a block, kept through
// clears: each view stays equal to its value until the next clear, and a shared value is the
// owner's own bytes.
TEST(ValueArena, EveryValueStaysInPlaceUntilTheClear) {
  std::mt19937_64 random(3);
  ValueArena arena;
  std::vector<std::string> plain;
  std::vector<std::string_view> kept;
  for (int step = 0; step < 5000; ++step) {
    if (random() % 400 == 0) {
      arena.Clear();
      plain.clear();
      kept.clear();
    }
    const std::size_t size = random() % 50 == 0 ? 70000 + random() % 100 : random() % 300;
    plain.emplace_back(size, static_cast<char>('a' + step % 26));
    if (random() % 20 == 0) {
      auto owner = std::make_shared<const std::string>(plain.back());
      kept.push_back(arena.Keep(*owner, owner));
      ASSERT_EQ(kept.back().data(), owner->data());
    } else {
      kept.push_back(arena.Keep(plain.back(), nullptr));
    }
    for (std::size_t i = 0; i < kept.size(); i += 1 + kept.size() / 16) {
      ASSERT_EQ(kept[i], plain[i]) << "step " << step;
    }
  }
  for (std::size_t i = 0; i < kept.size(); ++i) ASSERT_EQ(kept[i], plain[i]);
}

}  // namespace
}  // namespace brindale
