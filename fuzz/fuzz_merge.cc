// The engine's merge against the plain reference data phase (tests/support/reference_merge.h) on
// a template and a data file cut from the input, run both ways (its fast structures, and every
// step on the literal text): both must give the bytes of the reference. Byte 0 picks a write to
// fail (low three bits, 0: none) and a line at which the step-through callback cancels (high bits,
// 0: none); byte 1 the template's share of the rest. Report bytes, write sizes, codes and
// DataLineNumber must agree.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/merge.h"
#include "engine/report_engine.h"
#include "engine/report_engine_testing.h"
#include "platform/fake_platform.h"
#include "tests/support/reference_merge.h"

namespace {

// The reference rebuilds whole strings at every step; small inputs reach every rule.
constexpr std::size_t kMaxInput = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > kMaxInput) return 0;
  const int failingWrite = data[0] & 7;
  const std::int32_t cancelAt = data[0] >> 3;
  const std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::size_t templateSize = rest.size() * data[1] / 255;
  const std::string templateText = rest.substr(0, templateSize);
  const std::string dataText = rest.substr(templateSize);
  const brindale::LineCallback cancel = [cancelAt](std::int32_t lineNumber, const std::string&) {
    return lineNumber == cancelAt ? brindale::kErrCancelled : brindale::kOk;
  };
  const brindale::LineCallback callback = cancelAt != 0 ? cancel : brindale::LineCallback();

  brindale::FakePlatform referencePlatform;
  const brindale::ReferenceReport expected = brindale::ReferenceGenerateReport(
      templateText, dataText, callback, failingWrite, referencePlatform);
  for (const bool literalOnly : {false, true}) {
    brindale::FakePlatform fake;
    fake.AddFile("template.rtf", templateText);
    fake.AddFile("data.txt", dataText);
    if (failingWrite != 0) fake.FailNth(brindale::PlatformOp::kWrite, failingWrite);
    std::int32_t lineNumber = 0;
    const brindale::EngineError code = brindale::GenerateReportForTesting(
        brindale::MergeOptionsForTesting{literalOnly}, nullptr, "data.txt", "template.rtf",
        "report.rtf", callback, lineNumber, fake);
    if (code != expected.code) std::abort();
    if (lineNumber != expected.lineNumber) std::abort();
    if (fake.FileBytes("report.rtf") != expected.report) std::abort();
    if (fake.WriteSizes("report.rtf") != expected.writes) std::abort();
  }
  return 0;
}
