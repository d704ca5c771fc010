// Every file operation of a run failed on the fake platform, at every position where it happens,
// once and for good: the code, the line number, the report's bytes, what a failure without a
// code of its own says, and that every file is closed and the inputs are unchanged.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/report_engine.h"
#include "platform/fake_platform.h"

namespace brindale {
namespace {

// Reads deliver at most 7 bytes, so the template takes three reads and the data file three, one
// a record; the report gets one write a record and one for the tail.
constexpr std::size_t kReadSize = 7;
constexpr char kTemplate[] = "H#D1#[#N#]#D1#Z";
constexpr char kData[] = "|1:N:a\n|1:N:b\n|1:N:c\n";
constexpr char kOld[] = "old report";
constexpr char kFull[] = "H[a][b][c]Z";

struct Row {
  const char* name;
  PlatformOp op;
  int n;  // the failing call among the run's calls of op, 1-based
  FaultKind kind;
  EngineError code;
  std::int32_t lineNumber;
  const char* report;
  bool alsoForGood = true;     // false: a lasting fault would change what a later call of op does
  const char* fatalText = "";  // with kErrFatal
};

constexpr PlatformOp kOpen = PlatformOp::kOpen;
constexpr PlatformOp kRead = PlatformOp::kRead;
constexpr PlatformOp kWrite = PlatformOp::kWrite;
constexpr FaultKind kError = FaultKind::kError;
constexpr FaultKind kShort = FaultKind::kShort;
constexpr FaultKind kNothing = FaultKind::kNothing;
constexpr FaultKind kOutOfMemory = FaultKind::kOutOfMemory;
constexpr char kTemplateEnd[] = "The end of the template file could not be tested.";
constexpr char kDataEnd[] = "The end of the data file could not be tested.";
constexpr char kTemplateClose[] = "The template file could not be closed.";
constexpr char kOutOfMemoryText[] = "There is not enough memory for this run.";

const Row kRows[] = {
    {"template open", kOpen, 1, kError, kErrTemplateFile, 0, kOld},
    {"data open", kOpen, 2, kError, kErrDataFile, 0, kOld},
    {"report open", kOpen, 3, kError, kErrReportFile, 0, kOld},
    {"no fourth open", kOpen, 4, kError, kOk, 3, kFull},
    {"report emptying", PlatformOp::kTruncate, 1, kError, kErrReportFile, 0, kOld},
    {"template block 1", kRead, 1, kError, kErrTemplateFile, 0, kOld},
    {"template block 2", kRead, 2, kError, kErrTemplateFile, 0, kOld},
    {"template block 3", kRead, 3, kError, kErrTemplateFile, 0, kOld},
    // The failed read finishes an empty partial line, which counts after a line's end only.
    {"data block 1", kRead, 4, kError, kErrDataFile, 1, ""},
    {"data block 2", kRead, 5, kError, kErrDataFile, 1, "H[a]"},
    {"data block 3", kRead, 6, kError, kErrDataFile, 2, "H[a][b]"},
    {"no seventh read", kRead, 7, kError, kOk, 3, kFull},
    // Reads that deliver less go on; one that delivers nothing is the end of that file.
    {"short template block", kRead, 1, kShort, kOk, 3, kFull},
    {"short data block", kRead, 4, kShort, kOk, 3, kFull},
    {"template ends at once", kRead, 1, kNothing, kOk, 3, "", false},
    {"template ends inside a directive", kRead, 2, kNothing, kErrStructure, 0, "", false},
    {"data ends at once", kRead, 4, kNothing, kOk, 0, "HZ"},
    {"data ends after a record", kRead, 5, kNothing, kOk, 1, "H[a]Z"},
    {"write of record 1", kWrite, 1, kError, kErrReportWrite, 1, ""},
    {"write of record 2", kWrite, 2, kError, kErrReportWrite, 2, "H[a]"},
    {"write of record 3", kWrite, 3, kError, kErrReportWrite, 3, "H[a][b]"},
    {"write of the tail", kWrite, 4, kError, kErrReportWrite, 3, "H[a][b][c]"},
    {"no fifth write", kWrite, 5, kError, kOk, 3, kFull},
    {"zero-byte write of record 1", kWrite, 1, kNothing, kErrReportWrite, 1, ""},
    {"zero-byte write of the tail", kWrite, 4, kNothing, kErrReportWrite, 3, "H[a][b][c]"},
    // A partial write is no failure: the rest follows.
    {"partial write of record 1", kWrite, 1, kShort, kOk, 3, kFull},
    {"partial write of the tail", kWrite, 4, kShort, kOk, 3, kFull},
    // The end tests and the template's close have no code either; the later closes are ignored.
    {"template end test", PlatformOp::kAtEnd, 1, kError, kErrFatal, 0, kOld, true, kTemplateEnd},
    {"template end test after its last read", PlatformOp::kAtEnd, 4, kError, kErrFatal, 0, kOld,
     true, kTemplateEnd},
    {"data end test before line 1", PlatformOp::kAtEnd, 5, kError, kErrFatal, 0, "", true,
     kDataEnd},
    {"data end test before line 2", PlatformOp::kAtEnd, 6, kError, kErrFatal, 1, "H[a]", true,
     kDataEnd},
    {"data end test at the end", PlatformOp::kAtEnd, 8, kError, kErrFatal, 3, "H[a][b][c]", true,
     kDataEnd},
    {"no ninth end test", PlatformOp::kAtEnd, 9, kError, kOk, 3, kFull},
    {"template close", PlatformOp::kClose, 1, kError, kErrFatal, 0, kOld, true, kTemplateClose},
    {"data close", PlatformOp::kClose, 2, kError, kOk, 3, kFull},
    {"report close", PlatformOp::kClose, 3, kError, kOk, 3, kFull},
    // Out of memory has no code either, and the run still closes every file.
    {"out of memory reading the template", kRead, 2, kOutOfMemory, kErrFatal, 0, kOld, true,
     kOutOfMemoryText},
    {"out of memory reading the data", kRead, 5, kOutOfMemory, kErrFatal, 1, "H[a]", true,
     kOutOfMemoryText},
    {"out of memory writing", kWrite, 3, kOutOfMemory, kErrFatal, 3, "H[a][b]", true,
     kOutOfMemoryText},
};

TEST(FaultInjection, EveryFileOperationFailsOnceAndForGood) {
  for (const Row& row : kRows) {
    for (const bool persistent : {false, true}) {
      if (persistent && !row.alsoForGood) continue;
      SCOPED_TRACE(std::string(row.name) + (persistent ? ", for good" : ", once"));
      FakePlatform fake;
      fake.readLimit = kReadSize;
      fake.AddFile("t.txt", kTemplate);
      fake.AddFile("d.txt", kData);
      fake.AddFile("r.txt", kOld);
      fake.FailNth(row.op, row.n, persistent, 5, row.kind);
      std::int32_t lineNumber = -1;
      FailureDetail detail;
      const EngineError code =
          GenerateReport("d.txt", "t.txt", "r.txt", LineCallback(), lineNumber, fake, &detail);
      EXPECT_EQ(code, row.code);
      EXPECT_EQ(lineNumber, row.lineNumber);
      EXPECT_EQ(fake.FileBytes("r.txt"), row.report);
      EXPECT_EQ(fake.OpenFileCount(), 0);
      EXPECT_EQ(fake.FileBytes("t.txt"), kTemplate);
      EXPECT_EQ(fake.FileBytes("d.txt"), kData);
      EXPECT_EQ(detail.fatalText, row.fatalText);
      // Ending the process is the front end's business, never the engine's.
      EXPECT_EQ(fake.fatalCode, 0);
    }
  }
}

}  // namespace
}  // namespace brindale
