#include "engine/data_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/report_engine.h"
#include "platform/fake_platform.h"
#include "tests/support/bytes.h"
#include "tests/support/scan_tiers.h"

namespace brindale {
namespace {

struct Line {
  std::string text;
  std::int32_t number;
  bool operator==(const Line&) const = default;
};

std::string Show(const std::vector<Line>& lines) {
  std::string out;
  for (const Line& line : lines) {
    out += "(" + ShowMarkers(line.text) + "," + std::to_string(line.number) + ")";
  }
  return out;
}

// One run on the fake: records every line offered to the callback; the callback answers
// stopWith at the stopAt-th call (1-based; 0: never).
struct Outcome {
  EngineError code = kOk;
  std::int32_t lineNumber = -1;
  std::vector<Line> lines;
  std::string report;
};

Outcome RunOn(FakePlatform& fake, const std::string& templateText, const std::string& data,
              int stopAt = 0, std::int32_t stopWith = kErrCancelled,
              std::int64_t statedDataSize = -1) {
  fake.AddFile("t.rtf", templateText);
  fake.AddFile("d.txt", data).statedSize = statedDataSize;
  Outcome run;
  const LineCallback record = [&](std::int32_t number, const std::string& text) {
    run.lines.push_back({text, number});
    return static_cast<int>(run.lines.size()) == stopAt ? stopWith : kOk;
  };
  run.code = GenerateReport("d.txt", "t.rtf", "r.rtf", record, run.lineNumber, fake);
  run.report = fake.FileBytes("r.rtf");
  EXPECT_EQ(fake.OpenFileCount(), 0);
  return run;
}

// One section of field 1 that shows each record's N.
constexpr char kRowTemplate[] = "#D1#[#N#]#D1#";

TEST(DataReader, LinesAndNumbersFollowTheOneByteRuleWhateverTheReadSize) {
  const std::string big(65535, 'x');
  struct Row {
    const char* name;
    std::string data;
    std::vector<Line> lines;
  };
  const Row rows[] = {
      {"crlf", "a\r\nb\r\n", {{"a", 1}, {"", 1}, {"b", 2}, {"", 2}}},
      {"lf", "a\nb\n", {{"a", 1}, {"b", 2}}},
      {"cr", "a\rb\r", {{"a", 1}, {"b", 2}}},
      {"crlf blank line",
       "a\r\n\r\nb\r\n",
       {{"a", 1}, {"", 1}, {"", 2}, {"", 2}, {"b", 3}, {"", 3}}},
      {"lf blank line is not counted", "a\n\nb\n", {{"a", 1}, {"", 1}, {"b", 2}}},
      {"cr cr", "a\r\rb", {{"a", 1}, {"", 1}, {"b", 2}}},
      {"no terminator at the end", "a", {{"a", 1}}},
      {"leading lf", "\na", {{"", 1}, {"a", 2}}},
      {"leading crlf", "\r\na", {{"", 1}, {"", 1}, {"a", 2}}},
      {"three lf alone", "\n\n\n", {{"", 1}, {"", 1}, {"", 2}}},
      {"empty file", "", {}},
      {"zero and 0x1A are ordinary bytes", Bytes("a\0b\x1A\n", 5), {{Bytes("a\0b\x1A", 4), 1}}},
      {"crlf split over the 64 KiB block", big + "\r\nb", {{big, 1}, {"", 1}, {"b", 2}}},
      {"terminator is the last byte of a block", big + "\n", {{big, 1}}},
      {"line longer than a block", big + big + "\nb", {{big + big, 1}, {"b", 2}}},
  };
  for (const Row& row : rows) {
    for (const std::size_t readLimit : {1u, 3u, 0u}) {
      // A file may state more than it holds (as /sys files do), or nothing (/proc): the end of
      // the data is where a read delivers nothing.
      for (const std::int64_t statedSize :
           {std::int64_t{-1}, std::int64_t{0}, std::int64_t{4096}, std::int64_t{1} << 20}) {
        SCOPED_TRACE(std::string(row.name) + ", readLimit " + std::to_string(readLimit) +
                     ", stated size " + std::to_string(statedSize));
        FakePlatform fake;
        fake.readLimit = readLimit;
        const Outcome run = RunOn(fake, "", row.data, 0, kErrCancelled, statedSize);
        EXPECT_EQ(run.code, kOk);
        EXPECT_EQ(Show(run.lines), Show(row.lines));
        EXPECT_EQ(run.lineNumber, row.lines.empty() ? 0 : row.lines.back().number);
      }
    }
  }
}

TEST(DataReader, MergeResultDoesNotDependOnReadSize) {
  const std::string data = "|1:N:a\r\n# |1:N:no\r\n\r\n|1:N:b\n\n|1:N:c\r|1:N:d";
  for (const std::size_t readLimit : {1u, 2u, 3u, 7u, 0u}) {
    SCOPED_TRACE(readLimit);
    FakePlatform fake;
    fake.readLimit = readLimit;
    const Outcome run = RunOn(fake, kRowTemplate, data);
    EXPECT_EQ(run.code, kOk);
    EXPECT_EQ(run.report, "[a][b][c][d]");
    EXPECT_EQ(run.lineNumber, 6);
  }
}

// A long value is held in the memory of its line when the line is mostly that value, else
// copied; either way the lines after it, read into the same memory, and the stored values that
// fill the template at the end are the same. (B pulls the rest of the template in: records after
// it find no section.)
TEST(DataReader, LongValuesKeptInTheirLineOrCopiedGiveTheSameReport) {
  const std::string kept(3 << 20, 'k');
  const std::string copied(3 << 19, 'c');
  const std::string data = "|0:A:" + kept + "\n|1:N:a\n|0:B:" + copied + "|0:X:" + kept +
                           "\n|1:N:b\r\n|0:A:" + kept + "!\n|1:N:c";
  for (const std::size_t readLimit : {0u, 4096u}) {
    SCOPED_TRACE(readLimit);
    FakePlatform fake;
    fake.readLimit = readLimit;
    const Outcome run = RunOn(fake, "<#A#>#D1#[#N#]#D1#<#A#|#B#>", data);
    EXPECT_EQ(run.code, kOk);
    EXPECT_TRUE(run.report == "<" + kept + ">[a]<" + kept + "!|" + copied + ">")
        << run.report.size();
    EXPECT_EQ(run.lineNumber, 6);
  }
}

// A line's memory handed over to be rewritten in place: grown to the size asked for, writable
// there, holding the part's bytes where at says, and kept while the result lives; the reader
// goes on with the lines after it as they are. A part that is a small share of the memory is
// refused and changes nothing.
TEST(DataReader, ALineHandedOverToBeRewrittenIsGrownAndTheRestReadOn) {
  const std::string big(300000, 'b');
  const std::string data = "|0:A:" + big + "\nshort\n|0:A:" + big + "x\nlast";
  for (const std::size_t readLimit : {0u, 4096u}) {
    SCOPED_TRACE(readLimit);
    FakePlatform fake;
    fake.readLimit = readLimit;
    fake.AddFile("d.txt", data);
    FileId file = kNoFile;
    FileKey key;
    ASSERT_EQ(fake.OpenFile("d.txt", FileMode::kReadExisting, &file, &key), 0);
    std::vector<std::shared_ptr<const void>> kept;
    std::vector<std::string> lines;
    {
      DataReader reader(fake, file);
      std::string_view line;
      std::int32_t lineNumber = 0;
      bool atEnd = false;
      while (reader.AtEnd(&atEnd) == 0 && !atEnd) {
        ASSERT_TRUE(reader.ReadDataLine(line, lineNumber));
        lines.emplace_back(line);
        char* at = nullptr;
        const std::string_view part = line.substr(std::min<std::size_t>(5, line.size()));
        const std::size_t size = 3 * part.size() + 7;
        std::shared_ptr<const void> memory = reader.KeepLineToRewrite(part, size, at);
        if (part.size() < 1000) {
          EXPECT_EQ(memory, nullptr) << lines.back();
          continue;
        }
        ASSERT_NE(memory, nullptr);
        ASSERT_EQ(std::string_view(at, part.size()), std::string_view(lines.back()).substr(5));
        std::memset(at, 'w', size);
        kept.push_back(std::move(memory));
      }
    }
    EXPECT_EQ(lines,
              (std::vector<std::string>{"|0:A:" + big, "short", "|0:A:" + big + "x", "last"}));
    EXPECT_EQ(kept.size(), 2u);
    EXPECT_EQ(fake.CloseFile(file), 0);
  }
}

TEST(DataReader, CommentLineIsOfferedButNeverMerged) {
  struct Row {
    const char* name;
    std::string templateText;
  };
  // "#" starts a comment whatever the template's own delimiter is.
  const Row rows[] = {
      {"default delimiter", kRowTemplate},
      {"delimiter changed to %", "#@%#%D1%[%N%]%D1%"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform fake;
    const Outcome run = RunOn(fake, row.templateText, "#|1:N:a\n|1:N:b\n");
    EXPECT_EQ(run.code, kOk);
    EXPECT_EQ(run.report, "[b]");
    EXPECT_EQ(Show(run.lines), Show({{"#|1:N:a", 1}, {"|1:N:b", 2}}));
  }
}

TEST(DataReader, DosAndWinLinesSwitchConversionFromTheNextLine) {
  // 866 -> 1251: 0x80 (capital A) becomes 0xC0, 0xE0 becomes 0xF0; ASCII stays.
  const std::string data =
      "|1:N:\x80\n"
      "|DOS:\x80\n"
      "|1:N:\x80\xE0\n"
      "|WIN:\x80\n"
      "|1:N:\x80\n";
  for (const std::size_t readLimit : {1u, 0u}) {
    SCOPED_TRACE(readLimit);
    FakePlatform fake;
    fake.readLimit = readLimit;
    const Outcome run = RunOn(fake, kRowTemplate, data);
    EXPECT_EQ(run.code, kOk);
    EXPECT_EQ(ShowMarkers(run.report), ShowMarkers("[\x80][\xC0\xF0][\x80]"));
    // The switch line itself is read in the mode before it.
    EXPECT_EQ(Show(run.lines), Show({{"|1:N:\x80", 1},
                                     {"|DOS:\x80", 2},
                                     {"|1:N:\xC0\xF0", 3},
                                     {"|WIN:\xC0", 4},
                                     {"|1:N:\x80", 5}}));
  }
}

TEST(DataReader, SwitchKeywordsAreUpperCaseAtTheFirstByte) {
  // None of these switches: the following record stays unconverted.
  for (const char* line : {"|dos:", "|Dos:", " |DOS:", "#|DOS:", "|DOS"}) {
    SCOPED_TRACE(line);
    FakePlatform fake;
    const Outcome run = RunOn(fake, kRowTemplate, std::string(line) + "\n|1:N:\x80\n");
    EXPECT_EQ(run.code, kOk);
    EXPECT_EQ(ShowMarkers(run.report), ShowMarkers("[\x80]"));
  }
}

TEST(DataReader, CallbackResultStopsTheRunAndKeepsTheLineNumber) {
  struct Row {
    const char* name;
    int stopAt;
    std::int32_t stopWith;
    std::string report;
    std::int32_t lineNumber;
  };
  // Lines offered: (|1:N:a,1) (empty,1) (|1:N:b,2) (empty,2) (|1:N:c,3) (empty,3).
  const Row rows[] = {
      {"cancel at the first line leaves the report empty", 1, kErrCancelled, "", 1},
      {"cancel at the second record", 3, kErrCancelled, "[a]", 2},
      {"cancel at an empty line", 4, kErrCancelled, "[a][b]", 2},
      {"any other value passes through", 5, 42, "[a][b]", 3},
      {"negative value passes through", 6, -7, "[a][b][c]", 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform fake;
    const Outcome run = RunOn(fake, kRowTemplate + std::string("Z"),
                              "|1:N:a\r\n|1:N:b\r\n|1:N:c\r\n", row.stopAt, row.stopWith);
    EXPECT_EQ(run.code, row.stopWith);
    EXPECT_EQ(run.report, row.report);  // no tail: FinishMerge never ran
    EXPECT_EQ(run.lineNumber, row.lineNumber);
    EXPECT_EQ(static_cast<int>(run.lines.size()), row.stopAt);
  }
}

TEST(DataReader, FieldNumberOutOfRangeGivesCodeFiveAtThatLine) {
  struct Row {
    const char* name;
    std::string data;
    std::string report;
    std::int32_t lineNumber;
  };
  const Row rows[] = {
      {"1000", "|1:N:a\r\n|1000:N:b\r\n|1:N:c\r\n", "[a]", 2},
      {"-1", "|1:N:a\n\n|-1:N:b\n|1:N:c\n", "[a]", 2},
      {"1000 with nothing after the prefix", "#x\n|1000:", "", 2},
      {"hexadecimal $3E8 is 1000", "|$3E8:N:a", "", 1},
      {"leading blank is skipped", "|1:N:a\r\n| -1:N:b", "[a]", 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform fake;
    const Outcome run = RunOn(fake, kRowTemplate + std::string("Z"), row.data);
    EXPECT_EQ(run.code, kErrFieldNumber);
    EXPECT_EQ(run.report, row.report);
    EXPECT_EQ(run.lineNumber, row.lineNumber);
  }
}

TEST(DataReader, FieldNumbersAtTheEdgesOfTheRangeAreAccepted) {
  FakePlatform fake;
  const Outcome run =
      RunOn(fake, "#D1#[#N#]#D1##D999#(#N#)#D999#Z", "|999:N:a\n|0:X:b\n|1:N:c\n|7 :Q:d\n|x:Q:e\n");
  EXPECT_EQ(run.code, kOk);
  EXPECT_EQ(run.report, "(a)[c]Z");
}

TEST(DataReader, FailedReadGivesCodeOneWithoutOfferingThePartialLine) {
  const std::string templateText = kRowTemplate + std::string("Z");
  struct Row {
    const char* name;
    std::string data;
    std::size_t readLimit;
    int failedDataRead;  // 1-based among the data file's reads
    std::vector<Line> lines;
    std::string report;
    std::int32_t lineNumber;
  };
  const Row rows[] = {
      // Reads of 3: "|1:" "N:a" "\n|1" ":N:" then the failure inside "|1:N:" (counted).
      {"inside a line", "|1:N:a\n|1:N:bcdef", 3, 5, {{"|1:N:a", 1}}, "[a]", 2},
      // After a terminator the failing read finishes an empty line that does not count.
      {"right after a terminator", "|1:N:a\n|1:N:b", 7, 2, {{"|1:N:a", 1}}, "[a]", 1},
      {"first read", "|1:N:a\n", 0, 1, {}, "", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform fake;
    fake.readLimit = row.readLimit;
    const std::size_t block = row.readLimit == 0 ? 4096 : row.readLimit;
    const int templateReads = static_cast<int>((templateText.size() + block - 1) / block);
    fake.FailNth(PlatformOp::kRead, templateReads + row.failedDataRead);
    const Outcome run = RunOn(fake, templateText, row.data);
    EXPECT_EQ(run.code, kErrDataFile);
    EXPECT_EQ(Show(run.lines), Show(row.lines));
    EXPECT_EQ(run.report, row.report);
    EXPECT_EQ(run.lineNumber, row.lineNumber);
    EXPECT_EQ(fake.FileBytes("d.txt"), row.data);
  }
}

// A line is looked at many bytes at a time: its end and its marker bytes must be found at any
// place, among the other low bytes that text may hold, on every search tier. Lines longer than
// 128 bytes reach the wide steps.
class DataReaderScan : public ScanTierTest {};

TEST_P(DataReaderScan, TerminatorsAndMarkerBytesAreFoundAnywhereInALine) {
  const std::string bytes = Bytes("\x02\x03\r\n\t\x01\x04\x0B\x0C\x0E\x7F\xFF", 12);
  for (std::size_t size = 1; size <= 200; ++size) {
    for (std::size_t at = 0; at < size; ++at) {
      for (const char c : bytes) {
        std::string first(size, 'a');
        first[at] = c;
        FakePlatform fake;
        fake.AddFile("d.txt", first + "\nb");
        FileId file = kNoFile;
        FileKey key;
        ASSERT_EQ(fake.OpenFile("d.txt", FileMode::kReadExisting, &file, &key), 0);
        DataReader reader(fake, file);
        std::string_view line;
        std::int32_t number = 0;
        ASSERT_TRUE(reader.ReadDataLine(line, number));
        const bool ends = c == '\r' || c == '\n';
        SCOPED_TRACE("size " + std::to_string(size) + " at " + std::to_string(at) + " byte " +
                     std::to_string(static_cast<unsigned char>(c)));
        EXPECT_EQ(line, ends ? first.substr(0, at) : first);
        EXPECT_EQ(reader.LineFreeOfMarkerBytes(), ends || (c != '\x02' && c != '\x03'));
        fake.CloseFile(file);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryTier, DataReaderScan, EveryScanTier(), NameOfScanTier);

// The failure of a read is told once; a reader asked on afterwards reads on from there and gives
// the rest of the file as it is.
TEST(DataReader, AReaderAskedOnAfterAFailedReadGoesOnFromThere) {
  FakePlatform fake;
  fake.AddFile("d.txt", "|0:N:a\nb");
  FileId file = kNoFile;
  FileKey key;
  ASSERT_EQ(fake.OpenFile("d.txt", FileMode::kReadExisting, &file, &key), 0);
  fake.FailNth(PlatformOp::kRead, 1);
  DataReader reader(fake, file);
  std::string_view line;
  std::int32_t lineNumber = 0;
  EXPECT_FALSE(reader.ReadDataLine(line, lineNumber));
  EXPECT_EQ(line, "");
  std::vector<std::string> lines;
  bool atEnd = false;
  while (reader.AtEnd(&atEnd) == 0 && !atEnd) {
    ASSERT_TRUE(reader.ReadDataLine(line, lineNumber));
    lines.emplace_back(line);
    ASSERT_LT(lines.size(), 4u);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"|0:N:a", "b"}));
  EXPECT_EQ(fake.CloseFile(file), 0);
}

TEST(DataReader, EndTestsAfterAFailedReadLeaveTheFailureToTheLine) {
  FakePlatform fake;
  fake.AddFile("d.txt", "|0:N:a\n");
  FileId file = kNoFile;
  FileKey key;
  ASSERT_EQ(fake.OpenFile("d.txt", FileMode::kReadExisting, &file, &key), 0);
  fake.FailNth(PlatformOp::kRead, 1);
  DataReader reader(fake, file);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    bool atEnd = true;
    EXPECT_EQ(reader.AtEnd(&atEnd), 0);
    EXPECT_FALSE(atEnd);
  }
  // The second test reads nothing more: a read that worked would cover up the failed one.
  EXPECT_EQ(fake.CallCount(PlatformOp::kRead, "d.txt"), 1);
  std::string_view line;
  std::int32_t lineNumber = 0;
  EXPECT_FALSE(reader.ReadDataLine(line, lineNumber));
  EXPECT_EQ(fake.CloseFile(file), 0);
}

}  // namespace
}  // namespace brindale
