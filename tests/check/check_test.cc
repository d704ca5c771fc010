#include "app/check/check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/check/data_encoding.h"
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
      {"\\fs-24 A\\~B", "AB"},                                 // negative parameter, control symbol
      {"A\\'c8B", "AB"},                                       // a hex escape is no name byte
      {"NO{\\*\\bkmkstart bm1}{\\*\\bkmkend bm1}TE", "NOTE"},  // bookmarks do not show
      {"A{\\*\\x {\\y \\}z}}B", "AB"},  // nested groups and an escaped brace in a destination
      {"A{\\*\\x B", "A"},              // a destination the name cuts short
      {"_a1", "_a1"},
  };
  for (const Row& row : rows) EXPECT_EQ(StripControlWords(row.raw), row.stripped) << row.raw;
}

// The conversion commands the checker prints must work when pasted into a shell.
TEST(ShellWord, QuotesWhatTheShellWouldRead) {
  const std::pair<const char*, const char*> rows[] = {
      {"data.txt", "data.txt"},         {"../in/2024-03_data.txt", "../in/2024-03_data.txt"},
      {"my data.txt", "'my data.txt'"}, {"Ann's data.txt", "'Ann'\\''s data.txt'"},
      {"$HOME;rm x", "'$HOME;rm x'"},   {"", "''"},
  };
  for (const auto& [name, word] : rows) EXPECT_EQ(ShellWord(name), word) << name;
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

// Report text is dropped, as the checker's own platform does, so every run merges to the end.
class DroppingFake : public FakePlatform {
 public:
  int WriteFile(FileId, const char*, std::size_t size, std::size_t* written) override {
    *written = size;
    return 0;
  }
};

// What the checker prints of template t and data file d (none when data is null), without the
// template's header and directive listing.
std::string Findings(const std::string& templateText, const char* data, bool trace = false) {
  DroppingFake fake;
  fake.AddFile("t", templateText);
  CheckRequest request;
  request.templateFile = "t";
  if (data != nullptr) {
    fake.AddFile("d", data);
    request.dataFile = "d";
  }
  request.trace = trace;
  std::ostringstream out;
  RunCheck(request, fake, out);
  std::istringstream lines(out.str());
  std::string kept;
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    if (line.size() > 2 && line.compare(0, 2, "  ") == 0 && line[2] >= '0' && line[2] <= '9')
      continue;
    kept += line + "\n";
  }
  return kept;
}

