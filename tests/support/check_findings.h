// What brindale-check prints, for the checker's table tests.
#ifndef BRINDALE_TESTS_SUPPORT_CHECK_FINDINGS_H_
#define BRINDALE_TESTS_SUPPORT_CHECK_FINDINGS_H_

#include <cstddef>
#include <span>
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

// A table row: what the checker prints of a template and a data file (none when data is null).
struct FindingsRow {
  const char* name;
  const char* templateText;
  const char* data;
  const char* findings;
};
// Compares each row's findings, naming the row in a failure.
void ExpectFindings(std::span<const FindingsRow> rows);

}  // namespace brindale

#endif  // BRINDALE_TESTS_SUPPORT_CHECK_FINDINGS_H_
