// The step-through box: its text, the answers and the silence after Cancel.
#include "app/confirm_line.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fake_platform.h"
#include "platform/platform.h"
#include "tests/support/bytes.h"

namespace brindale {
namespace {

std::string Expected(const std::string& number, const std::string& shown) {
  return "Data string N=" + number + ":\r\n    " + shown +
         "\r\n\r\nContinue processing data file?\r\n(CANCEL - continue mutely)";
}

// A line whose bytes tell their own position, so a wrong cut shows where it happened.
std::string Line(std::size_t length) {
  std::string line;
  for (std::size_t i = 0; i < length; ++i) line += static_cast<char>('A' + i % 26);
  return line;
}

TEST(ConfirmLineText, LongLinesAreCutAt128BytesAndMarkedFrom64) {
  struct Row {
    std::size_t length;
    std::size_t shown;
    bool ellipsis;
  };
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
  const std::string line = Bytes("a\tb\x01\x00\x1A\x7F\xFF\x8E|DOS:", 14);
  EXPECT_EQ(ShowMarkers(ConfirmLineText(3, line)), ShowMarkers(Expected("3", line)));
  // The cut counts bytes, whatever they are.
  const std::string zeros(130, '\0');
  EXPECT_EQ(ShowMarkers(ConfirmLineText(3, zeros)),
            ShowMarkers(Expected("3", std::string(128, '\0') + "...")));
}

class ConfirmLineTest : public ::testing::Test {
 protected:
  ConfirmLineTest() { ResetSavedAnswer(); }
  ~ConfirmLineTest() override { ResetSavedAnswer(); }

  FakePlatform fake_;
};

TEST_F(ConfirmLineTest, AnswersGiveGoOnOrStop) {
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
    ResetSavedAnswer();
    fake_.boxes.clear();
    fake_.boxAnswers = {row.answer};
    EXPECT_EQ(ConfirmLine(4, "|0:T:x", fake_), row.result);
    EXPECT_EQ(SavedAnswer(), row.answer);
    ASSERT_EQ(fake_.boxes.size(), 1u);
    EXPECT_EQ(fake_.boxes[0].flags, kBoxYesNoCancel);
    EXPECT_EQ(fake_.boxes[0].text, ConfirmLineText(4, "|0:T:x"));
  }
  EXPECT_TRUE(fake_.beeps.empty()) << "the step-through box has no sound";
}

TEST_F(ConfirmLineTest, EmptyLinesAreNeverShownAndKeepTheAnswer) {
  EXPECT_EQ(ConfirmLine(1, "", fake_), 0);
  EXPECT_EQ(SavedAnswer(), 0);
  fake_.boxAnswers = {kAnswerYes};
  EXPECT_EQ(ConfirmLine(1, "a", fake_), 0);
  EXPECT_EQ(ConfirmLine(1, "", fake_), 0);
  EXPECT_EQ(SavedAnswer(), kAnswerYes);
  fake_.boxAnswers = {kAnswerNo};
  EXPECT_EQ(ConfirmLine(2, "b", fake_), 9);
  // An empty line after No still goes on: only shown lines can stop the run.
  EXPECT_EQ(ConfirmLine(2, "", fake_), 0);
  EXPECT_EQ(SavedAnswer(), kAnswerNo);
  EXPECT_EQ(fake_.boxes.size(), 2u);
}

TEST_F(ConfirmLineTest, YesAsksAgainAtEveryLine) {
  fake_.boxAnswers = {kAnswerYes, kAnswerYes, kAnswerYes};
  for (int line = 1; line <= 3; ++line)
    EXPECT_EQ(ConfirmLine(line, "x" + std::to_string(line), fake_), 0);
  ASSERT_EQ(fake_.boxes.size(), 3u);
  EXPECT_EQ(fake_.boxes[2].text, ConfirmLineText(3, "x3"));
}

TEST_F(ConfirmLineTest, CancelSilencesEveryLaterLine) {
  fake_.boxAnswers = {kAnswerCancel, kAnswerNo, kAnswerNo};
  EXPECT_EQ(ConfirmLine(1, "first", fake_), 0);
  EXPECT_EQ(ConfirmLine(2, "second", fake_), 0);
  EXPECT_EQ(ConfirmLine(3, "", fake_), 0);
  EXPECT_EQ(ConfirmLine(4, "fourth", fake_), 0);
  EXPECT_EQ(fake_.boxes.size(), 1u);
  EXPECT_EQ(SavedAnswer(), kAnswerCancel);
  ResetSavedAnswer();
  EXPECT_EQ(SavedAnswer(), 0);
  EXPECT_EQ(ConfirmLine(5, "fifth", fake_), 9);
  EXPECT_EQ(fake_.boxes.size(), 2u);
}

}  // namespace
}  // namespace brindale
