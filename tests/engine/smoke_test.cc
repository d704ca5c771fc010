/*
 * Runs GenerateReport once on a fake platform, with parameters before and after two records, and
 * checks the whole report text and the number of data lines.
 */
#include <gtest/gtest.h>

#include "engine/report_engine.h"
#include "platform/fake_platform.h"

namespace brindale {
namespace {

TEST(ReportEngine, WorkedRunGivesHeadRecordsAndTail) {
  FakePlatform fake;
  fake.AddFile("t.rtf", "H#T#H#D1#[#N#]#D1#Z#S#Z");
  fake.AddFile("d.txt", "|0:T:x\n|1:N:a\n|1:N:b\n|0:S:y\n");
  std::int32_t line = -1;
  EXPECT_EQ(GenerateReport("d.txt", "t.rtf", "r.rtf", LineCallback(), line, fake), kOk);
  EXPECT_EQ(fake.FileBytes("r.rtf"), "HxH[a][b]ZyZ");
  EXPECT_EQ(line, 4);
}

}  // namespace
}  // namespace brindale
