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