// Inputs that broken copies of the checker got wrong, with what the checker prints of each.
TEST(RunCheck, PrintsWhatBrokenCopiesGotWrong) {
  struct Row {
    const char* name;
    const char* templateText;
    const char* data;
    const char* findings;
  };
  const Row rows[] = {
      {"a DEL byte is shown escaped", "#A#",
       "|0:A\x7F"
       "B:x\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "t:1:1: warning: no data line sets the parameter A\n"
       "d:1:1: warning: the template has no parameter A\\x7FB; this line sets nothing\n"
       "0 errors, 2 warnings, 0 notes\n"},
      {"a long list of lines ends in a count", "#D1#x#D1#",
       "|2:\n|2:\n|2:\n|2:\n|2:\n|2:\n|2:\n|2:\n|2:\n|2:\n",
       "d: 10 lines, 0 parameter lines, 10 record lines\n"
       "d:1:1: warning: the template has no section 2: records of field 2 are ignored (lines 1, 2, "
       "3, 4, 5, 6, 7, 8 and 2 more)\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"two changes in four bytes are no slip", "#XYBQ#", "|0:XYAB:1\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "t:1:1: warning: no data line sets the parameter XYBQ\n"
       "d:1:1: warning: the template has no parameter XYAB; this line sets nothing\n"
       "0 errors, 2 warnings, 0 notes\n"},
      {"two changes in six bytes are no slip", "#ABCDEF#", "|0:ABXYEF:1\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "t:1:1: warning: no data line sets the parameter ABCDEF\n"
       "d:1:1: warning: the template has no parameter ABXYEF; this line sets nothing\n"
       "0 errors, 2 warnings, 0 notes\n"},
      {"a name the template holds is offered for no other", "#ABCD##ABCE#", "|0:ABCD:1\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "t:1:7: warning: no data line sets the parameter ABCE\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"a drop that takes a row end", "{\\rtf1 {#D1#\\row}{#D1#}}", nullptr,
       "t:1:9: warning: this field directive drops the table control word \"\\row\" that follows "
       "it, so the table's rows come out broken: write the field directive directly before "
       "another directive\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"an escaped backslash starts no control word", "{\\rtf1 {#D1#\\\\cell}{#D1#}}", nullptr,
       "t:1:9: warning: this field directive drops the text \"cell\" that follows it: the drop "
       "ends "
       "only at the next \"}\" or directive (--fix writes the directive so that it drops "
       "nothing that shows)\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"a replacement that opens directives is named once", "#@0#0DATE0Y0", nullptr,
       "t:1:5: warning: what this directive is replaced by holds the delimiter \"0\" again, so it "
       "opens the directive \"05.0\" that is not in the template text\n"
       "t:1:5: note: \"5\" is a parameter: a field directive needs a D before or after the "
       "digits\n"
       "0 errors, 1 warning, 1 note\n"},
      {"a drop of blanks shows nothing", "{\\rtf1 {#D1#  }{#D1#}}", nullptr,
       "0 errors, 0 warnings, 0 notes\n"},
      {"a group without a space is formatting that broke the name", "#{X}Y#", nullptr,
       "t:1:1: warning: the parameter name \"Y\" keeps the letters of RTF control words that a "
       "word "
       "processor put into it; without them it reads \"XY\"\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"a control word ended by its space leaves the name whole", "#{\\b A}#", nullptr,
       "0 errors, 0 warnings, 0 notes\n"},
      {"a bookmark inside a name", "{\\rtf1 #NO{\\*\\bkmkstart bm1}{\\*\\bkmkend bm1}TE#}",
       "|0:NOTE:x\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "t:1:8: warning: the parameter name \"NObm1bm1TE\" keeps the letters of RTF control words "
       "that a word processor put into it; without them it reads \"NOTE\"; did you mean NOTE, set "
       "at line 1?\n"
       "d:1:1: warning: the template has no parameter NOTE; this line sets nothing (t:1:8 reads "
       "\"NObm1bm1TE\": word-processor formatting broke the name)\n"
       "0 errors, 2 warnings, 0 notes\n"},
      {"field 999 is in range", "#A#", "|999:A:x\n",
       "d: 1 line, 0 parameter lines, 1 record line\n"
       "d:1:1: warning: the template has no section 999: records of field 999 are ignored (line "
       "1)\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"a name the template lacks is named once", "#A#", "|0:ZZ:1\n|0:ZZ:2\n",
       "d: 2 lines, 2 parameter lines, 0 record lines\n"
       "t:1:1: warning: no data line sets the parameter A\n"
       "d:1:1: warning: the template has no parameter ZZ; this line sets nothing\n"
       "0 errors, 2 warnings, 0 notes\n"},
      {"a field written once has no section to miss", "#D1#x#A#", "|1:A:v\n",
       "d: 1 line, 0 parameter lines, 1 record line\n"
       "t:1:1: error: the field directive of field 1 is written only once: section 1 never "
       "closes, so every record of field 1 is dropped\n"
       "d:1:1: warning: the template has no section 1: records of field 1 are ignored (line 1)\n"
       "1 error, 1 warning, 0 notes\n"},
      {"a name of another section", "#D1#x#A##D1##D2#x#B##D2#", "|1:B:x\n",
       "d: 1 line, 0 parameter lines, 1 record line\n"
       "t:1:6: warning: no data line sets the parameter A (no record of field 1 gives it)\n"
       "d:1:1: warning: B is not in section 1, so it fills no record's copy (line 1)\n"
       "0 errors, 2 warnings, 0 notes\n"},
      {"a parameter also after its section", "#D1##A##D1##A#", "|0:A:x\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "0 errors, 0 warnings, 0 notes\n"},
      {"high bytes and no declared code page", "#A#", "|0:A:\xC8\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "0 errors, 0 warnings, 0 notes\n"},
      {"a separator inside a section is the records' to set", "#D1##A##D1#", "|1:\n",
       "d: 1 line, 0 parameter lines, 1 record line\n"
       "t:1:5: warning: no data line sets the parameter A (no record of field 1 gives it)\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"a separator is one only where every directive of it is", "#D1##D1##END# #END#", "|1:\n",
       "d: 1 line, 0 parameter lines, 1 record line\n"
       "t:1:9: warning: no data line sets the parameter END\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"a byte-order mark before text that needs no conversion", "#A#", "\xEF\xBB\xBF|0:A:x\n",
       "d: 1 line, 0 parameter lines, 0 record lines\n"
       "t:1:1: warning: no data line sets the parameter A\n"
       "d:1:1: warning: this line begins with a UTF-8 byte-order mark (the bytes EF BB BF), which "
       "the engine reads as part of the line, so the line is not read as what it shows and is "
       "ignored: convert the file with \"sed '1s/^\\xEF\\xBB\\xBF//' d > converted.txt\" and give "
       "that file instead\n"
       "0 errors, 2 warnings, 0 notes\n"},
      {"a byte-order mark alone, then UTF-8", "#A#", "\xEF\xBB\xBF\n|0:A:\xD0\x98\n",
       "d: 2 lines, 1 parameter line, 0 record lines\n"
       "d:2:1: warning: the data reads as UTF-8 (the first such line is this one); Brindale's "
       "strings are single-byte, so its letters would come out garbled: convert the file with "
       "\"sed '1s/^\\xEF\\xBB\\xBF//' d | iconv -f UTF-8 -t CP1251 > converted.txt\" and give "
       "that file instead\n"
       "0 errors, 1 warning, 0 notes\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Findings(row.templateText, row.data), row.findings);
  }
}

// A document saved in the word processor's own format, given as the template: one clear error
// instead of the directives its packed bytes happen to spell.
TEST(RunCheck, NamesAWordProcessorsOwnDocument) {
  const std::pair<std::string, const char*> rows[] = {
      {std::string("PK\x03\x04\x14\0\0\0#A#\n#B#", 14), "an ODT or DOCX document (a zip archive)"},
      {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1#D1#"), "a DOC document (Word 97-2003)"},
  };
  for (const auto& [bytes, kind] : rows) {
    DroppingFake fake;
    fake.AddFile("t", bytes);
    CheckRequest request;
    request.templateFile = "t";
    std::ostringstream out;
    EXPECT_EQ(RunCheck(request, fake, out), kCheckErrors) << kind;
    EXPECT_EQ(out.str(), "t: error: this file is " + std::string(kind) +
                             ", not a template: Brindale reads templates as RTF or plain text; "
                             "save it in the word processor as RTF (Rich Text Format) and give "
                             "that file\n1 error, 0 warnings, 0 notes\n");
    // Nor does --fix copy it.
    request.fixOutput =
        (std::filesystem::temp_directory_path() / "brindale-check-document.rtf").string();
    std::filesystem::remove(request.fixOutput);
    EXPECT_EQ(RunCheck(request, fake, out), kCheckErrors) << kind;
    EXPECT_FALSE(std::filesystem::exists(request.fixOutput)) << kind;
  }
}

TEST(RunCheck, TracesAParameterLineThatFindsNothing) {
  EXPECT_EQ(
      Findings("#A#", "|0:NOPE:x\n", true),
      "d: what the merge does with each line\n"
      "      1  parameter  stored NOPE; the template does not hold it\n"
      "      -  end of data: moved the rest of the template, filled the stored parameters and "
      "wrote it\n"
      "d: 1 line, 1 parameter line, 0 record lines\n"
      "t:1:1: warning: no data line sets the parameter A\n"
      "d:1:1: warning: the template has no parameter NOPE; this line sets nothing\n"
      "0 errors, 2 warnings, 0 notes\n");
}

TEST(ParseCheckArguments, TakesALoneDashForAFileName) {
  CheckRequest request;
  std::string reason;
  ASSERT_TRUE(ParseCheckArguments({"-", "d"}, request, reason)) << reason;
  EXPECT_EQ(request.templateFile, "-");
  EXPECT_EQ(request.dataFile, "d");
  EXPECT_FALSE(ParseCheckArguments({"-x"}, request, reason));
  EXPECT_EQ(reason, "unknown option -x");
}

TEST(ParseCheckArguments, RefusesCommandLinesItCannotRun) {
  const std::pair<std::vector<std::string>, const char*> rows[] = {
      {{"t", "--fix"}, "--fix needs the name of the file to write"},
      {{"t", "d", "--fix", "--trace"}, "--fix needs the name of the file to write"},
      {{"t", "--fix", "a", "--fix", "b"}, "--fix is given twice"},
      {{"t", "d", "--trace", "--fix", "a"}, "--trace and --fix do not go together"},
  };
  for (const auto& [arguments, why] : rows) {
    CheckRequest request;
    std::string reason;
    EXPECT_FALSE(ParseCheckArguments(arguments, request, reason)) << why;
    EXPECT_EQ(reason, why);
  }
}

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
