#include "app/check/check.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/check/read_only_platform.h"
#include "app/check/rtf_text.h"
#include "app/check/text_positions.h"
#include "engine/directive_compiler.h"
#include "engine/merge.h"
#include "platform/fake_platform.h"

namespace brindale {
namespace {

TEST(StripControlWords, TakesOutWhatWordProcessorsPutIntoNames) {
  struct Row {
    const char* raw;
    const char* stripped;
  };
  const Row rows[] = {
      {"TI}{\\loch\\b\\loch\nTL}{\\loch\nE", "TITLE"},  // control words ended by line breaks
      {"{\\b TI}TLE", "TITLE"},
      {"\\lang1049 NAME", "NAME"},
      {"\\fs-24 A\\~B", "AB"},        // negative parameter, control symbol
      {"A\\'c8B", "AB"},              // a hex escape is no name byte
      {"{\\*\\bkmkstart x}N", "xN"},  // destination text stays: it is text
      {"_a1", "_a1"},
  };
  for (const Row& row : rows) EXPECT_EQ(StripControlWords(row.raw), row.stripped) << row.raw;
}

TEST(TextPositions, CountsLinesEndedByLfCrLfOrCr) {
  const TextPositions positions("ab\ncd\r\nef\rg");
  EXPECT_EQ(positions.Line(0), 1u);
  EXPECT_EQ(positions.Column(1), 2u);
  EXPECT_EQ(positions.Line(3), 2u);
  EXPECT_EQ(positions.Line(5), 2u);  // the CR of CR LF
  EXPECT_EQ(positions.Line(7), 3u);
  EXPECT_EQ(positions.Line(10), 4u);
  EXPECT_EQ(positions.Column(10), 1u);
}

TEST(CharsetShift, MapsOffsetsAfterTheSubstitutionBackToTheFile) {
  const std::string original = "a\\fcharset0 b\\fcharset0 c";
  const CharsetShift shift(original, "\\fcharset0", "\\fcharset204");
  ASSERT_EQ(shift.Occurrences().size(), 2u);
  EXPECT_EQ(shift.ToOriginal(0), 0u);
  EXPECT_EQ(shift.ToOriginal(1), 1u);              // the first declaration
  EXPECT_EQ(shift.ToOriginal(14), 12u);            // "b": two bytes later than in the file
  EXPECT_EQ(shift.ToOriginal(28), 25u - 1u + 0u);  // "c": four bytes later
  EXPECT_EQ(shift.ToOriginal(12), 11u);  // inside "\fcharset204": its last byte in the file
}

// The compiler reports every directive where the file holds it, including those found again
// in a replacement, without changing its result.
class Recorder : public DirectiveObserver {
 public:
  void OnDirective(const DirectiveEvent& event) override {
    events.push_back(std::string(event.rawName) + "@" +
                     (event.open == std::string::npos ? "-" : std::to_string(event.open)) + "-" +
                     (event.end == std::string::npos ? "-" : std::to_string(event.end)) + "/" +
                     std::to_string(static_cast<int>(event.kind)) + "/" + std::string(event.name));
  }
  void OnUnclosed(std::size_t open) override { unclosed = open; }
  std::vector<std::string> events;
  std::size_t unclosed = 0;
};

TEST(DirectiveObserver, SeesEveryDirectiveAtItsOffsetAndChangesNothing) {
  FakePlatform fake;
  const std::string source = "x#{\\b T}#y##z#@$$#$$D2$$$$@'$$''x'a";
  std::string plain = source;
  std::string observed = source;
  std::string plainDelimiter = "#";
  std::string observedDelimiter = "#";
  Recorder recorder;
  const EngineError plainCode = CompileDirectives(plain, true, plainDelimiter, fake);
  const EngineError observedCode =
      CompileDirectives(observed, true, observedDelimiter, fake, &recorder);
  EXPECT_EQ(observedCode, plainCode);
  EXPECT_EQ(observed, plain);
  const std::vector<std::string> expected = {
      "{\\b T}@1-9/6/T", "@10-12/0/", "@$$@13-18/1/$$", "D2@18-24/2/", "@'@24-30/1/'",
      "@30-32/0/",  // "''": its escape \'27 holds the delimiter again and is scanned again
      "27x@---/6/27x",
  };
  EXPECT_EQ(recorder.events, expected);
}

TEST(DirectiveObserver, ReportsTheUnclosedDirective) {
  FakePlatform fake;
  std::string text = "ab#cd##e";
  std::string delimiter = "#";
  Recorder recorder;
  EXPECT_EQ(CompileDirectives(text, false, delimiter, fake, &recorder), kErrStructure);
  EXPECT_EQ(recorder.unclosed, 6u);
}

// On random small templates: the same result with an observer as without, and every directive
// reported at the original offsets really begins and ends with its delimiter there.
TEST(DirectiveObserver, OffsetsHoldTheDelimitersOnRandomTemplates) {
  static constexpr char kAlphabet[] = "##$@D1{}\\ 'xN";
  std::mt19937 random(7);
  FakePlatform fake;
  class Checking : public DirectiveObserver {
   public:
    explicit Checking(const std::string& text) : text_(text) {}
    void OnDirective(const DirectiveEvent& e) override {
      if (e.open == std::string::npos) return;
      const std::size_t d = e.delimiter.size();
      EXPECT_LT(e.open, e.end);
      EXPECT_LE(e.end, e.keptFrom);
      EXPECT_EQ(text_.substr(e.open, d), e.delimiter);
      EXPECT_EQ(text_.substr(e.end - d, d), e.delimiter);
      EXPECT_EQ(text_.substr(e.open + d, e.end - e.open - 2 * d), e.rawName);
    }
    void OnUnclosed(std::size_t open) override {
      if (open != std::string::npos) {
        EXPECT_LT(open, text_.size());
      }
    }

   private:
    const std::string& text_;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string text = round % 2 == 0 ? "{\\rtf1 " : "";
    const std::size_t length = random() % 24;
    for (std::size_t i = 0; i < length; ++i) text += kAlphabet[random() % (sizeof kAlphabet - 1)];
    const bool rtf = round % 2 == 0;
    std::string plain = text;
    std::string observed = text;
    std::string plainDelimiter = "#";
    std::string observedDelimiter = "#";
    Checking checking(text);
    const EngineError plainCode = CompileDirectives(plain, rtf, plainDelimiter, fake);
    const EngineError observedCode =
        CompileDirectives(observed, rtf, observedDelimiter, fake, &checking);
    ASSERT_EQ(observedCode, plainCode) << text;
    ASSERT_EQ(observed, plain) << text;
  }
}

class StepRecorder : public MergeObserver {
 public:
  void OnMergeStep(const MergeStep& step) override { steps.push_back(step); }
  std::vector<MergeStep> steps;
};

// The merge tells what each step did, in offsets of the compiled template.
TEST(MergeObserver, SeesEveryStepWithTheHeadBeforeAndAfter) {
  FakePlatform fake;
  ReadOnlyPlatform drop(fake);
  const std::string f1 = FieldMarkerText(1);
  const std::string compiled = "H\x03T\x03\x03U\x03" + f1 + "\x03N\x03" + f1 + "Z\x03S\x03";
  ParamStore store;
  MergeState merge(compiled, store, false, ReportSink{drop, kNoFile});
  StepRecorder recorder;
  merge.observer = &recorder;
  EngineError code = kOk;
  const auto line = [](const char* text) {
    DataRecord record;
    ParseDataRecord(text, record, 100);
    return record;
  };
  merge.MergeParamLine(line("|0:T:x"));
  merge.MergeParamLine(line("|0:U:y"));  // pulled with T, waiting in the buffer
  merge.MergeRecordLine(line("|1:N:a"), code);
  merge.MergeRecordLine(line("|2:"), code);
  merge.MergeParamLine(line("|0:S:z"));
  merge.MergeRecordLine(line("|1:N:b"), code);
  merge.FinishMerge(code);
  ASSERT_EQ(code, kOk);
  using K = MergeStep::Kind;
  struct Expected {
    K kind;
    std::int32_t field;
    bool waiting;
    std::size_t from;
    std::size_t to;
  };
  const Expected expected[] = {
      {K::kParameter, 0, false, 0, 7},  {K::kParameter, 0, true, 7, 7},
      {K::kRecord, 1, false, 7, 7},     {K::kIgnoredRecord, 2, false, 7, 7},
      {K::kParameter, 0, false, 7, 22}, {K::kIgnoredRecord, 1, false, 22, 22},
      {K::kFinish, 0, false, 22, 22},
  };
  ASSERT_EQ(recorder.steps.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const MergeStep& step = recorder.steps[i];
    EXPECT_EQ(step.kind, expected[i].kind) << i;
    EXPECT_EQ(step.fieldNumber, expected[i].field) << i;
    EXPECT_EQ(step.nameWaiting, expected[i].waiting) << i;
    EXPECT_EQ(step.headFrom, expected[i].from) << i;
    EXPECT_EQ(step.headTo, expected[i].to) << i;
  }
  EXPECT_GT(drop.BytesDropped(), 0u);
}

// Report text is dropped, as the checker's own platform does, so every run merges to the end.
class DroppingFake : public FakePlatform {
 public:
  int WriteFile(FileId, const char*, std::size_t size, std::size_t* written) override {
    *written = size;
    return 0;
  }
};

// Random templates and data files of the pieces that trip the checks: every run ends with one
// of the checker's codes and a count line.
TEST(RunCheck, EndsWithACodeOnRandomInputs) {
  static const char* const kTemplatePieces[] = {
      "#D1#", "#D2#", "#1D#", "#NAME#", "#{\\b TI}TLE#", "}",   "{\\par}", "\n", "#",
      "##",   "#@$#", "$D1$", "x",      "\\fcharset0 ",  "\x02"};
  static const char* const kDataPieces[] = {
      "|0:",  "|1:", "|2:",   "|1000:", "| 1:", "NAME:",    "TITLE:", "x",
      "\r\n", "\n",  "|DOS:", "|dos:",  "\xC8", "\xD0\x98", "#",      ":"};
  std::mt19937 random(11);
  for (int round = 0; round < 400; ++round) {
    DroppingFake fake;
    std::string templateText = round % 2 == 0 ? "{\\rtf1 " : "";
    for (std::size_t i = random() % 12; i > 0; --i) templateText += kTemplatePieces[random() % 15];
    std::string data;
    for (std::size_t i = random() % 20; i > 0; --i) data += kDataPieces[random() % 16];
    fake.AddFile("t", templateText);
    fake.AddFile("d", data);
    CheckRequest request;
    request.templateFile = "t";
    request.dataFile = "d";
    request.trace = round % 3 == 0;
    std::ostringstream out;
    const int code = RunCheck(request, fake, out);
    EXPECT_TRUE(code == kCheckClean || code == kCheckWarnings || code == kCheckErrors) << code;
    EXPECT_NE(out.str().find(" note"), std::string::npos) << templateText << "\n---\n" << data;
  }
}

}  // namespace
}  // namespace brindale
