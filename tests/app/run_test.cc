// The run sequence on the fake platform: argument check, engine result to box and exit code, and
// the choice of the viewer.
#include "app/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/messages.h"
#include "engine/report_engine.h"
#include "platform/fake_platform.h"
#include "platform/front_end_platform.h"
#include "tests/support/bytes.h"

namespace brindale {
namespace {

// The program that must start when the fourth argument is absent, empty or a single byte other
// than the dash, as long as this path exists on the fake.
constexpr char kWinword[] = "C:\\Program Files\\Microsoft Office\\Office\\winword.exe";
// The fallback viewer as it comes out when ProgramFiles is "C:\Program Files": the variable's
// value followed by "\Windows NT\Accessories\wordpad.exe". A test that expects this constant has
// to set the variable to that value first.
constexpr char kWordPad[] = "C:\\Program Files\\Windows NT\\Accessories\\wordpad.exe";

// Records the order of sounds and boxes, which the plain fake keeps in separate lists.
class OrderedFake : public FakePlatform {
 public:
  // One list for both kinds, each entry being the kind and its flags, such as "beep 16", so a test
  // can compare a whole sequence at once.
  std::vector<std::string> events;
  // Logs first, then hands over to the plain fake and passes its answer on, so scripted answers
  // and the boxes list keep working.
  int ShowMessage(const std::string& text, int flags) override {
    events.push_back("box " + std::to_string(flags));
    return FakePlatform::ShowMessage(text, flags);
  }
  void Beep(int flags) override {
    events.push_back("beep " + std::to_string(flags));
    FakePlatform::Beep(flags);
  }
};

// Holds the smallest inputs that show a merge: the data line sets T to x, so the template "H#T#"
// gives the report "Hx". Each test gets a new fixture, but the rounds of a loop inside one test
// share fake_ and must clear the lists they check.
class RunTest : public ::testing::Test {
 protected:
  RunTest() {
    fake_.AddFile("data.txt", "|0:T:x");
    fake_.AddFile("template.rtf", "H#T#");
  }

  // One fake serves as both platform arguments, so the file calls, boxes and program starts of a
  // run land in the same object.
  int Run(const std::vector<std::string>& arguments) {
    return RunBrindale(arguments, fake_, fake_);
  }

  // The boxes of one kind, in order.
  std::vector<std::string> BoxTexts(int flags) const {
    std::vector<std::string> texts;
    for (const FakePlatform::Box& box : fake_.boxes) {
      // Flags are compared whole, which keeps step-through boxes and failure boxes of the same run
      // apart.
      if (box.flags == flags) texts.push_back(box.text);
    }
    return texts;
  }

