#include "app/check/repair.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/check/check.h"
#include "app/check/read_only_platform.h"
#include "app/check/structure.h"
#include "engine/probe.h"
#include "platform/fake_platform.h"

namespace brindale {
namespace {

RepairFacts FactsOf(const std::string& rtf, const std::string& data = std::string()) {
  FakePlatform fake;
  fake.AddFile("t", rtf);
  CheckRequest request;
  request.templateFile = "t";
  if (!data.empty()) {
    fake.AddFile("d", data);
    request.dataFile = "d";
  }
  RepairFacts facts;
  EXPECT_TRUE(CollectRepairFacts(request, fake, facts));
  return facts;
}

// Two rows of one cell: the row whose first cell opens the section, then a totals row.
const char kRowsThenTotals[] =
    "{\\rtf1 \\trowd\\cellx1000\\cellx2000\\pard\\intbl{#D1##A#}\\cell{#B#}\\cell\\row"
    "\\trowd\\cellx2000\\pard\\intbl{#D1##END#}\\cell\\row}";

TEST(SectionFaults, CompareTheFormattingAtTheTwoEndsOfEverySection) {
  using K = SectionFault::Kind;
  struct Row {
    const char* rtf;
    bool fault;
    K kind;
  };
  const Row rows[] = {
      {kRowsThenTotals, true, K::kRowLayout},
      {"{\\rtf1 \\trowd\\cellx1000\\pard\\intbl{#D1##A#}\\cell\\row\\pard{#D1##END#}\\par}", true,
       K::kOutsideTable},
      {"{\\rtf1 \\pard{#D1##A#}\\par\\trowd\\cellx1000\\pard\\intbl{#D1##B#}\\cell\\row}", true,
       K::kIntoTable},
      {"{\\rtf1 \\pard\\cbpat7{\\i #D2##OPT#}\\par\\pard{#D2##S#Yours}\\par}", true, K::kParagraph},
      {"{\\rtf1 \\trowd\\cellx1000\\pard\\intbl\\ql{#D1##A#}\\cell\\row"
       "\\trowd\\cellx1000\\pard\\intbl\\qr{#D1##B#}\\cell\\row}",
       true, K::kCell},
      {"{\\rtf1 \\pard{#D1##A#\\par}{\\b x{#D1##B#}}\\par}", true, K::kGroups},
      // Paragraphs of one formatting: every copy looks like the first.
      {"{\\rtf1 \\pard\\qc{#D1##A#}\\par\\pard\\qc{#D1##B#}\\par}", false, K::kParagraph},
      // Toggles switched off count as not set.
      {"{\\rtf1 \\pard{\\b0 #D1##A#}\\par\\pard{#D1##B#}\\par}", false, K::kParagraph},
      // What the repair writes: the ends at the starts of rows, in any formatting.
      {"{\\rtf1 \\trowd\\cellx1000\\pard\\intbl H\\cell\\row{#D1#}{}\\trowd\\cellx1000\\cellx2000"
       "\\pard\\intbl #A#\\cell #B#\\cell\\row{#D1#}{}\\trowd\\cellx2000\\pard\\intbl "
       "T\\cell\\row}",
       false, K::kParagraph},
      // The hand-written idiom: each directive drops its own paragraph mark.
      {"{\\rtf1 \\pard{\\f0 #D1#}{\\f0 \\par }\\trowd\\cellx1000\\pard\\intbl #A#\\cell\\row"
       "\\pard{\\f0 #D1#}{\\f0 \\par }\\pard T\\par}",
       false, K::kParagraph},
  };
  for (const Row& row : rows) {
    const RepairFacts facts = FactsOf(row.rtf);
    const auto faults = FindSectionFaults(facts.text, facts.directives, facts.sections);
    ASSERT_EQ(faults.size(), row.fault ? 1u : 0u) << row.rtf;
    if (row.fault) {
      EXPECT_EQ(faults[0].kind, row.kind) << row.rtf;
    }
  }
}

TEST(RepairTemplate, RewritesOnlyWhatIsBroken) {
  struct Row {
    const char* rtf;
    const char* data;
    const char* repaired;
  };
  const Row rows[] = {
      // The ends move to the starts of the rows; END, which nothing sets, goes.
      {kRowsThenTotals, "|1:A:x",
       "{\\rtf1 {#D1#}{}\\trowd\\cellx1000\\cellx2000\\pard\\intbl{#A#}\\cell{#B#}\\cell\\row"
       "{#D1#}{}\\trowd\\cellx2000\\pard\\intbl{}\\cell\\row}"},
      // END set by the data stays.
      {kRowsThenTotals, "|0:END:e",
       "{\\rtf1 {#D1#}{}\\trowd\\cellx1000\\cellx2000\\pard\\intbl{#A#}\\cell{#B#}\\cell\\row"
       "{#D1#}{}\\trowd\\cellx2000\\pard\\intbl{#END#}\\cell\\row}"},
      // A paragraph of its own before a row stays out of the copies, and what the directive
      // dropped comes back.
      {"{\\rtf1 \\pard{#D1#}\n\\par \\trowd\\cellx1000\\pard\\intbl{#A#}\\cell\\row\\pard{#D1#}\n"
       "\\par \\pard{Total: #T#}\\par}",
       "",
       "{\\rtf1 \\pard{}\n\\par {#D1#}{}\\trowd\\cellx1000\\pard\\intbl{#A#}\\cell\\row{#D1#}{}"
       "\\pard{}\n\\par \\pard{Total: #T#}\\par}"},
      {"{\\rtf1 \\pard\\cbpat7{\\i #D2##OPT#}\\par \\pard{#D2##S#Yours}\\par}", "|0:X:1",
       "{\\rtf1 {#D2#}{}\\pard\\cbpat7{\\i #OPT#}\\par {#D2#}{}\\pard{Yours}\\par}"},
      // Text before the opening directive would go into every copy: left alone.
      {"{\\rtf1 \\pard Items: {#D1##A#}\\par\\pard\\b{#D1##B#}\\par}", "",
       "{\\rtf1 \\pard Items: {#D1##A#}\\par\\pard\\b{#D1##B#}\\par}"},
      // Names: the letters inside, the formatting after; a bookmark likewise.
      {"{\\rtf1 {#NA}{\\b\nME#}\\par}", "", "{\\rtf1 {#NAME#}{\\b\n}\\par}"},
      {"{\\rtf1 #NO{\\*\\bkmkstart b1}{\\*\\bkmkend b1}TE#\\par}", "",
       "{\\rtf1 #NOTE#{\\*\\bkmkstart b1}{\\*\\bkmkend b1}\\par}"},
      {"{\\rtf1 {#CUST}{\\lang1031\nOM}{ER#}\\par}", "",
       "{\\rtf1 {#CUSTOMER#}{\\lang1031\n}{}\\par}"},
      // A name that would read as a field directive, and one split by a paragraph mark.
      {"{\\rtf1 #D}{\\b\n1#\\par}", "", "{\\rtf1 #D}{\\b\n1#\\par}"},
      {"{\\rtf1 #NA\\par ME#}", "", "{\\rtf1 #NA\\par ME#}"},
      // A field directive outside a section that drops text.
      {"{\\rtf1 \\pard{#D0#} Hello\\par}", "", "{\\rtf1 \\pard{{#D0#}{}} Hello\\par}"},
      // Sound templates stay as they are.
      {"{\\rtf1 \\pard{#D1##A#}\\par\\pard{#D1##B#}\\par}", "", nullptr},
      {"{\\rtf1 \\pard{\\f0 #D1#}{\\f0 \\par }\\trowd\\cellx1000\\pard\\intbl #A#\\cell\\row"
       "\\pard{\\f0 #D1#}{\\f0 \\par }\\pard T\\par}",
       "", nullptr},
      {"<p>#NA<b>ME</b>#</p>", "", nullptr},
  };
  for (const Row& row : rows) {
    const Repair repair = RepairTemplate(FactsOf(row.rtf, row.data));
    EXPECT_EQ(repair.text, row.repaired != nullptr ? row.repaired : row.rtf) << row.rtf;
    if (row.repaired == nullptr) {
      EXPECT_TRUE(repair.notes.empty()) << row.rtf;
    }
  }
}

// The repaired templates check clean, so the repair and the check agree on what is sound.
TEST(RepairTemplate, ItsOutputHasNoSectionFaults) {
  const char* const inputs[] = {
      kRowsThenTotals,
      "{\\rtf1 \\trowd\\cellx1000\\pard\\intbl{#D1##A#}\\cell\\row\\pard{#D1##END#}\\par}",
      "{\\rtf1 \\pard\\cbpat7{\\i #D2##OPT#}\\par \\pard{#D2##S#Yours}\\par}",
  };
  for (const char* input : inputs) {
    const RepairFacts before = FactsOf(input);
    ASSERT_FALSE(FindSectionFaults(before.text, before.directives, before.sections).empty());
    const RepairFacts after = FactsOf(RepairTemplate(before).text);
    EXPECT_TRUE(FindSectionFaults(after.text, after.directives, after.sections).empty()) << input;
  }
}

// On random small templates: the repair changes nothing where it reports no fix, and its copy
// compiles to the same result code as the template.
TEST(RepairTemplate, KeepsRandomTemplatesWhole) {
  static const char* const kPieces[] = {"\\trowd",
                                        "\\cellx100 ",
                                        "\\pard",
                                        "\\intbl ",
                                        "\\cell",
                                        "\\row",
                                        "\\par ",
                                        "{",
                                        "}",
                                        "#D1#",
                                        "#D1##A#",
                                        "#NA}{\\b\nME#",
                                        "{\\*\\bkmkstart b}",
                                        "\\b ",
                                        "x",
                                        "#",
                                        "##",
                                        "#@$#",
                                        "$D1$",
                                        "\\qc ",
                                        "#D2#"};
  constexpr std::size_t kCount = sizeof kPieces / sizeof kPieces[0];
  std::mt19937 random(5);
  FakePlatform fake;
  for (int round = 0; round < 2000; ++round) {
    std::string text = "{\\rtf1 ";
    for (std::size_t i = random() % 30; i > 0; --i) text += kPieces[random() % kCount];
    const Repair repair = RepairTemplate(FactsOf(text));
    bool fixed = false;
    for (const RepairNote& note : repair.notes) fixed = fixed || note.fixed;
    if (!fixed) {
      ASSERT_EQ(repair.text, text);
      continue;
    }
    std::string before = text;
    std::string after = repair.text;
    std::string delimiter = "#";
    const EngineError code = CompileDirectives(before, true, delimiter, fake);
    delimiter = "#";
    ASSERT_EQ(CompileDirectives(after, true, delimiter, fake), code) << text;
  }
}

class ScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        std::filesystem::temp_directory_path() /
        ("brindale-repair-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string Path(const char* name) const { return (folder_ / name).string(); }
  static void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::size_t Entries() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder_),
                                                  std::filesystem::directory_iterator()));
  }
  std::filesystem::path folder_;
};

