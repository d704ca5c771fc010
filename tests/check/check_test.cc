/*
 * Tests how the checker reads its command line, then runs it whole on random input. The two parser
 * tests go through tables, and each row gets a new request and reason, so nothing one row sets
 * reaches the next. The last test skips the parser: it fills a CheckRequest by hand, gives
 * RunCheck both texts in a DroppingFake and looks at the exit code and the count line, not at the
 * wording.
 */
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

// The command lines of the usual forms, and what each asks for.
TEST(ParseCheckArguments, TakesTheUsualForms) {
  struct Row {
    std::vector<std::string> arguments;
    std::string templateFile;
    std::string dataFile;
    std::string fixOutput;
    bool quiet;
    bool help;
    bool version;
  };
  // After the arguments a row lists the template, the data file, the --fix output, quiet, help and
  // version. In {"t", "--", "-h"} the double dash ends the options, so -h becomes the data file's
  // name and help stays false.
  const Row rows[] = {
      {{"-", "d"}, "-", "d", "", false, false, false},  // a lone dash is a name
      {{"--", "-t", "--trace"}, "-t", "--trace", "", false, false, false},
      {{"t", "--", "-h"}, "t", "-h", "", false, false, false},
      {{"t", "--fix=o"}, "t", "", "o", false, false, false},
      {{"t", "--fix=-o"}, "t", "", "-o", false, false, false},
      {{"t", "d", "--fix", "-"}, "t", "d", "-", false, false, false},
      {{"-q", "t"}, "t", "", "", true, false, false},
      {{"t", "d", "--quiet"}, "t", "d", "", true, false, false},
      {{"t", "-h"}, "", "", "", false, true, false},
      {{"-x", "--help", "--fix"}, "", "", "", false, true, false},  // the usage wins
      {{"--version"}, "", "", "", false, false, true},
  };
  for (const Row& row : rows) {
    CheckRequest request;
    std::string reason;
    ASSERT_TRUE(ParseCheckArguments(row.arguments, request, reason))
        << row.arguments.front() << ": " << reason;
    EXPECT_EQ(request.templateFile, row.templateFile) << row.arguments.front();
    EXPECT_EQ(request.dataFile, row.dataFile) << row.arguments.front();
    EXPECT_EQ(request.fixOutput, row.fixOutput) << row.arguments.front();
    EXPECT_EQ(request.quiet, row.quiet) << row.arguments.front();
    EXPECT_EQ(request.help, row.help) << row.arguments.front();
    EXPECT_EQ(request.version, row.version) << row.arguments.front();
  }
}

TEST(ParseCheckArguments, RefusesCommandLinesItCannotRun) {
  // A separate --fix does not take a following option as its file, so "--fix --trace" is refused,
  // while --fix=-o in the table above is accepted with -o as the name.
  const std::pair<std::vector<std::string>, const char*> rows[] = {
      {{"t", "--fix"}, "--fix needs the name of the file to write"},
      {{"t", "--fix="}, "--fix needs the name of the file to write"},
      {{"t", "d", "--fix", "--trace"}, "--fix needs the name of the file to write"},
      {{"t", "--fix", "a", "--fix", "b"}, "--fix is given twice"},
      {{"t", "--fix=a", "--fix=b"}, "--fix is given twice"},
      {{"t", "d", "--trace", "--fix", "a"}, "--trace and --fix do not go together"},
      {{"-x"}, "unknown option -x"},
      {{"t", "--fixed"}, "unknown option --fixed"},
      {{"--"}, "no template named"},
      {{"t", "d", "e"}, "too many files named"},
      {{"t", "--trace"}, "--trace needs a data file"},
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
  // The draws below use the lengths of these two tables, 15 and 16, as written numbers. A piece
  // added at the end without raising its number is never drawn; one removed without lowering it
  // lets a draw read past the end.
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
    // Even rounds start as RTF and every third one traces, so all four mixes come up: round 0 is
    // RTF with trace, 1 plain without, 2 RTF without, 3 plain with.
    request.trace = round % 3 == 0;
    std::ostringstream out;
    const int code = RunCheck(request, fake, out);
    EXPECT_TRUE(code == kCheckClean || code == kCheckWarnings || code == kCheckErrors) << code;
    EXPECT_NE(out.str().find(" note"), std::string::npos) << templateText << "\n---\n" << data;
  }
}

}  // namespace
}  // namespace brindale
