// The step-through box: its text, the answers and the silence after Cancel.
#include "app/confirm_line.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fake_platform.h"
#include "platform/front_end_platform.h"
#include "tests/support/bytes.h"

namespace brindale {
namespace {

// Checks the text of the step-through box and what a run does with each answer, on a fake platform
// that hands out queued answers and records the boxes it was asked to show. The expected text is
// spelled out here apart from ConfirmLineText, so a changed word or line end fails the text tests.
// The answer tests read ConfirmLine's result, 0 to go on and 9 to stop, and count the boxes, which
// tells a silent 0 from an answered one.
std::string Expected(const std::string& number, const std::string& shown) {
  return "Data string N=" + number + ":\r\n    " + shown +
         "\r\n\r\nContinue processing data file?\r\n(CANCEL - continue mutely)";
}

// A line whose bytes tell their own position, so a wrong cut shows where it happened.
std::string Line(std::size_t length) {
  std::string line;
  // The letters repeat every 26 bytes: byte 25 is Z and byte 26 is A again.
  for (std::size_t i = 0; i < length; ++i) line += static_cast<char>('A' + i % 26);
  return line;
}

TEST(ConfirmLineText, LongLinesAreCutAt128BytesAndMarkedFrom64) {
  struct Row {
    std::size_t length;
    std::size_t shown;
    bool ellipsis;
  };
  // The two limits are separate: 63 bytes stay bare, 64 to 128 are shown whole yet still get the
  // dots, and 129 is the first length that loses a byte.
  const Row rows[] = {{1, 1, false},    {63, 63, false},  {64, 64, true},  {65, 65, true},
                      {128, 128, true}, {129, 128, true}, {200, 128, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE("length " + std::to_string(row.length));
    const std::string line = Line(row.length);
    const std::string shown = line.substr(0, row.shown) + (row.ellipsis ? "..." : "");
    EXPECT_EQ(ShowMarkers(ConfirmLineText(12, line)), ShowMarkers(Expected("12", shown)));
  }
}

TEST(ConfirmLineText, NumberInPlainDecimal) {
  EXPECT_EQ(ConfirmLineText(0, "a"), Expected("0", "a"));
  EXPECT_EQ(ConfirmLineText(2147483647, "a"), Expected("2147483647", "a"));
}

TEST(ConfirmLineText, ControlBytesPassThrough) {
  // The length is passed because the literal holds a zero byte; read as a C string it would end
  // after four bytes.
  const std::string line = Bytes("a\tb\x01\x00\x1A\x7F\xFF\x8E|DOS:", 14);
  EXPECT_EQ(ShowMarkers(ConfirmLineText(3, line)), ShowMarkers(Expected("3", line)));
  // The cut counts bytes, whatever they are.
  const std::string zeros(130, '\0');
  // Of 130 zero bytes 128 stay, so a zero neither ends the text nor escapes the count.
  EXPECT_EQ(ShowMarkers(ConfirmLineText(3, zeros)),
            ShowMarkers(Expected("3", std::string(128, '\0') + "...")));
}

class StepThroughTest : public ::testing::Test {
 protected:
  // Must stay declared before steps_, which is constructed from it.
  FakePlatform fake_;
  StepThrough steps_{fake_};
};

// After each answer, whether the next line is asked about: only Cancel silences.
TEST_F(StepThroughTest, AnswersGiveGoOnOrStop) {
  struct Row {
    const char* name;
    int answer;
    int result;
  };
  const Row rows[] = {{"Yes", kAnswerYes, 0}, {"No", kAnswerNo, 9}, {"Cancel", kAnswerCancel, 0},
                      {"not shown", 0, 9},    {"OK", 1, 9},         {"Abort", 3, 9},
                      {"unknown", -1, 9}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform fake;
    StepThrough steps(fake);
    // The second answer is No, so the next line gives 9 if it is asked about and 0 only if it is
    // silenced: Yes first gives 0 then 9 with two boxes, Cancel first gives 0 twice with one.
    fake.boxAnswers = {row.answer, kAnswerNo};
    EXPECT_EQ(steps.ConfirmLine(4, "|0:T:x"), row.result);
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].flags, kBoxYesNoCancel);
    EXPECT_EQ(fake.boxes[0].text, ConfirmLineText(4, "|0:T:x"));
    const bool silenced = row.answer == kAnswerCancel;
    EXPECT_EQ(steps.ConfirmLine(5, "next"), silenced ? 0 : 9);
    EXPECT_EQ(fake.boxes.size(), silenced ? 1u : 2u);
    EXPECT_TRUE(fake.beeps.empty()) << "the step-through box has no sound";
  }
}

TEST_F(StepThroughTest, EmptyLinesAreNeverShownAndKeepTheAnswer) {
  EXPECT_EQ(steps_.ConfirmLine(1, ""), 0);
  fake_.boxAnswers = {kAnswerYes};
  EXPECT_EQ(steps_.ConfirmLine(1, "a"), 0);
  EXPECT_EQ(steps_.ConfirmLine(1, ""), 0);
  fake_.boxAnswers = {kAnswerNo};
  EXPECT_EQ(steps_.ConfirmLine(2, "b"), 9);
  // An empty line after No still goes on: only shown lines can stop the run.
  EXPECT_EQ(steps_.ConfirmLine(2, ""), 0);
  // Only "a" and "b" opened a box; the three empty lines opened none.
  EXPECT_EQ(fake_.boxes.size(), 2u);
  // And after Cancel an empty line does not undo the silence.
  fake_.boxAnswers = {kAnswerCancel};
  EXPECT_EQ(steps_.ConfirmLine(3, "c"), 0);
  EXPECT_EQ(steps_.ConfirmLine(4, ""), 0);
  EXPECT_EQ(steps_.ConfirmLine(5, "d"), 0);
  EXPECT_EQ(fake_.boxes.size(), 3u);
}

TEST_F(StepThroughTest, YesAsksAgainAtEveryLine) {
  fake_.boxAnswers = {kAnswerYes, kAnswerYes, kAnswerYes};
  for (int line = 1; line <= 3; ++line)
    EXPECT_EQ(steps_.ConfirmLine(line, "x" + std::to_string(line)), 0);
  ASSERT_EQ(fake_.boxes.size(), 3u);
  EXPECT_EQ(fake_.boxes[2].text, ConfirmLineText(3, "x3"));
}

TEST_F(StepThroughTest, CancelSilencesEveryLaterLineOfItsRunOnly) {
  // The No answers left in the queue would turn a later line's 0 into 9 if it asked after all.
  fake_.boxAnswers = {kAnswerCancel, kAnswerNo, kAnswerNo};
  EXPECT_EQ(steps_.ConfirmLine(1, "first"), 0);
  EXPECT_EQ(steps_.ConfirmLine(2, "second"), 0);
  EXPECT_EQ(steps_.ConfirmLine(3, ""), 0);
  EXPECT_EQ(steps_.ConfirmLine(4, "fourth"), 0);
  EXPECT_EQ(fake_.boxes.size(), 1u);
  // A new run asks again.
  StepThrough nextRun(fake_);
  // The silence is kept in the StepThrough object, not in the platform: this one shares fake_ and
  // still asks.
  EXPECT_EQ(nextRun.ConfirmLine(1, "fifth"), 9);
  EXPECT_EQ(fake_.boxes.size(), 2u);
}

}  // namespace
}  // namespace brindale
