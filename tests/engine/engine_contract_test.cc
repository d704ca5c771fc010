// Contracts of engine parts that a whole run does not show: calls in an order the data phase
// never makes, limits it never reaches, and guards that another guard hides on the real system.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/data_line_parser.h"
#include "engine/data_reader.h"
#include "engine/report_engine.h"
#include "engine/report_writer.h"
#include "platform/fake_platform.h"

namespace brindale {
namespace {

FileId OpenOn(FakePlatform& fake, const std::string& name, FileMode mode) {
  FileId file = kNoFile;
  FileKey key;
  EXPECT_EQ(fake.OpenFile(name, mode, &file, &key), 0);
  return file;
}

int CountCalls(const FakePlatform& fake, PlatformOp op, const std::string& name) {
  int count = 0;
  for (const FakePlatform::Call& call : fake.calls) count += call.op == op && call.name == name;
  return count;
}

TEST(DataReader, EndTestsAfterAFailedReadLeaveTheFailureToTheLine) {
  FakePlatform fake;
  fake.AddFile("d.txt", "|0:N:a\n");
  const FileId file = OpenOn(fake, "d.txt", FileMode::kReadExisting);
  fake.FailNth(PlatformOp::kRead, 1);
  DataReader reader(fake, file);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    bool atEnd = true;
    EXPECT_EQ(reader.AtEnd(&atEnd), 0);
    EXPECT_FALSE(atEnd);
  }
  // The second test reads nothing more: a read that worked would cover up the failed one.
  EXPECT_EQ(CountCalls(fake, PlatformOp::kRead, "d.txt"), 1);
  std::string_view line;
  std::int32_t lineNumber = 0;
  EXPECT_FALSE(reader.ReadDataLine(line, lineNumber));
  EXPECT_EQ(fake.CloseFile(file), 0);
}

TEST(BlockWriter, TextAfterAFinishStartsAFreshBlock) {
  FakePlatform fake;
  fake.AddFile("r.txt", "");
  const FileId file = OpenOn(fake, "r.txt", FileMode::kReport);
  EngineError errorCode = kOk;
  BlockWriter writer(ReportSink{fake, file}, errorCode);
  writer.Append("ab");
  writer.Finish();
  writer.Append("cd");
  writer.Finish();
  EXPECT_EQ(errorCode, kOk);
  EXPECT_EQ(fake.FileBytes("r.txt"), "abcd");
  EXPECT_EQ(fake.CloseFile(file), 0);
}

TEST(ReportEngine, NothingIsWrittenAfterAFailedBlock) {
  // More than a block of head, then text that reaches the writer in a later piece.
  FakePlatform fake;
  fake.AddFile("t.txt", std::string(70000, 'a') + "#X#tail");
  fake.AddFile("d.txt", "");
  fake.AddFile("r.txt", "old report");
  fake.FailNth(PlatformOp::kWrite, 1);
  std::int32_t lineNumber = 0;
  EXPECT_EQ(GenerateReport("d.txt", "t.txt", "r.txt", LineCallback(), lineNumber, fake),
            kErrReportWrite);
  EXPECT_EQ(fake.FileBytes("r.txt"), "");
  EXPECT_EQ(CountCalls(fake, PlatformOp::kWrite, "r.txt"), 0);
  EXPECT_EQ(fake.OpenFileCount(), 0);
}

// Where the file system has no locks, the report's identity alone keeps an input from being
// emptied: two names of one file that no open conflict gives away.
TEST(ReportEngine, ReportThatIsAnInputIsRefusedWithoutALockConflict) {
  for (const char* input : {"d.txt", "t.txt"}) {
    SCOPED_TRACE(input);
    FakePlatform fake;
    fake.AddFile("t.txt", "H#T#");
    fake.AddFile("d.txt", "|0:T:x");
    const std::uint64_t inode = fake.AddFile(input, fake.FileBytes(input)).inode;
    fake.AddFile("r.txt", "old report").inode = inode;
    std::int32_t lineNumber = 0;
    EXPECT_EQ(GenerateReport("d.txt", "t.txt", "r.txt", LineCallback(), lineNumber, fake),
              kErrReportFile);
    EXPECT_EQ(CountCalls(fake, PlatformOp::kTruncate, "r.txt"), 0);
    EXPECT_EQ(fake.FileBytes("r.txt"), "old report");
    EXPECT_EQ(fake.OpenFileCount(), 0);
  }
}

}  // namespace
}  // namespace brindale