  OrderedFake fake_;
};

TEST_F(RunTest, WrongArgumentCountShowsUsageAndTouchesNoFile) {
  // The words are pinned end to end; here the bytes that a console does not show: ten lines
  // joined by lone CR bytes.
  const std::string usage = UsageText();
  // The size includes the joining CR bytes. A change in the length of the usage text has to change
  // this number too.
  ASSERT_EQ(usage.size(), 248u);
  EXPECT_EQ(std::count(usage.begin(), usage.end(), '\r'), 9);
  EXPECT_EQ(usage.find('\n'), std::string::npos);
  // Eight names match the largest count tried below, so begin() + count stays inside the list. The
  // first three would make a valid run, so the refusal can only come from the number of arguments.
  const std::vector<std::string> names = {"data.txt", "template.rtf", "report.rtf", "-",
                                          "/v",       "six",          "seven",      "eight"};
  // Two and seven are the counts just outside the accepted range of three to six.
  for (const std::size_t count : {0u, 1u, 2u, 7u, 8u}) {
    SCOPED_TRACE("arguments: " + std::to_string(count));
    // The fake lives through all five rounds; without the clearing, the second round would already
    // find two boxes.
    fake_.events.clear();
    fake_.boxes.clear();
    fake_.calls.clear();
    const std::vector<std::string> arguments(names.begin(), names.begin() + count);
    EXPECT_EQ(Run(arguments), 64);
    EXPECT_EQ(fake_.events, (std::vector<std::string>{"beep 16", "box 16"}));
    ASSERT_EQ(fake_.boxes.size(), 1u);
    EXPECT_EQ(ShowMarkers(fake_.boxes[0].text), ShowMarkers(usage));
    EXPECT_TRUE(fake_.calls.empty());
    EXPECT_FALSE(fake_.HasFile("report.rtf"));
    EXPECT_TRUE(fake_.starts.empty());
  }
}

TEST_F(RunTest, ThreeToSixArgumentsRunTheEngine) {
  fake_.existingPaths.insert(kWinword);
  const std::vector<std::vector<std::string>> runs = {
      {"data.txt", "template.rtf", "report.rtf"},
      {"data.txt", "template.rtf", "report.rtf", "-"},
      {"data.txt", "template.rtf", "report.rtf", "-", ""},
      // The sixth is never read, not even when it looks like a mode.
      {"data.txt", "template.rtf", "report.rtf", "-", "", "/v"},
  };
  for (const std::vector<std::string>& arguments : runs) {
    SCOPED_TRACE("arguments: " + std::to_string(arguments.size()));
    fake_.boxes.clear();
    EXPECT_EQ(Run(arguments), 0);
    EXPECT_TRUE(fake_.boxes.empty());
    EXPECT_EQ(fake_.FileBytes("report.rtf"), "Hx");
  }
  // The starts are not cleared between the runs, so one entry after four runs is the start made
  // with three arguments; the dash rules out a viewer in the other three.
  ASSERT_EQ(fake_.starts.size(), 1u);
  EXPECT_EQ(fake_.starts[0].program, kWinword);
}

TEST_F(RunTest, EngineFailureShowsMessageWithLineNumberAndExitsWithItsCode) {
  struct Row {
    const char* name;
    std::function<void(FakePlatform&)> setup;
    std::string mode;
    int exitCode;
    std::int32_t lineNumber;
    // The two names come last and have defaults, so a row gives them only when it wants a missing
    // file.
    std::string dataName = "data.txt";
    std::string templateName = "template.rtf";
  };
  const Row rows[] = {
      {"data file missing", [](FakePlatform&) {}, "", 1, 0, "none.txt"},
      {"template missing", [](FakePlatform&) {}, "", 2, 0, "data.txt", "none.rtf"},
      {"report held elsewhere",
       [](FakePlatform& f) { f.AddFile("report.rtf", "old").lockedElsewhere = true; }, "", 3, 0},
      {"field number above 999",
       [](FakePlatform& f) { f.AddFile("data.txt", "|0:T:x\n\n|1000:N:a"); }, "", 5, 2},
      {"report write fails", [](FakePlatform& f) { f.FailNth(PlatformOp::kWrite, 1); }, "", 6, 1},
      {"directive never closed", [](FakePlatform& f) { f.AddFile("template.rtf", "H#T"); }, "", 7,
       0},
      {"step-through answered No",
       [](FakePlatform& f) {
         f.AddFile("data.txt", "|0:T:x\n|0:T:y");
         f.boxAnswers = {6, 7};
       },
       "/v", 9, 2},
      {"step-through box not shown", [](FakePlatform&) {}, "/V", 9, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OrderedFake fake;
    fake.AddFile("data.txt", "|0:T:x");
    fake.AddFile("template.rtf", "H#T#");
    // The viewer exists, so an empty list of starts at the end is due to the failure and not to a
    // path that was not found.
    fake.existingPaths.insert("C:\\viewer.exe");
    // Runs after the default files are in place, so a row can replace them or lock the report.
    row.setup(fake);
    EXPECT_EQ(
        RunBrindale({row.dataName, row.templateName, "report.rtf", "C:\\viewer.exe", row.mode},
                    fake, fake),
        row.exitCode);
    ASSERT_FALSE(fake.boxes.empty());
    // Step-through rows show other boxes first, so only the last one is the failure box.
    EXPECT_EQ(fake.boxes.back().flags, kBoxError);
    // The message texts are pinned end to end; here the two CR bytes a console does not show.
    EXPECT_EQ(ShowMarkers(fake.boxes.back().text),
              ShowMarkers(EngineErrorText(row.exitCode) +
                          "\r\rData file's line: " + std::to_string(row.lineNumber)));
    // Guards the index size() - 2 below, the entry just before the final box, where the sound has
    // to be.
    ASSERT_GE(fake.events.size(), 2u);
    EXPECT_EQ(fake.events[fake.events.size() - 2], "beep 16");
    EXPECT_TRUE(fake.starts.empty()) << "no viewer after a failure";
  }
}

// A failure without a code of its own is not a box of the table: the front end shows its one line
// and ends the process, with no viewer.
TEST_F(RunTest, FailureWithoutACodeEndsTheProcessWithItsLine) {
  fake_.FailNth(PlatformOp::kAtEnd, 1);
  // The fake records the fatal code and text instead of ending the test process, so the run
  // returns here and its state can be examined.
  EXPECT_EQ(Run({"data.txt", "template.rtf", "report.rtf", "C:\\viewer.exe"}), 217);
  EXPECT_EQ(fake_.fatalCode, 217);
  EXPECT_EQ(fake_.fatalText, "The end of the template file could not be tested.");
  EXPECT_TRUE(fake_.boxes.empty());
  EXPECT_TRUE(fake_.starts.empty());
  // Even on this way out, the files opened before the failure must be closed again.
  EXPECT_EQ(fake_.OpenFileCount(), 0);
}

TEST_F(RunTest, FailedOpensLeaveAnExistingReportUntouched) {
  fake_.AddFile("report.rtf", "old report");
  // Each run lacks one of the two inputs. Both must be opened before the report is, or a mistyped
  // name would cost the user the old report.
  EXPECT_EQ(Run({"data.txt", "none.rtf", "report.rtf", "-"}), 2);
  EXPECT_EQ(Run({"none.txt", "template.rtf", "report.rtf", "-"}), 1);
  EXPECT_EQ(fake_.FileBytes("report.rtf"), "old report");
  // Unchanged bytes alone would not show an open that happened to alter nothing, so the call list
  // is searched as well.
  for (const FakePlatform::Call& call : fake_.calls) {
    EXPECT_FALSE(call.op == PlatformOp::kOpen && call.name == "report.rtf");
  }
}

TEST_F(RunTest, NoAtLineFiveStopsWithItsNumber) {
  // CR LF line ends: every line is followed by an empty line of the same number, never shown.
  fake_.AddFile("data.txt", "|0:T:1\r\n|0:T:2\r\n#note\r\n|0:T:4\r\n|0:T:5\r\n|0:T:6\r\n");
  // Four answers go on and the fifth stops, so the sixth data line is never asked about. If the
  // empty lines between CR and LF were shown, the answers would run out at an earlier line.
  fake_.boxAnswers = {6, 6, 6, 6, 7};
  EXPECT_EQ(Run({"data.txt", "template.rtf", "report.rtf", "-", "/v"}), 9);
  const std::vector<std::string> asked = BoxTexts(kBoxYesNoCancel);
  ASSERT_EQ(asked.size(), 5u);
  for (std::size_t i = 0; i < asked.size(); ++i) {
    // Searching backwards from position 0 can only match at the very start, so this tests a
    // prefix: the third box has to begin with "Data string N=3:".
    EXPECT_EQ(asked[i].rfind("Data string N=" + std::to_string(i + 1) + ":\r\n", 0), 0u)
        << ShowMarkers(asked[i]);
  }
  EXPECT_NE(asked[2].find("#note"), std::string::npos) << "comments are shown too";
  EXPECT_EQ(ShowMarkers(BoxTexts(kBoxError).at(0)),
            ShowMarkers("Processing cancelled\r\rData file's line: 5"));
  // The step-through box has no sound; only the failure box beeps.
  EXPECT_EQ(fake_.beeps, std::vector<int>{kBoxError});
}

TEST_F(RunTest, CancelAtFirstLineFinishesSilentlyAndStartsTheViewer) {
  fake_.AddFile("data.txt", "|0:A:1\n|0:B:2\n|0:C:3");
  fake_.AddFile("template.rtf", "#A#,#B#,#C#");
  fake_.existingPaths.insert("C:\\viewer.exe");
  // Only the 2 may be used. Were a second box shown, the 7 would stop the run with exit code 9
  // instead of 0.
  fake_.boxAnswers = {2, 7, 7};
  EXPECT_EQ(Run({"data.txt", "template.rtf", "report.rtf", "C:\\viewer.exe", "/v"}), 0);
  EXPECT_EQ(BoxTexts(kBoxYesNoCancel).size(), 1u);
  // All three lines are merged, although the questions ended at the first one.
  EXPECT_EQ(fake_.FileBytes("report.rtf"), "1,2,3");
  ASSERT_EQ(fake_.starts.size(), 1u);
  EXPECT_TRUE(fake_.beeps.empty());
}

TEST_F(RunTest, OnlyExactSlashVTurnsOnStepThrough) {
  struct Row {
    std::string mode;
    bool stepThrough;
  };
  const Row rows[] = {{"/v", true},  {"/V", true},   {"/verbose", false},
                      {"-v", false}, {"/v ", false}, {" /v", false},
                      {"v", false},  {"", false},    {"/vV", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE("mode \"" + row.mode + "\"");
    fake_.boxes.clear();
    // Set anew for each row, because a row without step-through leaves its answer unused. The data
    // file has one line, so one answer is enough.
    fake_.boxAnswers = {6};
    EXPECT_EQ(Run({"data.txt", "template.rtf", "report.rtf", "-", row.mode}), 0);
    EXPECT_EQ(BoxTexts(kBoxYesNoCancel).size(), row.stepThrough ? 1u : 0u);
  }
}

TEST_F(RunTest, ViewerChoice) {
  struct Row {
    const char* name;
    std::vector<std::string> viewerArgs;  // argument 4 and after; empty: three arguments
    std::function<void(FakePlatform&)> setup;
    std::string started;  // empty: no start
  };
  auto winwordExists = [](FakePlatform& f) { f.existingPaths.insert(kWinword); };
  auto longProgramFiles = [](FakePlatform& f) {
    f.environment["ProgramFiles"] = "C:\\Program Files";
  };
  // The rows follow the order of the choice: a dash means no viewer, fewer than two bytes mean the
  // default path, and an existing file is started as named. For a path that is not found, the
  // platform's own fallback comes first, then WordPad if ProgramFiles has at least two bytes, and
  // last the path as given.
  const Row rows[] = {
      {"three arguments", {}, winwordExists, kWinword},
      {"three arguments, default missing", {}, longProgramFiles, kWordPad},
      {"dash", {"-"}, winwordExists, ""},
      {"dash with step-through", {"-", "/v"}, [](FakePlatform& f) { f.boxAnswers = {6}; }, ""},
      {"empty", {""}, winwordExists, kWinword},
      {"one byte, even naming a file",
       {"x"},
       [](FakePlatform& f) {
         // Both paths exist, so the row shows that the length is judged before the file is looked
         // for.
         f.existingPaths.insert(kWinword);
         f.existingPaths.insert("x");
       },
       kWinword},
      {"existing path with spaces",
       {"C:\\My Tools\\view it.exe"},
       [](FakePlatform& f) {
         f.existingPaths.insert("C:\\My Tools\\view it.exe");
         f.environment["ProgramFiles"] = "C:\\Program Files";
       },
       "C:\\My Tools\\view it.exe"},
      {"two-byte path", {"ab"}, [](FakePlatform& f) { f.existingPaths.insert("ab"); }, "ab"},
      {"missing, ProgramFiles long", {"C:\\none.exe"}, longProgramFiles, kWordPad},
      {"missing, ProgramFiles two bytes",
       {"C:\\none.exe"},
       [](FakePlatform& f) { f.environment["ProgramFiles"] = "D:"; },
       "D:\\Windows NT\\Accessories\\wordpad.exe"},
      {"missing, ProgramFiles one byte",
       {"C:\\none.exe"},
       [](FakePlatform& f) { f.environment["ProgramFiles"] = "C"; },
       "C:\\none.exe"},
      {"missing, ProgramFiles empty",
       {"C:\\none.exe"},
       [](FakePlatform& f) { f.environment["ProgramFiles"] = ""; },
       "C:\\none.exe"},
      {"missing, no ProgramFiles", {"C:\\none.exe"}, [](FakePlatform&) {}, "C:\\none.exe"},
      {"missing, PROGRAMFILES in other case",
       {"C:\\none.exe"},
       [](FakePlatform& f) { f.environment["PROGRAMFILES"] = "E:\\Apps"; },
       "E:\\Apps\\Windows NT\\Accessories\\wordpad.exe"},
      {"a directory",
       {"C:\\Tools"},
       [](FakePlatform& f) {
         // The path is there but is a directory, which must not count as a viewer.
         f.AddDirectory("C:\\Tools");
         f.environment["ProgramFiles"] = "C:\\Program Files";
       },
       kWordPad},
      {"bare name that is no file here", {"viewer.exe"}, longProgramFiles, kWordPad},
      {"bare name of a file here",
       {"viewer.exe"},
       [](FakePlatform& f) {
         f.AddFile("viewer.exe", "MZ");
         f.environment["ProgramFiles"] = "C:\\Program Files";
       },
       "viewer.exe"},
      {"/v as fourth and last is a path", {"/v"}, longProgramFiles, kWordPad},
      {"platform's own fallback",
       {"/opt/none"},
       [](FakePlatform& f) {
         // Both fallbacks are available here, which shows that the platform's own one wins over
         // ProgramFiles.
         f.fallbackViewer = "/usr/bin/xdg-open";
         f.environment["ProgramFiles"] = "C:\\Program Files";
       },
       "/usr/bin/xdg-open"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform fake;
    fake.AddFile("data.txt", "|0:T:x");
    fake.AddFile("template.rtf", "H#T#");
    row.setup(fake);
    // The space in the report's name shows that it reaches the viewer as one argument, without
    // added quotes.
    std::vector<std::string> arguments = {"data.txt", "template.rtf", "my report.rtf"};
    arguments.insert(arguments.end(), row.viewerArgs.begin(), row.viewerArgs.end());
    EXPECT_EQ(RunBrindale(arguments, fake, fake), 0);
    EXPECT_EQ(fake.FileBytes("my report.rtf"), "Hx");
    // The row with step-through leaves a question box behind, so only failure boxes are ruled out.
    for (const FakePlatform::Box& box : fake.boxes) {
      EXPECT_NE(box.flags, kBoxError) << ShowMarkers(box.text);
    }
    if (row.started.empty()) {
      EXPECT_TRUE(fake.starts.empty());
    } else {
      ASSERT_EQ(fake.starts.size(), 1u);
      EXPECT_EQ(fake.starts[0].program, row.started);
      EXPECT_EQ(fake.starts[0].argument, "my report.rtf");
    }
    if (row.viewerArgs == std::vector<std::string>{"/v"}) {
      EXPECT_TRUE(fake.boxes.empty()) << "no step-through";
    }
  }
}

TEST_F(RunTest, ViewerStartFailureShowsPathAndExitsWithHundredPlusError) {
  struct Row {
    int startError;
    int exitCode;
  };
  // The exit code is 100 plus the start error, so 5 gives 105. The largest failing value, 31,
  // gives 131.
  const Row rows[] = {{0, 100}, {2, 102}, {3, 103}, {5, 105}, {11, 111}, {31, 131}};
  for (const Row& row : rows) {
    SCOPED_TRACE("start error " + std::to_string(row.startError));
    OrderedFake fake;
    fake.AddFile("data.txt", "|0:T:x");
    fake.AddFile("template.rtf", "H#T#");
    fake.environment["ProgramFiles"] = "C:\\Program Files";
    fake.startResult = row.startError;
    // The box names the path that was started, here the fallback, not the one asked for.
    EXPECT_EQ(RunBrindale({"data.txt", "template.rtf", "report.rtf", "C:\\none.exe"}, fake, fake),
              row.exitCode);
    EXPECT_EQ(fake.events, (std::vector<std::string>{"beep 16", "box 16"}));
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(ShowMarkers(fake.boxes[0].text),
              ShowMarkers(std::string("Error of program call:\r") + kWordPad));
    EXPECT_EQ(fake.FileBytes("report.rtf"), "Hx") << "the report stays";
  }
}

TEST_F(RunTest, StartResultsFromThirtyTwoUpAreSuccess) {
  fake_.existingPaths.insert(kWinword);
  // 32 is the first result that counts as a start; 31 still fails in the test above.
  for (const int result : {32, 33, 1000}) {
    fake_.startResult = result;
    EXPECT_EQ(Run({"data.txt", "template.rtf", "report.rtf"}), 0) << result;
  }
  EXPECT_TRUE(fake_.boxes.empty());
}

}  // namespace
}  // namespace brindale
