#include "engine/name_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <random>
#include <string>

namespace brindale {
namespace {

// Names entered and looked up against a std::map, through several clears. The hashes are chosen
// by the test: many names share one, so the table must tell them apart by their bytes, names
// that differ only after their first eight bytes included.
TEST(NameTable, AgreesWithAMapWhateverTheHashes) {
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    std::mt19937_64 random(seed);
    std::deque<std::string> texts;  // the names' bytes stay in place, as the ReportBuffer's do
    NameTable table;
    std::map<std::string, std::size_t> plain;
    const auto hashOf = [seed](const std::string& name) -> std::uint64_t {
      // Seeds 1 to 5: one hash for all; then a few; then the real spread.
      if (seed <= 5) return 0x1234567800000000ull;
      if (seed <= 10) return std::uint64_t{name.size() % 3} << 40;
      return std::hash<std::string>()(name) * 0x9E3779B97F4A7C15ull;
    };
    for (int step = 0; step < 3000; ++step) {
      if (random() % 500 == 0) {
        table.Clear();
        plain.clear();
        texts.clear();
      }
      std::string name = random() % 2 == 0 ? "a_long_common_prefix_" : "n";
      name += std::to_string(random() % 300);
      if (random() % 10 == 0) name += std::string(1, '\0');
      const std::uint64_t hash = hashOf(name);
      if (random() % 2 == 0) {
        texts.push_back(name);
        const std::size_t slot = static_cast<std::size_t>(step);
        bool added = false;
        NameTable::Name& entry = table.Enter(texts.back(), hash, slot, added);
        const bool isNew = plain.count(name) == 0;
        ASSERT_EQ(added, isNew) << name;
        if (isNew) plain[name] = slot;
        ASSERT_EQ(entry.first, plain[name]);
        ASSERT_EQ(std::string(entry.text, entry.size), name);
      } else {
        const NameTable::Name* entry = table.Lookup(name, hash);
        const auto found = plain.find(name);
        ASSERT_EQ(entry != nullptr, found != plain.end()) << name;
        if (entry != nullptr) {
          ASSERT_EQ(entry->first, found->second);
        }
      }
      ASSERT_EQ(table.Empty(), plain.empty());
      ASSERT_EQ(table.Count(), plain.size());
    }
    std::size_t names = 0;
    table.EachName([&](const NameTable::Name& entry) {
      ++names;
      EXPECT_EQ(plain.count(std::string(entry.text, entry.size)), 1u);
    });
    EXPECT_EQ(names, plain.size());
  }
}

}  // namespace
}  // namespace brindale
