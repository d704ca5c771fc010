#include "app/check/check.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/check_findings.h"

namespace brindale {
namespace {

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
