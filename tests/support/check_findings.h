// What brindale-check prints, for the checker's table tests.
#ifndef BRINDALE_TESTS_SUPPORT_CHECK_FINDINGS_H_
#define BRINDALE_TESTS_SUPPORT_CHECK_FINDINGS_H_

#include <cstddef>
#include <string>

#include "platform/fake_platform.h"

namespace brindale {

// Report text is dropped, as the checker's own platform does, so every run merges to the end.
class DroppingFake : public FakePlatform {
 public:
  int WriteFile(FileId, const char*, std::size_t size, std::size_t* written) override {
    *written = size;
    return 0;
  }
};

// What the checker prints of template t and data file d (none when data is null), without the
// template's header and directive listing.
std::string Findings(const std::string& templateText, const char* data, bool trace = false);

}  // namespace brindale

#endif  // BRINDALE_TESTS_SUPPORT_CHECK_FINDINGS_H_
