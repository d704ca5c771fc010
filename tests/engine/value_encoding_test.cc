#include "engine/value_encoding.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <random>
#include <string>

#include "tests/support/bytes.h"
#include "tests/support/reference_merge.h"
#include "tests/support/scan_tiers.h"

namespace brindale {
namespace {

// Values of every length must encode as the plain reference does.
TEST(ValueEncoding, LongAndShortValuesEncodeAlike) {
  const char* const pieces[] = {
      "a", "bc ", "\\", "{", "}", "|EOL:", "|EOP:", "|EO", "|", ":", "[", "~", "\xFC", "]"};
  std::mt19937 random(7);
  for (int round = 0; round < 400; ++round) {
    std::string value;
    const std::size_t target = random() % 700;
    while (value.size() < target) value += pieces[random() % std::size(pieces)];
    for (const bool rtf : {false, true}) {
      ASSERT_EQ(EncodeValue(value, false, rtf), ReferenceEncodeValue(value, false, rtf)) << value;
    }
  }
}

// The encoding made in place, piece by piece from the back, must be the encoding made at once,
// wherever the pieces are cut (break texts cut at every byte, runs of '|'), for symbols too; and
// where a head of the value encodes shorter than itself (the plain breaks), it must not be tried.
TEST(ValueEncoding, EncodingInPlaceGivesTheEncodingOrIsNotTried) {
  const char* const pieces[] = {
      "a",       "bc ", "\\",   "{",    "}",    "|EOL:", "|EOP:", "|EO", "|",    "||",
      "|E|EOL:", ":",   "\x02", "\x03", "\x00", "\xFC",  "EO",    "L:",  "|EOP", "\r\n"};
  std::mt19937 random(11);
  std::size_t tried = 0;
  std::size_t refused = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string value;
    const std::size_t target = 1 + random() % 200;
    while (value.size() < target) value += pieces[random() % std::size(pieces)];
    const std::size_t piece = 5 + random() % 24;
    for (const bool rtf : {false, true}) {
      for (const bool symbol : {false, true}) {
        const std::string expected = EncodeValue(value, symbol, rtf);
        const InPlaceEncoding plan = PlanEncodingInPlace(value, symbol, rtf, piece);
        ASSERT_EQ(plan.size, expected.size()) << ShowMarkers(value);
        ASSERT_EQ(plan.cuts.front(), 0u);
        ASSERT_EQ(plan.cuts.back(), value.size());
        bool headShorter = false;
        for (std::size_t k = 0; k < plan.cuts.size(); ++k) {
          // Each cut's place in the encoding is that of the head before it.
          const std::string head = EncodeValue(value.substr(0, plan.cuts[k]), symbol, rtf);
          if (k + 1 < plan.cuts.size() && !symbol) {
            ASSERT_EQ(plan.encodedCuts[k], head.size()) << ShowMarkers(value) << " cut " << k;
          }
          headShorter = headShorter || (!symbol && head.size() < plan.cuts[k]);
        }
        ASSERT_EQ(plan.possible, !headShorter) << ShowMarkers(value);
        if (!plan.possible) {
          ++refused;
          continue;
        }
        ++tried;
        std::string memory = value;
        memory.resize(plan.size, '?');
        EncodeInPlace(memory.data(), plan, symbol, rtf);
        ASSERT_EQ(ShowMarkers(memory), ShowMarkers(expected))
            << ShowMarkers(value) << " piece " << piece << (rtf ? " rtf" : "")
            << (symbol ? " symbol" : "");
      }
    }
  }
  EXPECT_GT(tried, 0u);
  EXPECT_GT(refused, 0u);
}

// Values are searched many bytes at a time: every byte that may start an escape, and its
// neighbours, must be found at every place of every length, on every search tier. Values longer
// than 128 bytes reach the wide steps.
class ValueEncodingScan : public ScanTierTest {};

TEST_P(ValueEncodingScan, EveryEscapeByteIsFoundAnywhereInAValue) {
  const std::string bytes = Bytes("|\\{}z~[]\x00\x80\xFC\x7B\x7D\x5B\x5D", 15);
  for (std::size_t size = 1; size <= 200; ++size) {
    for (std::size_t at = 0; at < size; ++at) {
      for (const char c : bytes) {
        std::string value(size, 'a');
        value[at] = c;
        for (const bool rtf : {false, true}) {
          ASSERT_EQ(EncodeValue(value, false, rtf), ReferenceEncodeValue(value, false, rtf))
              << "size " << size << " at " << at << " byte " << static_cast<int>(c);
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryTier, ValueEncodingScan, EveryScanTier(), NameOfScanTier);

}  // namespace
}  // namespace brindale
