#include "engine/byte_scan.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/scan_tiers.h"

namespace brindale {
namespace {

using Search = std::function<const char*(const char*, const char*)>;

struct SearchCase {
  const char* what;
  Search search;
  std::string found;   // each must be found
  std::string passed;  // each must be passed over
};

// Every search at every place of every length, on every tier: a byte it looks for, alone or
// before a second one, among bytes it must pass over. Stretches longer than 128 bytes reach the
// wide steps. Each text is a heap block of exactly its size, so that the sanitizers and valgrind
// see a load that reaches before or after it (a short std::string would sit inside its object).
class ByteScan : public ScanTierTest {};

TEST_P(ByteScan, EverySearchFindsTheFirstOfItsBytesAnywhere) {
  const SearchCase cases[] = {
      {"one byte", [](const char* p, const char* end) { return FindByte(p, end, ':'); }, ":",
       Bytes("9;\xBA\x00", 4)},
      {"any of four",
       [](const char* p, const char* end) { return FindAnyOf<'|', '\\', '{', '}'>(p, end); },
       "|\\{}", Bytes("z[]\x00\x80\xFC", 6)},
      {"up to a limit",
       [](const char* p, const char* end) {
         return FindAtMost(p, end, 0x0D, [](const char*) { return true; });
       },
       Bytes("\x00\x01\r", 3), Bytes("\x0E\x7F\x80\xFF", 4)},
      {"up to a limit, some bytes accepted",
       [](const char* p, const char* end) {
         return FindAtMost(p, end, 0x0D, [](const char* at) { return *at == '\n'; });
       },
       "\n", Bytes("\r\t\x00\x0E\xFF", 5)},
  };
  for (const SearchCase& row : cases) {
    SCOPED_TRACE(row.what);
    for (std::size_t size = 1; size <= 200; ++size) {
      for (const char other : row.passed) {
        const std::vector<char> none(size, other);
        ASSERT_EQ(row.search(none.data(), none.data() + size), none.data() + size)
            << "size " << size;
        for (std::size_t at = 0; at < size; ++at) {
          for (const char c : row.found) {
            std::vector<char> text(size, other);
            text[at] = c;
            const char* const begin = text.data();
            const char* const end = begin + size;
            ASSERT_EQ(row.search(begin, end) - begin, static_cast<std::ptrdiff_t>(at))
                << "size " << size << " byte " << static_cast<int>(c);
            if (at + 1 < size) text[size - 1 - (size - 1 - at) / 2] = c;
            ASSERT_EQ(row.search(begin, end) - begin, static_cast<std::ptrdiff_t>(at))
                << "size " << size << " byte " << static_cast<int>(c) << ", a second later";
          }
        }
      }
    }
  }
}

TEST(ScanTier, ATierSetForTestingIsTheOneSearchesUse) {
  const ScanTier best = BestScanTier();
  const ScanTier before = CurrentScanTier();
  for (const ScanTier tier : {ScanTier::kScalar, ScanTier::kSse2, ScanTier::kAvx2}) {
    SCOPED_TRACE(ScanTierName(tier));
    const ScanTier previous = SetScanTierForTesting(tier);
    EXPECT_EQ(CurrentScanTier(), tier < best ? tier : best);
    EXPECT_EQ(SetScanTierForTesting(previous), CurrentScanTier());
    EXPECT_EQ(CurrentScanTier(), before);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryTier, ByteScan, EveryScanTier(), NameOfScanTier);

}  // namespace
}  // namespace brindale
