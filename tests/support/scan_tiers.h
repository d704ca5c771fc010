// Tests that run once on every search tier: each instance is named after its tier and skipped,
// saying why, where this build or processor lacks that tier.
#ifndef BRINDALE_TESTS_SUPPORT_SCAN_TIERS_H_
#define BRINDALE_TESTS_SUPPORT_SCAN_TIERS_H_

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/byte_scan.h"

namespace brindale {

inline std::string ScanTierName(ScanTier tier) {
  switch (tier) {
    case ScanTier::kScalar:
      return "Scalar";
    case ScanTier::kSse2:
      return "Sse2";
    case ScanTier::kAvx2:
      return "Avx2";
  }
  return "Unknown";
}

inline void PrintTo(ScanTier tier, std::ostream* out) {
  *out << ScanTierName(tier);
}

class ScanTierTest : public ::testing::TestWithParam<ScanTier> {
 protected:
  void SetUp() override {
    if (GetParam() > BestScanTier()) {
      GTEST_SKIP() << "the " << ScanTierName(GetParam())
                   << " search tier is not tested: this build or processor does not have it";
    }
    previous_ = SetScanTierForTesting(GetParam());
  }
  void TearDown() override { SetScanTierForTesting(previous_); }

 private:
  ScanTier previous_ = CurrentScanTier();
};

// INSTANTIATE_TEST_SUITE_P(EveryTier, Suite, EveryScanTier(), NameOfScanTier)
inline auto EveryScanTier() {
  return ::testing::Values(ScanTier::kScalar, ScanTier::kSse2, ScanTier::kAvx2);
}

inline std::string NameOfScanTier(const ::testing::TestParamInfo<ScanTier>& info) {
  return ScanTierName(info.param);
}

}  // namespace brindale

#endif  // BRINDALE_TESTS_SUPPORT_SCAN_TIERS_H_
