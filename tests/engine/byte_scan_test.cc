#include "engine/byte_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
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

// The text search against the library's, on every tier: words of 2 to 40 bytes at every place
// of texts up to 200 bytes (each a heap block of its size), next to copies that differ in one
// byte, and texts drawn from few bytes, so that first and last bytes match far more often than
// whole words. The bytes include the marker bytes, a zero byte and 0xFF.
TEST_P(ByteScan, TextSearchFindsWhatTheLibraryFinds) {
  const auto expectSame = [](const std::vector<char>& text, std::string_view word,
                             std::size_t from) {
    const std::string_view view(text.data(), text.size());
    ASSERT_EQ(FindText(view, word, from), view.find(word, from))
        << "text " << ShowMarkers(std::string(view)) << " word " << ShowMarkers(std::string(word))
        << " from " << from;
  };
  const std::string filler = Bytes("\\x\x03\x00\xFF", 5);
  for (std::size_t wordSize = 2; wordSize <= 40; wordSize += wordSize < 6 ? 1 : 7) {
    std::string word(wordSize, 'a');
    for (std::size_t i = 0; i < wordSize; ++i) word[i] = "\x03\\fcharset0\x02"[i % 12];
    word.back() = '\x03';
    std::string nearMiss = word;
    nearMiss[wordSize / 2] = 'Z';
    for (std::size_t size = 0; size <= 200; size += size < 80 ? 1 : 11) {
      std::vector<char> text(size);
      for (std::size_t i = 0; i < size; ++i) text[i] = filler[i % filler.size()];
      expectSame(text, word, 0);
      for (std::size_t at = 0; at + wordSize <= size; ++at) {
        std::vector<char> placed = text;
        std::copy(word.begin(), word.end(), placed.begin() + static_cast<std::ptrdiff_t>(at));
        // A near miss first, where one fits before it.
        if (at >= wordSize) {
          std::copy(nearMiss.begin(), nearMiss.end(),
                    placed.begin() + static_cast<std::ptrdiff_t>(at - wordSize));
        }
        for (const std::size_t from : {std::size_t{0}, at / 2, at, at + 1, size}) {
          expectSame(placed, word, from);
        }
      }
    }
  }
  std::uint32_t state = 12345;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 24;
  };
  const char kFew[] = {'a', 'b', '\x03', '\0'};
  for (int round = 0; round < 3000; ++round) {
    std::vector<char> text(next() % 180);
    for (char& c : text) c = kFew[next() % 4];
    std::string word(2 + next() % 6, 'a');
    for (char& c : word) c = kFew[next() % 4];
    expectSame(text, word, text.empty() ? 0 : next() % text.size());
  }
}

// Every place of the byte, in order, and their count, on every tier: texts up to 200 bytes (heap
// blocks of their size) holding it at every second, third ... place, beside bytes that differ
// from it in one bit.
TEST_P(ByteScan, EveryPlaceOfAByteIsVisitedInOrder) {
  for (const char c : {'\x03', '\x02', '\0', '\xFF'}) {
    const char other = static_cast<char>(c ^ 1);
    for (std::size_t size = 0; size <= 200; ++size) {
      for (std::size_t every = 1; every <= 40; every += every < 5 ? 1 : 9) {
        for (std::size_t first = 0; first < every && first < size; first += 1 + every / 3) {
          std::vector<char> text(size, other);
          std::vector<std::size_t> want;
          for (std::size_t at = first; at < size; at += every) {
            text[at] = c;
            want.push_back(at);
          }
          const char* const begin = text.data();
          std::vector<std::size_t> seen;
          ForEachByte(begin, begin + size, c, [&](const char* at) {
            seen.push_back(static_cast<std::size_t>(at - begin));
          });
          ASSERT_EQ(seen, want) << "size " << size << " every " << every << " from " << first;
          ASSERT_EQ(CountByte(begin, begin + size, c), want.size());
        }
      }
    }
  }
}

// Texts of 0 to 40 bytes (heap blocks of their size) against copies that differ in one byte at
// every place, by one bit or in all of them, and against copies one byte shorter.
TEST(SameBytes, AnyByteThatDiffersIsSeen) {
  for (std::size_t size = 0; size <= 40; ++size) {
    std::vector<char> a(size);
    for (std::size_t i = 0; i < size; ++i) a[i] = static_cast<char>("\x03\x02:|\0\xFF"[i % 6] + i);
    const std::vector<char> b = a;
    const std::string_view va(a.data(), size);
    ASSERT_TRUE(SameBytes(va, std::string_view(b.data(), size))) << size;
    if (size > 0) {
      ASSERT_FALSE(SameBytes(va, std::string_view(b.data(), size - 1))) << size;
    }
    for (std::size_t at = 0; at < size; ++at) {
      for (const int flip : {0x01, 0x80, 0xFF}) {
        std::vector<char> c = a;
        c[at] = static_cast<char>(static_cast<unsigned char>(c[at]) ^ flip);
        ASSERT_FALSE(SameBytes(va, std::string_view(c.data(), size)))
            << "size " << size << " at " << at << " flip " << flip;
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
