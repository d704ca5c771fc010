#include "engine/report_engine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/fake_platform.h"
#include "tests/support/bytes.h"
#include "tests/support/reference_merge.h"

namespace brindale {
namespace {

// The part between the two #D1# is repeated for each data line that starts with |1, and #N# takes
// that line's value. The three lines of kData therefore give H, then [a][b][c], then Z, which is
// kReport.
constexpr char kTemplate[] = "H#D1#[#N#]#D1#Z";
constexpr char kData[] = "|1:N:a\n|1:N:b\n|1:N:c\n";
constexpr char kReport[] = "H[a][b][c]Z";
// Neither empty nor equal to kReport, so an untouched report, an emptied one and a new one can be
// told apart.
constexpr char kOldReport[] = "old report";

// The usual three files; the report exists from an earlier run.
void AddFiles(FakePlatform& fake) {
  fake.AddFile("t.txt", kTemplate);
  fake.AddFile("d.txt", kData);
  fake.AddFile("r.txt", kOldReport);
}

// Runs the engine on the fake and checks what every run must leave: no open file, the inputs
// unchanged, and neither of the two codes that keep only their texts.
EngineError RunEngine(FakePlatform& fake, std::int32_t& lineNumber,
                      const std::string& reportName = "r.txt") {
  // The inputs are copied before the run because reportName may lead to one of them, directly or
  // through a link. Some tests leave an input out, hence the HasFile checks.
  const std::string templateBefore = fake.HasFile("t.txt") ? fake.FileBytes("t.txt") : "";
  const std::string dataBefore = fake.HasFile("d.txt") ? fake.FileBytes("d.txt") : "";
  // No test expects 55 back, so a run that never sets lineNumber cannot pass for one that sets it
  // to 0.
  lineNumber = 55;
  const EngineError code =
      GenerateReport("d.txt", "t.txt", reportName, LineCallback(), lineNumber, fake);
  EXPECT_EQ(fake.OpenFileCount(), 0);
  EXPECT_NE(code, 4);
  EXPECT_NE(code, 8);
  if (fake.HasFile("t.txt")) {
    EXPECT_EQ(fake.FileBytes("t.txt"), templateBefore);
  }
  if (fake.HasFile("d.txt")) {
    EXPECT_EQ(fake.FileBytes("d.txt"), dataBefore);
  }
  return code;
}

TEST(ReportEngine, OpensInOrderAndClosesEverything) {
  FakePlatform fake;
  AddFiles(fake);
  std::int32_t lineNumber = 0;
  EXPECT_EQ(RunEngine(fake, lineNumber), kOk);
  EXPECT_EQ(fake.FileBytes("r.txt"), kReport);
  EXPECT_EQ(lineNumber, 3);
  std::vector<std::pair<PlatformOp, std::string>> fileCalls;
  for (const FakePlatform::Call& call : fake.calls) {
    if (call.op == PlatformOp::kOpen || call.op == PlatformOp::kClose ||
        call.op == PlatformOp::kTruncate) {
      fileCalls.emplace_back(call.op, call.name);
    }
  }
  // The template is closed before the data file is opened, so the two are never open together.
  // Truncation is a separate step after the report's open, which lets the engine refuse a report
  // file before its old text is lost.
  const std::vector<std::pair<PlatformOp, std::string>> expected = {
      {PlatformOp::kOpen, "t.txt"},     {PlatformOp::kClose, "t.txt"},
      {PlatformOp::kOpen, "d.txt"},     {PlatformOp::kOpen, "r.txt"},
      {PlatformOp::kTruncate, "r.txt"}, {PlatformOp::kClose, "d.txt"},
      {PlatformOp::kClose, "r.txt"},
  };
  EXPECT_EQ(fileCalls, expected);
}

TEST(ReportEngine, OpenFailuresGiveTheirCodesAndLeaveTheReport) {
  using Prepare = void (*)(FakePlatform&);
  const Prepare none = [](FakePlatform&) {};
  struct Row {
    const char* name;
    bool hasTemplate;
    bool hasData;
    Prepare setup;
    std::string reportName;
    EngineError code;
    bool dataOpened;
  };
  const Row rows[] = {
      {"missing template", false, true, none, "r.txt", kErrTemplateFile, false},
      {"template locked elsewhere", true, true,
       [](FakePlatform& f) { f.AddFile("t.txt", kTemplate).lockedElsewhere = true; }, "r.txt",
       kErrTemplateFile, false},
      {"template is a directory", false, true, [](FakePlatform& f) { f.AddDirectory("t.txt"); },
       "r.txt", kErrTemplateFile, false},
      {"missing data file", true, false, none, "r.txt", kErrDataFile, true},
      {"data file locked elsewhere", true, true,
       [](FakePlatform& f) { f.AddFile("d.txt", kData).lockedElsewhere = true; }, "r.txt",
       kErrDataFile, true},
      {"report locked elsewhere", true, true,
       [](FakePlatform& f) { f.AddFile("r.txt", kOldReport).lockedElsewhere = true; }, "r.txt",
       kErrReportFile, true},
      {"report read-only", true, true,
       [](FakePlatform& f) { f.AddFile("r.txt", kOldReport).readOnly = true; }, "r.txt",
       kErrReportFile, true},
      {"report in a missing folder", true, true, none, "no/r.txt", kErrReportFile, true},
      {"report is a directory", true, true, [](FakePlatform& f) { f.AddDirectory("x"); }, "x",
       kErrReportFile, true},
      {"report named as the data file", true, true, none, "d.txt", kErrReportFile, true},
      {"report named as the template", true, true, none, "t.txt", kErrReportFile, true},
      {"report linked to the data file", true, true,
       [](FakePlatform& f) { f.LinkFile("l.txt", "d.txt"); }, "l.txt", kErrReportFile, true},
      {"report linked to the template", true, true,
       [](FakePlatform& f) { f.LinkFile("l.txt", "t.txt"); }, "l.txt", kErrReportFile, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform fake;
    if (row.hasTemplate) fake.AddFile("t.txt", kTemplate);
    if (row.hasData) fake.AddFile("d.txt", kData);
    fake.AddFile("r.txt", kOldReport);
    row.setup(fake);
    std::int32_t lineNumber = 0;
    EXPECT_EQ(RunEngine(fake, lineNumber, row.reportName), row.code);
    EXPECT_EQ(lineNumber, 0);
    EXPECT_EQ(fake.CallCount(PlatformOp::kOpen, "d.txt") != 0, row.dataOpened);
    EXPECT_EQ(fake.CallCount(PlatformOp::kRead, "d.txt"), 0);
    EXPECT_EQ(fake.CallCount(PlatformOp::kWrite, "r.txt"), 0);
    EXPECT_EQ(fake.FileBytes("r.txt"), kOldReport);
  }
}

// A template of size bytes with no directive and every kind of byte that must survive.
std::string PlainTemplate(std::size_t size) {
  // The braces add no closing zero, so the pattern is 9 bytes long. As 4096 % 9 is 1, the second
  // block of a long template starts with the zero byte, and text cut at a zero would show.
  static constexpr char kBytes[] = {'a', '\0', '\r', '\n', 'z', '\x7F', '\xFF', '\x1A', ' '};
  std::string text(size, ' ');
  for (std::size_t i = 0; i < size; ++i) text[i] = kBytes[i % sizeof kBytes];
  return text;
}

// The stated size only reserves memory: one that states more than the file holds (as files of
// /sys do), nothing (as files of /proc do) or a size far too large reads the same text.
TEST(ReportEngine, TemplateIsReadWholeInBlocks) {
  for (const std::size_t size : {0u, 1u, 4095u, 4096u, 4097u, 8192u, 10000u}) {
    for (const std::size_t readLimit : {0u, 1000u}) {
      for (const std::int64_t statedSize :
           {std::int64_t{-1}, std::int64_t{0}, std::int64_t{4096}, std::int64_t{1} << 20}) {
        SCOPED_TRACE(std::to_string(size) + " bytes, readLimit " + std::to_string(readLimit) +
                     ", stated size " + std::to_string(statedSize));
        FakePlatform fake;
        fake.readLimit = readLimit;
        fake.AddFile("t.txt", PlainTemplate(size)).statedSize = statedSize;
        fake.AddFile("d.txt", "");
        std::int32_t lineNumber = 0;
        EXPECT_EQ(RunEngine(fake, lineNumber), kOk);
        EXPECT_EQ(ShowMarkers(fake.FileBytes("r.txt")), ShowMarkers(PlainTemplate(size)));
        if (readLimit == 0 && statedSize < 0) {
          // A multiple of the block size ends at the end test, with no further read.
          EXPECT_EQ(fake.CallCount(PlatformOp::kRead, "t.txt"),
                    static_cast<int>((size + 4095) / 4096));
        }
        for (const FakePlatform::Call& call : fake.calls) {
          if (call.op == PlatformOp::kRead && call.name == "t.txt") {
            EXPECT_EQ(call.size, 4096u);
          }
        }
      }
    }
  }
}

TEST(ReportEngine, EmptyTemplateStillOpensDataAndCreatesReport) {
  FakePlatform fake;
  fake.AddFile("t.txt", "");
  fake.AddFile("d.txt", kData);
  std::int32_t lineNumber = 0;
  EXPECT_EQ(RunEngine(fake, lineNumber), kOk);
  EXPECT_TRUE(fake.HasFile("r.txt"));
  EXPECT_EQ(fake.FileBytes("r.txt"), "");
  EXPECT_EQ(lineNumber, 3);
}

TEST(ReportEngine, UnclosedDirectiveGivesCodeSevenAndAnEmptyReport) {
  FakePlatform fake;
  AddFiles(fake);
  fake.AddFile("t.txt", "head #N");
  std::int32_t lineNumber = 0;
  EXPECT_EQ(RunEngine(fake, lineNumber), kErrStructure);
  EXPECT_EQ(lineNumber, 0);
  EXPECT_EQ(fake.FileBytes("r.txt"), "");
  EXPECT_EQ(fake.CallCount(PlatformOp::kRead, "d.txt"), 0);
}

TEST(ReportEngine, EveryRunSetsItsStateAfresh) {
  FakePlatform fake;
  // The first run changes the delimiter and stores a parameter; the second must not see either.
  fake.AddFile("t1.txt", "#@%#%T%");
  fake.AddFile("d1.txt", "|0:T:first\n");
  // In this template #T# has no value and yields nothing, while %T% is plain text. A delimiter
  // kept from the first run would leave #T# in the report, and a kept parameter would put "first"
  // in its place.
  fake.AddFile("t2.txt", "#T#%T%");
  fake.AddFile("d2.txt", "");
  std::int32_t lineNumber = 0;
  EXPECT_EQ(GenerateReport("d1.txt", "t1.txt", "r1.txt", LineCallback(), lineNumber, fake), kOk);
  EXPECT_EQ(fake.FileBytes("r1.txt"), "first");
  EXPECT_EQ(GenerateReport("d2.txt", "t2.txt", "r2.txt", LineCallback(), lineNumber, fake), kOk);
  EXPECT_EQ(fake.FileBytes("r2.txt"), "%T%");
  EXPECT_EQ(lineNumber, 0);
}

// The texts that runs show are pinned by the end-to-end cases; these two are never shown.
TEST(ReportEngine, UnproducedCodesKeepTheirPlacesInTheTable) {
  EXPECT_EQ(EngineErrorText(4), "Picture file is not RTF");
  EXPECT_EQ(EngineErrorText(8), "Parameter not found");
  // Codes without a text give an empty string, on both sides of the table and for kErrFatal.
  for (const EngineError code : {0, -1, 10, kErrFatal}) EXPECT_EQ(EngineErrorText(code), "");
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
  EXPECT_EQ(fake.CallCount(PlatformOp::kWrite, "r.txt"), 0);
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
    EXPECT_EQ(fake.CallCount(PlatformOp::kTruncate, "r.txt"), 0);
    EXPECT_EQ(fake.FileBytes("r.txt"), "old report");
    EXPECT_EQ(fake.OpenFileCount(), 0);
  }
}

// The report of a run on the fake platform must be the plain reference's, byte for byte; under
// the sanitizers a value read after it was freed, or past its room, fails here too.
void ExpectReferenceReports(const std::vector<std::string>& templates,
                            const std::vector<std::string>& data) {
  for (std::size_t t = 0; t < templates.size(); ++t) {
    for (std::size_t d = 0; d < data.size(); ++d) {
      SCOPED_TRACE("template " + std::to_string(t) + ", data " + std::to_string(d));
      FakePlatform referencePlatform;
      const ReferenceReport expected =
          ReferenceGenerateReport(templates[t], data[d], LineCallback(), 0, referencePlatform);
      FakePlatform fake;
      fake.AddFile("t.txt", templates[t]);
      fake.AddFile("d.txt", data[d]);
      std::int32_t lineNumber = 0;
      ASSERT_EQ(GenerateReport("d.txt", "t.txt", "r.txt", LineCallback(), lineNumber, fake),
                expected.code);
      EXPECT_EQ(lineNumber, expected.lineNumber);
      const std::string report = fake.FileBytes("r.txt");
      ASSERT_EQ(report.size(), expected.report.size());
      EXPECT_TRUE(report == expected.report) << ShowMarkers(report.substr(0, 200));
    }
  }
}

// Values over 1 MiB are shared instead of copied: set, replaced by a small value or another large
// one, read back between records, written afresh with the store. Every template meets every data
// file. A name's later markers beyond a section are pulled by the records and the finish only,
// and filled from the store in stored order; a 0x03 byte in a value makes a step take the
// literal text, which reads the stored values back.
TEST(ReportEngine, SharedValuesGiveTheReferenceReport) {
  // Just over the 1 MiB from which a value is shared.
  const std::string big((std::size_t{1} << 20) + 1024, 'x');
  const std::string big2((std::size_t{1} << 20) + 1024, 'y');
  const std::vector<std::string> templates = {
      "#A#-#B#",
      "#B#.#A#.#A#",
      "#A#x#D1#q#D1#y#A#z",
      "#D1#r#D1##B#.#A#.#X#.#C#",
      "#B##A##P#.#D1#r#D1#.#A#.#D2#s#D2#.#B#.#A#y#P#w#Q#.#X#",
      "#B#.#D1#r#D1#.#B#.",
      "#X##A#.#D1#r#D1#.#X#.#D2#s#D2#.#A#.#D3#t#D3#.#A#",
  };
  std::string growing = "|0:A:" + big + "\n";
  for (int i = 1; i <= 10; ++i) growing += "|0:X:" + std::string(1000 * i, 'a') + "\n";
  growing += "|0:A:hi\n|0:C:\x03\n";
  // Values that outgrow their room until the store is written afresh, with a shared value last
  // in it, then a new value for the shared one.
  std::string compacted = "|0:X:a\n|0:A:" + big + "\n";
  for (int i = 1; i <= 4; ++i) compacted += "|0:X:" + std::string(1000 * i, 'a') + "\n";
  // The same with the shared value kept through it, and read back at the finish.
  const std::string compactedKept = compacted + "|0:X:" + std::string(5000, 'b') + "\n";
  compacted += "|0:A:hi\n|0:X:" + std::string(5000, 'b') + "\n";
  ExpectReferenceReports(
      templates, {
                     "|0:A:" + big + "\n|0:A:hi\n|0:B:" + big2 + "\n",
                     "|0:A:" + big + "\n|1:q:1\n|1:q:2\n|0:A:" + big2 + "\n|2:A:b\n",
                     "|0:A:" + big + "\n|2:A:" + big2 + "\n|0:B:" + big + "\n|2:A:s\n|0:A:t\n",
                     "|0:B:\x03"
                     "A\x03\n|0:A:" +
                         big + "\n",
                     "|0:A:" + big + "\n|0:A:hi\n|0:C:\x03\n",
                     "|1:r:1\n|0:A:" + big + "\n|1:r:2\n|0:C:\x03\n|0:A:" + big2 + "\n",
                     "|0:A:" + big + "\n|0:A:hi\n|1:r:1\n",
                     growing + "|1:r:1\n",
                     compacted,
                     compactedKept,
                 });
}

// Text between markers that comes to spell a name: after fills, in a section's copy, of 4096
// bytes, holding a marker byte; stored names spelled by stored fills; names alike in their first
// 16 bytes. Every template meets every data file.
TEST(ReportEngine, SpelledNamesGiveTheReferenceReport) {
  const std::string long4096(4096, 'L');
  const std::string alike = "abcdefghijklmnop";
  ExpectReferenceReports(
      {
          "#A#-#B#",
          "#D1##S0#a#S1#bb#S2#cdefghijklmn#S3##D1#",
          "#N#" + long4096 + "#M#",
          "#D1#r#D1##A##B#c#C#.#Bc#",
          "#D1##" + alike + "X#-#" + alike + "Y##D1#",
          "h#D2#<#A#>#D2#t#B#",
          "#B##A##P##X#x#D1#r#D1##B#.#A#y#P#w#Q#.#X#",
          "#B##A##P#.#D1#r#D1#.#A#.#D2#s#D2#.#B#.#A#y#P#w#Q#.#X#",
      },
      {
          "|1:S2:2|1:S1:1|1:a1bb2cdefghijklmn:Z\n",
          "|0:" + long4096 + ":Z\n|0:N:n\n",
          "|0:N:\x03|0:M:m\n|0:" + long4096 + ":W\n",
          "|1:x:1\n|0:B:b\n|0:Bc:W\n|0:A:Bc\n|0:C:-\n",
          "|1:" + alike + "X:1|1:" + alike + "Y:2\n|1:" + alike + "Y:3|1:" + alike + "X:4\n",
          "|0:\x03:v\n|0:a\x03"
          "b:w\n|0:A:\x03"
          "a\x03"
          "b\n|0:b:B\n",
          "|0:y-w:Z\n|0:B:\x03"
          "A\x03\n|0:P:-\n|1:r:1\n",
          "|0:P:-\n|0:y-w:Z\n|1:r:1\n",
      });
}

}  // namespace
}  // namespace brindale