// A data file that cannot be read would make every separator look unset.
TEST_F(ScratchFolder, FixWritesNothingWithoutItsDataFile) {
  FakePlatform fake;
  fake.AddFile("t", kRowsThenTotals);
  CheckRequest request;
  request.templateFile = "t";
  request.dataFile = "missing.txt";
  request.fixOutput = Path("out.rtf");
  std::ostringstream out;
  EXPECT_FALSE(RunFix(request, fake, fake, out));
  EXPECT_EQ(out.str(),
            "missing.txt: error: cannot open the data file: error 2; nothing was written\n");
  EXPECT_EQ(Entries(), 0u);
}

TEST_F(ScratchFolder, FixRefusesToWriteOverAnInputUnderAnyName) {
  const std::string rtf = "{\\rtf1 #NA{\\*\\bkmkstart b}ME#}";
  Write(Path("t.rtf"), rtf);
  Write(Path("d.txt"), "|0:NAME:x\n");
  std::filesystem::create_hard_link(Path("t.rtf"), Path("hard.rtf"));
  std::error_code error;
  std::filesystem::create_symlink(Path("d.txt"), Path("soft.txt"), error);
  const std::string spelled = (folder_ / "." / "t.rtf").string();
  for (const std::string& target :
       {Path("hard.rtf"), spelled, Path("d.txt"), error ? Path("d.txt") : Path("soft.txt")}) {
    ReadOnlyPlatform platform(RealEnginePlatform());
    CheckRequest request;
    request.templateFile = Path("t.rtf");
    request.dataFile = Path("d.txt");
    request.fixOutput = target;
    std::ostringstream out;
    EXPECT_FALSE(RunFix(request, platform, RealFrontEndPlatform(), out)) << target;
    EXPECT_NE(out.str().find("nothing was written"), std::string::npos) << out.str();
  }
  EXPECT_EQ(Read(Path("t.rtf")), rtf);
  EXPECT_EQ(Read(Path("d.txt")), "|0:NAME:x\n");
}

}  // namespace
}  // namespace brindale
