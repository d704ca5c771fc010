// The engine's observers, as the checker sees the compiler and the merge through them.
#include "engine/probe.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/check/read_only_platform.h"
#include "engine/data_line_parser.h"
#include "engine/directive_compiler.h"
#include "engine/merge.h"
#include "engine/value_encoding.h"
#include "platform/fake_platform.h"

namespace brindale {
namespace {

// The compiler reports every directive where the file holds it, including those found again
// in a replacement, without changing its result.
class Recorder : public DirectiveObserver {
 public:
  // Each event becomes one string, rawName@open-end/kind/name, with a hyphen for an offset that is
  // npos, so a directive with neither offset reads name@---/kind/name. The kind is printed as the
  // enum's number: reordering the kinds changes the expected strings.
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
  // The delimiter changes twice on the way: offsets 13 to 18 switch it from # to $$, and 24 to 30
  // from $$ to a single quote. The two quotes at 30 to 32 are an empty name; the quote inside the
  // escape written for it then opens a directive that the quote at 33 closes. Its name, 27x, is
  // partly replacement text, so it has no offsets in the source.
  const std::string source = "x#{\\b T}#y##z#@$$#$$D2$$$$@'$$''x'a";
  std::string plain = source;
  std::string observed = source;
  std::string plainDelimiter = "#";
  std::string observedDelimiter = "#";
  Recorder recorder;
  // Text and delimiter are both changed by the call, so each run starts from copies of its own.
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
  // The # at offset 2 is closed by the one at 5, which leaves the # at 6 open at the end of the
  // text.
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
    // Only a reference is kept, so the text must outlive this object and stay unchanged: the
    // rounds below compile copies of it, never the text itself.
    explicit Checking(const std::string& text) : text_(text) {}
    void OnDirective(const DirectiveEvent& e) override {
      // A directive found in a replacement has no place in the original text to compare.
      if (e.open == std::string::npos) return;
      const std::size_t d = e.delimiter.size();
      EXPECT_LT(e.open, e.end);
      EXPECT_LE(e.end, e.keptFrom);
      EXPECT_EQ(text_.substr(e.open, d), e.delimiter);
      EXPECT_EQ(text_.substr(e.end - d, d), e.delimiter);
      // The raw name is what lies between the delimiters: for {\b T} at 1 to 9 with a one-byte
      // delimiter, 9 - 1 - 2 = 6 bytes from offset 2.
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
  // Even rounds compile as RTF, odd rounds as plain text. The fixed seed makes a failing round
  // come back on the next run.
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
// A value has a line break for the checker exactly when the engine's encoding writes one into
// the report: random lines over the bytes of prefixes, escapes, symbols and markers.
TEST(InspectDataLine, TellsTheValuesTheEncodingBreaksIntoLines) {
  const std::string alphabet = std::string("|EOLP:1_SYM\\{}a \x02\x03\xc0", 19);
  std::mt19937 random(20);
  for (int round = 0; round < 3000; ++round) {
    // The remainders by 3, 2 and 5 are independent, so within 30 rounds parameter and record lines
    // meet both names, with and without the |EOL: tail.
    std::string line = round % 3 == 0 ? "|0:" : "|1:";
    line += round % 2 == 0 ? "_SYMA:" : "A:";
    const std::size_t size = random() % 24;
    for (std::size_t k = 0; k < size; ++k) line += alphabet[random() % alphabet.size()];
    if (round % 5 == 0) line += "|EOL:";
    const InspectedLine inspected = InspectDataLine(line);
    DataRecord record;
    ParseDataRecord(line, record);
    ASSERT_EQ(inspected.lineBreaks.size(), record.fields.size()) << line;
    for (std::size_t k = 0; k < record.fields.size(); ++k) {
      const DataField& field = record.fields[k];
      const std::string encoded = EncodeValue(field.rawValue, field.symbolName, true);
      EXPECT_EQ(inspected.lineBreaks[k], encoded.find(kRtfLineBreak) != std::string::npos) << line;
    }
  }
}

TEST(MergeObserver, SeesEveryStepWithTheHeadBeforeAndAfter) {
  FakePlatform fake;
  ReadOnlyPlatform drop(fake);
  const std::string f1 = FieldMarkerText(1);
  // Offset 7 is the first byte of the first field marker: one byte for H, three for T with its
  // \x03 bytes and three for U. N stands between the two markers of field 1, and S lies behind
  // them.
  const std::string compiled = "H\x03T\x03\x03U\x03" + f1 + "\x03N\x03" + f1 + "Z\x03S\x03";
  ParamStore store;
  // The sink has no file: the read-only platform drops writes as if done, so the merge can still
  // run to its end.
  MergeState merge(compiled, store, false, ReportSink{drop, kNoFile});
  StepRecorder recorder;
  merge.observer = &recorder;
  EngineError code = kOk;
  const auto line = [](const char* text) {
    DataRecord record;
    ParseDataRecord(text, record);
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
  // T takes the head from 0 to 7 and passes U on the way, so the line for U finds its name waiting
  // and leaves the head at 7. The record of field 1 is merged there without moving the head, and
  // field 2 has no section. S moves the head from 7 to 22, past field 1, so the second record of
  // that field comes too late and is ignored.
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
}

}  // namespace
}  // namespace brindale
