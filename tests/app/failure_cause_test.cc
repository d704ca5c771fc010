// The line that follows a failed open or viewer start: which file, and why. The box before it
// keeps its text; the fake gives every error number as "error N".
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "app/run.h"
#include "platform/fake_platform.h"

namespace brindale {
namespace {

using Prepare = void (*)(FakePlatform&);

// Each row runs the whole program on its own fake with the data file, template, report and viewer
// as arguments, in that order, then compares the exit code and the full list of cause lines.
TEST(FailureCause, NamesTheFileAndWhyItCouldNotBeOpened) {
  struct Row {
    const char* name;
    Prepare setup;
    std::vector<std::string> arguments;
    int exitCode;
    std::vector<std::string> causes;
  };
  const Prepare none = [](FakePlatform&) {};
  // Built from the macro because the number behind ENOENT is the platform's choice.
  const std::string enoent = "error " + std::to_string(ENOENT);
  // The exit code tells which file failed: 1 the data file, 2 the template, 3 the report, also
  // when it is one of the inputs. The failure after the opens ends with 5 and must give no cause
  // line.
  const Row rows[] = {
      {"missing template", none, {"d.txt", "none.rtf", "r.txt", "-"}, 2, {"none.rtf: " + enoent}},
      {"missing data file", none, {"none.txt", "t.txt", "r.txt", "-"}, 1, {"none.txt: " + enoent}},
      {"report in a missing folder",
       none,
       {"d.txt", "t.txt", "no/r.txt", "-"},
       3,
       {"no/r.txt: " + enoent}},
      {"report locked elsewhere",
       [](FakePlatform& f) { f.AddFile("r.txt", "old").lockedElsewhere = true; },
       {"d.txt", "t.txt", "r.txt", "-"},
       3,
       {"r.txt: error " + std::to_string(EAGAIN)}},
      // Two names of one file that no lock gives away: the engine tells which input it is.
      {"report is the template",
       [](FakePlatform& f) { f.AddFile("r.txt", "H#T#").inode = f.AddFile("t.txt", "H#T#").inode; },
       {"d.txt", "t.txt", "r.txt", "-"},
       3,
       {"r.txt: the same file as the template"}},
      {"report is the data file",
       [](FakePlatform& f) {
         // The names differ and only the shared inode makes them one file, so the cause is a
         // sentence and not an error number.
         f.AddFile("r.txt", "|0:T:x").inode = f.AddFile("d.txt", "|0:T:x").inode;
       },
       {"d.txt", "t.txt", "r.txt", "-"},
       3,
       {"r.txt: the same file as the data file"}},
      {"failure after the opens",
       [](FakePlatform& f) { f.AddFile("d.txt", "|1000:N:x"); },
       {"d.txt", "t.txt", "r.txt", "-"},
       5,
       {}},
      {"no failure", none, {"d.txt", "t.txt", "r.txt", "-"}, 0, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform fake;
    fake.AddFile("t.txt", "H#T#");
    fake.AddFile("d.txt", "|0:T:x");
    // Runs after the default files are added, so that a row can put its own version in their
    // place.
    row.setup(fake);
    EXPECT_EQ(RunBrindale(row.arguments, fake, fake), row.exitCode);
    EXPECT_EQ(fake.causes, row.causes);
    // The box keeps the text that callers know.
    for (const std::string& cause : row.causes) {
      // Stops the test before boxes[0] is read from an empty list.
      ASSERT_EQ(fake.boxes.size(), 1u);
      EXPECT_EQ(fake.boxes[0].text.find(cause), std::string::npos);
    }
  }
}

TEST(FailureCause, NamesTheViewerTriedAndTheOneGiven) {
  struct Row {
    const char* name;
    std::string viewer;  // argument 4
    bool exists;
    std::string cause;
  };
  // A viewer that exists is tried itself and named alone. One that does not gives way to the
  // fallback, and the cause then names both; an empty argument puts the default in the place of
  // the viewer given.
  const Row rows[] = {
      {"the viewer given", "/opt/view", true, "/opt/view: error 1002"},
      {"its fallback", "/opt/view", false, "/opt/fallback: error 1002 (viewer given: /opt/view)"},
      {"the default's fallback", "", false,
       "/opt/fallback: error 1002 (viewer given: /opt/default)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform fake;
    fake.AddFile("t.txt", "H#T#");
    fake.AddFile("d.txt", "|0:T:x");
    fake.defaultViewer = "/opt/default";
    fake.fallbackViewer = "/opt/fallback";
    // The fallback is never listed as existing, yet the rows expect it to be tried.
    if (row.exists) fake.existingPaths.insert(row.viewer);
    // The start result 2 shows up as exit code 102, while the cause carries the fake's separate
    // system error, 1002.
    fake.startResult = 2;
    EXPECT_EQ(RunBrindale({"d.txt", "t.txt", "r.txt", row.viewer}, fake, fake), 102);
    EXPECT_EQ(fake.causes, std::vector<std::string>{row.cause});
  }
}

}  // namespace
}  // namespace brindale
