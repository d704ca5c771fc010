// The Windows command-line splitter, on every build: separators, quotes, empty pairs, and the
// argument counts that the run accepts or refuses.
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/run.h"
#include "platform/fake_platform.h"

namespace brindale {
namespace {

TEST(SplitCommandLine, Table) {
  struct Row {
    const char* name;
    std::string commandLine;
    std::vector<std::string> items;
  };
  // In the control-byte row the literal is split after each escape, since b, c and d are hex
  // digits and would be read as part of it. The bytes 01 and 1f separate, while 7f and 80 stay
  // inside the third item.
  const Row rows[] = {
      {"empty", "", {}},
      {"only separators", " \t\r\n", {}},
      {"plain", "b.exe d.txt t.rtf r.rtf", {"b.exe", "d.txt", "t.rtf", "r.rtf"}},
      {"runs of separators around and between", "  b.exe \t d.txt  ", {"b.exe", "d.txt"}},
      {"every control byte separates",
       "a\x01"
       "b\x1f"
       "c\x7f"
       "d\x80",
       {"a", "b",
        "c\x7f"
        "d\x80"}},
      {"CR LF between", "a\r\nb", {"a", "b"}},
      {"quoted program and names",
       "\"C:\\Program Files\\b.exe\" \"my data.txt\" t.rtf",
       {"C:\\Program Files\\b.exe", "my data.txt", "t.rtf"}},
      {"quotes inside a word", "a\"b c\"d e", {"ab cd", "e"}},
      {"control bytes inside quotes belong", "\"a\tb\x01\" c", {"a\tb\x01", "c"}},
      {"empty pair alone counts", "b.exe \"\" x \"\"", {"b.exe", "", "x", ""}},
      {"empty pair inside a word is dropped", "a\"\"b", {"ab"}},
      {"empty pair inside quotes keeps quoting on", "\"a\"\"b c\" d", {"ab c", "d"}},
      {"three quotes: pair dropped, then quoting on", "\"\"\"a b\" c", {"a b", "c"}},
      {"single quotes are ordinary bytes", "\"'x'\"", {"'x'"}},
      {"no backslash escapes", "a\\\"b c\\\" d", {"a\\b c\\", "d"}},
      {"quote left open runs to the end", "a \"b c ", {"a", "b c "}},
      {"lone quote is an empty item", "a \"", {"a", ""}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Whole lists are compared, so a lost or extra empty item fails as surely as a wrong byte.
    EXPECT_EQ(SplitCommandLine(row.commandLine), row.items);
  }
}

// The count is taken after the split: 3 to 6 arguments run, 2 and 7 show the usage text.
TEST(SplitCommandLine, ArgumentCountsAsTheRunSeesThem) {
  struct Row {
    const char* commandLine;
    int exitCode;
  };
  // The counts leave out the program name. In the last row d.txt, t.rtf, r.rtf, -, /x and two
  // empty pairs make 7, so empty items push the count over the limit just as words do.
  const Row rows[] = {
      {"b.exe d.txt t.rtf", kUsageExitCode},
      {"b.exe d.txt \"\" r.rtf", 2},  // the empty template name counts, and does not open
      {"b.exe d.txt t.rtf r.rtf", 0},
      {"b.exe d.txt t.rtf r.rtf -", 0},
      {"b.exe d.txt t.rtf r.rtf - /x", 0},
      {"b.exe d.txt t.rtf r.rtf - /x six", 0},
      {"b.exe d.txt t.rtf r.rtf - /x six seven", kUsageExitCode},
      {"b.exe d.txt t.rtf r.rtf - /x \"\" \"\"", kUsageExitCode},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.commandLine);
    // A fresh fake for each row, so that no report or other state of one run reaches the next.
    FakePlatform fake;
    fake.AddFile("d.txt", "|0:T:x");
    fake.AddFile("t.rtf", "#T#");
    fake.existingPaths.insert(fake.defaultViewer);
    std::vector<std::string> arguments = SplitCommandLine(row.commandLine);
    // The run takes its arguments without the program name. Each row begins with b.exe, so there
    // is a first item to erase; on an empty list this would be undefined.
    arguments.erase(arguments.begin());
    EXPECT_EQ(RunBrindale(arguments, fake, fake), row.exitCode);
  }
}

}  // namespace
}  // namespace brindale
