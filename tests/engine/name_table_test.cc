#include "engine/name_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <string_view>

namespace brindale {
namespace {

// Names entered and looked up against a std::map, through several clears and fills. The hashes
// are chosen by the test: many names share one, so the table must tell them apart by the bytes
// its slots bear, names that differ only after their first eight bytes included.
TEST(NameTable, AgreesWithAMapWhateverTheHashes) {
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    std::mt19937_64 random(seed);
    std::map<std::size_t, std::string> texts;  // what each slot bears
    const auto nameOf = [&texts](std::size_t slot) -> std::string_view { return texts.at(slot); };
    NameTable table;
    // The first unfilled slot, or kNone once all of the name's are filled.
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
      const int action = static_cast<int>(random() % 5);
      if (action < 2) {
        const std::size_t slot = static_cast<std::size_t>(step);
        texts[slot] = name;
        bool added = false;
        NameTable::Name& entry = table.Enter(name, hash, slot, added, nameOf);
        const bool isNew = plain.count(name) == 0;
        ASSERT_EQ(added, isNew) << name;
        if (isNew) plain[name] = slot;
        if (!added) entry.SetFirst(slot);
        plain[name] = slot;
        ASSERT_EQ(entry.First(), slot);
        ASSERT_TRUE(entry.Unfilled());
      } else if (action == 2) {
        // All of the name's slots filled: the slot that bore it still gives its bytes.
        NameTable::Name* entry = table.Lookup(name, hash, nameOf);
        ASSERT_EQ(entry != nullptr, plain.count(name) != 0) << name;
        if (entry != nullptr && entry->Unfilled()) {
          entry->SetFilled(entry->First());
          plain[name] = NameTable::kNone;
        }
      } else {
        const NameTable::Name* entry = table.Lookup(name, hash, nameOf);
        const auto found = plain.find(name);
        ASSERT_EQ(entry != nullptr, found != plain.end()) << name;
        if (entry != nullptr) {
          ASSERT_EQ(entry->First(), found->second);
          ASSERT_EQ(entry->Unfilled(), found->second != NameTable::kNone);
        }
      }
      ASSERT_EQ(table.Empty(), plain.empty());
      ASSERT_EQ(table.Count(), plain.size());
    }
    std::size_t names = 0;
    table.EachName(nameOf, [&](std::string_view text, const NameTable::Name& entry) {
      ++names;
      const auto found = plain.find(std::string(text));
      ASSERT_NE(found, plain.end());
      EXPECT_EQ(entry.First(), found->second);
    });
    EXPECT_EQ(names, plain.size());
  }
}

}  // namespace
}  // namespace brindale
