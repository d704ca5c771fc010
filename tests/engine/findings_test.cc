// Reproducers of faults found by fuzzing that are not fixed yet. Each is disabled until the fix
// lands; run them with --gtest_also_run_disabled_tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/report_engine.h"
#include "platform/fake_platform.h"

namespace brindale {
namespace {

// A data value may hold the byte 0x03, and then it holds parameter markers: a parameter whose
// value names the next parameter twice doubles the text at every line, so a data file of a few
// hundred bytes makes a report of megabytes (30 lines exhaust 4 GB). The bound is the one that
// holds for data without 0x03 bytes (see fuzz/fuzz_report.cc).
TEST(Findings, DISABLED_MarkerBytesInDataValuesDoNotMultiplyTheReport) {
  const int lines = 20;
  std::string data;
  for (int i = 0; i < lines; ++i) {
    const std::string next = "\x03N" + std::to_string(i + 1) + "\x03";
    data += "|0:N" + std::to_string(i) + ":" + next + next + "\n";
  }
  data += "|0:N" + std::to_string(lines) + ":v\n";
  const std::string templateText = "x#N0#y";
  FakePlatform fake;
  fake.AddFile("t.txt", templateText);
  fake.AddFile("d.txt", data);
  std::int32_t lineNumber = 0;
  ASSERT_EQ(GenerateReport("d.txt", "t.txt", "r.txt", LineCallback(), lineNumber, fake), kOk);
  const std::size_t compiled = templateText.size();
  const std::size_t copied = (static_cast<std::size_t>(lines) + 2) * compiled;
  const std::size_t bound = copied + (copied + 1) / 2 * (4 * data.size() + 39);
  EXPECT_LE(fake.FileBytes("r.txt").size(), bound);
}

}  // namespace
}  // namespace brindale
