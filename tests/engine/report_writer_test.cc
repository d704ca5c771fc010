/*
 * Checks, byte for byte, what FlushReport and BlockWriter leave in a fake report file. The first
 * tests look only at how markers are removed; the later ones open r.rtf on a FakePlatform, flush a
 * text and compare the file, the write sizes, the emptied buffer and the error code. That code
 * goes in and out: a failed write sets it, and one already nonzero stops the writing. The platform
 * must outlive the ReportFile, whose destructor closes the file through it.
 */
#include "engine/report_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fake_platform.h"
#include "tests/support/bytes.h"
#include "tests/support/flushed.h"

namespace brindale {
namespace {

TEST(ReportWriter, FlushResolvesMarkersFromTheLeft) {
  // The literal is split because a hex escape takes every hex digit that follows it; unsplit, 001
  // would become part of the escape.
  const std::string f1 =
      "\x02"
      "001";
  const std::string f2 =
      "\x02"
      "002";
  struct Row {
    const char* name;
    std::string buffer;
    std::string stripped;
  };
  // What a marker removes is gone before the next one is looked at. In the overlapping row the
  // first 001 takes A, the first 002 and B with it, so the last 002 has no partner, loses just its
  // own four bytes and leaves CD. Likewise a 0x03 pair can swallow a 001 marker, and the next 001
  // is then unpaired. A 0x02 with fewer than three bytes after it takes what is left.
  const Row rows[] = {
      {"empty", "", ""},
      {"parameter marker with its name",
       "a\x03N\x03"
       "b",
       "ab"},
      {"lone 0x03",
       "a\x03"
       "b",
       "ab"},
      {"0x03 pairs with the next 0x03", "a\x03x\x03y\x03z", "ayz"},
      {"empty parameter marker",
       "a\x03\x03"
       "b",
       "ab"},
      {"marked section with its text", "A" + f1 + "body" + f1 + "B", "AB"},
      {"unpaired field marker loses four bytes", "a" + f1 + "bc", "abc"},
      {"different fields do not pair", "a" + f1 + "b" + f2 + "c", "abc"},
      {"overlapping sections", f1 + "A" + f2 + "B" + f1 + "C" + f2 + "D", "CD"},
      {"parameter marker inside a section", f1 + "x\x03P\x03y" + f1 + "z", "z"},
      {"0x03 pairing across a section marker", "a\x03" + f1 + "b\x03" + f1 + "c",
       "a"
       "c"},
      {"0x02 as the last byte", "ab\x02", "ab"},
      {"0x02 two bytes before the end",
       "abc\x02"
       "de",
       "abc"},
      {"0x02 three bytes before the end",
       "abc\x02"
       "def",
       "abc"},
      {"any three bytes after 0x02 are the marker",
       "a\x02\x03"
       "bc"
       "d\x02\x03"
       "bce",
       "ae"},
      // A field number above 4095 has a longer marker; only its first four bytes pair.
      {"marker longer than four bytes",
       "\x02"
       "1000X\x02"
       "1000Y",
       "0Y"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ShowMarkers(Flushed(row.buffer)), ShowMarkers(row.stripped));
  }
}

TEST(ReportWriter, TextWithoutMarkersIsUnchanged) {
  std::string text;
  // Covers the other 254 byte values, zero among them, so a text cut short at a zero byte would
  // fail.
  for (int round = 0; round < 3; ++round) {
    for (int byte = 0; byte < 256; ++byte) {
      if (byte != 0x02 && byte != 0x03) text += static_cast<char>(byte);
    }
  }
  EXPECT_EQ(Flushed(text), text);
}

TEST(ReportWriter, ManyUnpairedMarkersAreEachRemovedAlone) {
  std::string buffer;
  std::string expected;
  // Gives the markers 101 to 400: three digits each, so a marker is exactly four bytes long and no
  // two are alike.
  for (int i = 1; i <= 300; ++i) {
    buffer += "\x02" + std::to_string(100 + i) + "x";
    expected += "x";
  }
  buffer +=
      "\x02"
      "101"
      "tail";
  // Only the first marker has a partner: everything up to the last one goes.
  EXPECT_EQ(Flushed(buffer), "tail");
  // Takes off the second 101 marker and the word tail, four bytes each, so the first marker is
  // without a partner again.
  buffer.resize(buffer.size() - 8);
  EXPECT_EQ(Flushed(buffer), expected);
}

// A fake report file opened for FlushReport.
struct ReportFile {
  explicit ReportFile(FakePlatform& platform) : fake(platform) {
    FileKey key;
    EXPECT_EQ(fake.OpenFile("r.rtf", FileMode::kReport, &id, &key), 0);
  }
  ~ReportFile() { fake.CloseFile(id); }
  ReportSink Sink() { return ReportSink{fake, id}; }
  FakePlatform& fake;
  FileId id = kNoFile;
};

std::string Pattern(std::size_t size) {
  std::string text(size, ' ');
  // 4096 is 14 more than a multiple of 26, so the second block starts at the letter o, and a block
  // repeated or left out shows up. No letter is a marker byte, so stripping leaves the text as it
  // is.
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

TEST(ReportWriter, FlushWritesBlocksOfAtMost4096Bytes) {
  struct Row {
    std::size_t size;
    std::vector<std::size_t> blocks;
  };
  const Row rows[] = {
      {0, {}},        {1, {1}},          {4095, {4095}},
      {4096, {4096}}, {4097, {4096, 1}}, {10000, {4096, 4096, 1808}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.size);
    FakePlatform fake;
    ReportFile file(fake);
    std::string buffer = Pattern(row.size);
    EngineError errorCode = kOk;
    FlushReport(buffer, errorCode, file.Sink());
    EXPECT_EQ(errorCode, kOk);
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(fake.WriteSizes("r.rtf"), row.blocks);
    EXPECT_EQ(fake.FileBytes("r.rtf"), Pattern(row.size));
  }
}

TEST(ReportWriter, FlushAppendsAfterEarlierFlushesAndStripsFirst) {
  FakePlatform fake;
  ReportFile file(fake);
  EngineError errorCode = kOk;
  std::string buffer = "one\x03P\x03";
  FlushReport(buffer, errorCode, file.Sink());
  buffer =
      "\x02"
      "001gone\x02"
      "001two";
  FlushReport(buffer, errorCode, file.Sink());
  EXPECT_EQ(errorCode, kOk);
  EXPECT_EQ(fake.FileBytes("r.rtf"), "onetwo");
}

TEST(ReportWriter, FailedWriteKeepsTheBlocksWrittenBefore) {
  const std::string text = Pattern(10000);
  // 10000 bytes need three writes, so with n = 4 the failure does not come up and the whole text
  // is stored. With n = 3 the first two blocks stay, 8192 bytes.
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    FakePlatform fake;
    ReportFile file(fake);
    fake.FailNth(PlatformOp::kWrite, n);
    std::string buffer = text;
    EngineError errorCode = kOk;
    FlushReport(buffer, errorCode, file.Sink());
    EXPECT_TRUE(buffer.empty());
    const std::size_t kept = n <= 3 ? static_cast<std::size_t>(n - 1) * 4096 : text.size();
    EXPECT_EQ(errorCode, n <= 3 ? kErrReportWrite : kOk);
    EXPECT_EQ(fake.FileBytes("r.rtf"), text.substr(0, kept));
    // No write is tried after the failed one.
    EXPECT_EQ(fake.WriteSizes("r.rtf").size(), static_cast<std::size_t>(n <= 3 ? n - 1 : 3));
  }
}

TEST(ReportWriter, ShortWritesFinishTheBlock) {
  for (const std::size_t limit : {1u, 1000u, 4095u}) {
    SCOPED_TRACE(limit);
    FakePlatform fake;
    ReportFile file(fake);
    fake.writeLimit = limit;
    std::string buffer = Pattern(5000);
    EngineError errorCode = kOk;
    FlushReport(buffer, errorCode, file.Sink());
    EXPECT_EQ(errorCode, kOk);
    EXPECT_EQ(fake.FileBytes("r.rtf"), Pattern(5000));
    for (const std::size_t size : fake.WriteSizes("r.rtf")) EXPECT_LE(size, 4096u);
  }
}

TEST(ReportWriter, FailureAfterAShortWriteKeepsWhatWasStored) {
  FakePlatform fake;
  ReportFile file(fake);
  fake.writeLimit = 1000;
  // The two writes before the failure store 1000 bytes each, so 2000 bytes of an unfinished
  // 4096-byte block stay in the file.
  fake.FailNth(PlatformOp::kWrite, 3);
  std::string buffer = Pattern(5000);
  EngineError errorCode = kOk;
  FlushReport(buffer, errorCode, file.Sink());
  EXPECT_EQ(errorCode, kErrReportWrite);
  EXPECT_EQ(fake.FileBytes("r.rtf"), Pattern(2000));
  EXPECT_TRUE(buffer.empty());
}

// Writes that report success but store nothing.
class NothingStoredPlatform : public FakePlatform {
 public:
  int WriteFile(FileId, const char*, std::size_t, std::size_t* written) override {
    ++writes;
    *written = 0;
    return 0;
  }
  int writes = 0;
};

TEST(ReportWriter, WriteThatStoresNothingGivesCodeSix) {
  NothingStoredPlatform fake;
  ReportFile file(fake);
  std::string buffer = Pattern(5000);
  EngineError errorCode = kOk;
  FlushReport(buffer, errorCode, file.Sink());
  EXPECT_EQ(errorCode, kErrReportWrite);
  // A loop that went on until the block was stored would not end here; the single call shows that
  // zero bytes written counts as a failure at once.
  EXPECT_EQ(fake.writes, 1);
  EXPECT_TRUE(buffer.empty());
}

TEST(ReportWriter, NonzeroIncomingCodeWritesNothing) {
  // The negative code shows that the check is for nonzero, not for positive. The text is dropped
  // from the buffer even though it is not written.
  for (const EngineError incoming : {kErrReportWrite, kErrCancelled, EngineError{-3}}) {
    SCOPED_TRACE(incoming);
    FakePlatform fake;
    ReportFile file(fake);
    std::string buffer = "text";
    EngineError errorCode = incoming;
    FlushReport(buffer, errorCode, file.Sink());
    EXPECT_EQ(errorCode, incoming);
    EXPECT_TRUE(buffer.empty());
    EXPECT_TRUE(fake.WriteSizes("r.rtf").empty());
    EXPECT_EQ(fake.FileBytes("r.rtf"), "");
  }
}

TEST(BlockWriter, TextAfterAFinishStartsAFreshBlock) {
  FakePlatform fake;
  ReportFile file(fake);
  EngineError errorCode = kOk;
  BlockWriter writer(file.Sink(), errorCode);
  writer.Append("ab");
  // Had Finish left ab in the block, the second Finish would write it again and the file would
  // hold ababcd.
  writer.Finish();
  writer.Append("cd");
  writer.Finish();
  EXPECT_EQ(errorCode, kOk);
  EXPECT_EQ(fake.FileBytes("r.rtf"), "abcd");
}

}  // namespace
}  // namespace brindale
