// Data values that hold marker bytes: kept as the merge has always treated them, since data
// producers may use them to nest one parameter inside another.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/report_engine.h"
#include "platform/fake_platform.h"

namespace brindale {
namespace {

// A value holding the byte 0x03 holds parameter markers, which later parameter lines fill. A
// chain whose values name the next parameter twice doubles the text at every line; the run must
// still give exactly the doubled text (a few hundred bytes of such data can need gigabytes, and
// then the run ends through the out-of-memory exit instead).
TEST(MarkerBytesInValues, NestParametersAndDoubleAChainExactly) {
  const int lines = 10;
  std::string data;
  for (int i = 0; i < lines; ++i) {
    const std::string next = "\x03N" + std::to_string(i + 1) + "\x03";
    data += "|0:N" + std::to_string(i) + ":" + next + next + "\n";
  }
  data += "|0:N" + std::to_string(lines) + ":v\n";
  FakePlatform fake;
  fake.AddFile("t.txt", "x#N0#y");
  fake.AddFile("d.txt", data);
  std::int32_t lineNumber = 0;
  ASSERT_EQ(GenerateReport("d.txt", "t.txt", "r.txt", LineCallback(), lineNumber, fake), kOk);
  EXPECT_EQ(fake.FileBytes("r.txt"), "x" + std::string(std::size_t{1} << lines, 'v') + "y");
  EXPECT_EQ(lineNumber, lines + 1);
}

}  // namespace
}  // namespace brindale
