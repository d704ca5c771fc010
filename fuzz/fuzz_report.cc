// The whole engine on arbitrary template and data bytes, in the fake platform. Byte 0 picks a
// write to fail (0: none) and byte 1 the template's share of the rest. Whatever the input, the
// run must end with one of the engine's codes, close every file, leave the inputs as they were
// and write no marker byte to the report.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/report_engine.h"
#include "platform/fake_platform.h"

namespace {

// Every rule is reached by inputs of a few kilobytes; parameter lines cost time in proportion to
// the text waiting to be written, so larger inputs only slow the fuzzer down.
constexpr std::size_t kMaxInput = 32 * 1024;

bool IsEngineCode(brindale::EngineError code) {
  switch (code) {
    case brindale::kOk:
    case brindale::kErrFieldNumber:
    case brindale::kErrReportWrite:
    case brindale::kErrStructure:
      return true;
    default:
      return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > kMaxInput) return 0;
  const int failingWrite = data[0] % 8;
  const std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::size_t templateSize = rest.size() * data[1] / 255;
  const std::string templateText = rest.substr(0, templateSize);
  const std::string dataText = rest.substr(templateSize);

  brindale::FakePlatform fake;
  fake.AddFile("template.rtf", templateText);
  fake.AddFile("data.txt", dataText);
  fake.AddFile("report.rtf", "old report");
  if (failingWrite != 0) fake.FailNth(brindale::PlatformOp::kWrite, failingWrite);
  std::int32_t lineNumber = 0;
  const brindale::EngineError code = brindale::GenerateReport(
      "data.txt", "template.rtf", "report.rtf", brindale::LineCallback(), lineNumber, fake);

  if (!IsEngineCode(code)) std::abort();
  if (code == brindale::kErrReportWrite && failingWrite == 0) std::abort();
  if (fake.OpenFileCount() != 0) std::abort();
  if (fake.FileBytes("template.rtf") != templateText) std::abort();
  if (fake.FileBytes("data.txt") != dataText) std::abort();
  if (fake.FileBytes("report.rtf").find_first_of("\x02\x03") != std::string::npos) std::abort();
  if (lineNumber < 0) std::abort();
  return 0;
}
