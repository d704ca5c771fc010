#include "app/check/structure.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/check/check.h"
#include "app/check/repair.h"
#include "platform/fake_platform.h"

namespace brindale {
namespace {

// The text with the places of every unit marked: "|" where a run that begins with the unit
// begins, "<" where a run that ends before it ends (only where a "\sect" lies between) and "@"
// where a part of the document begins; then the units' kinds (P paragraph, L list item, R row,
// with "^" for a page break before it).
std::string Marked(const std::string& rtf) {
  const Structure s = MapStructure(rtf, {}, {});
  std::vector<std::pair<std::size_t, char>> marks;
  std::string kinds;
  for (const Unit& u : s.units) {
    for (const Slot& slot : s.Slots(u.before)) marks.push_back({slot.offset, '|'});
    if (u.sectionBetween) {
      for (const Slot& slot : s.Slots(u.endBefore)) marks.push_back({slot.offset, '<'});
    }
    if (u.last) continue;
    kinds += u.kind == UnitKind::kRow ? 'R' : u.listItem ? 'L' : 'P';
    if (u.pageBreakBefore) kinds += '^';
  }
  for (std::size_t k = 1; k < s.docSections.size(); ++k) {
    for (const Slot& slot : s.Slots(s.docSections[k].before)) marks.push_back({slot.offset, '@'});
  }
  std::stable_sort(marks.begin(), marks.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  std::size_t at = 0;
  for (const auto& [offset, mark] : marks) {
    out.append(rtf, at, offset - at);
    out += mark;
    at = offset;
  }
  out.append(rtf, at, std::string::npos);
  return out + " " + kinds;
}

TEST(MapStructure, FindsTheUnitsAndThePlacesBetweenThem) {
  struct Row {
    const char* name;
    const char* rtf;
    const char* marked;
  };
  const Row rows[] = {
      {"paragraphs", "{\\rtf1 \\pard a\\par \\pard\\qc b\\par}",
       "{\\rtf1 |\\pard a\\par |\\pard\\qc b\\par|} PP"},
      {"words of the document stay before the first unit",
       "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 A;}}\\paperw100 \\pard a\\par}",
       "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 A;}}\\paperw100 |\\pard a\\par|} P"},
      {"a list item begins before its list text",
       "{\\rtf1 \\pard a\\par {\\listtext 1.\\tab}\\pard\\ls1 b\\par}",
       "{\\rtf1 |\\pard a\\par |{\\listtext 1.\\tab}\\pard\\ls1 b\\par|} PL"},
      {"LibreOffice's list text after the paragraph's reset",
       "{\\rtf1 \\par \\pard\\plain \\s18{\\listtext\\pard\\plain 1.\\tab}\\ls1 {\\loch\nx}\\par}",
       "{\\rtf1 |\\par |\\pard\\plain \\s18{\\listtext\\pard\\plain 1.\\tab}\\ls1 {\\loch\nx}\\par"
       "|} PL"},
      {"a row, and a paragraph in a cell is no unit of its own",
       "{\\rtf1 \\trowd\\cellx100\\pard\\intbl a\\par b\\cell\\row \\pard c\\par}",
       "{\\rtf1 |\\trowd\\cellx100\\pard\\intbl a\\par b\\cell\\row |\\pard c\\par|} RP"},
      {"a paragraph of its own group has places inside and outside it",
       "{\\rtf1 {\\pard a\\par}\n{\\pard b\\par}}",
       "{\\rtf1 |{|\\pard a\\par|}|\n{|\\pard b\\par|}|} PP"},
      {"a table in one group",
       "{\\rtf1 {\n\\trowd\\cellx1\\pard\\intbl a\\cell\\row\n"
       "\\trowd\\cellx1\\pard\\intbl b\\cell\\row}\\pard c\\par}",
       "{\\rtf1 |{|\n\\trowd\\cellx1\\pard\\intbl a\\cell\\row|\n"
       "\\trowd\\cellx1\\pard\\intbl b\\cell\\row|}|\\pard c\\par|} RRP"},
      {"destinations in a gap are passed over",
       "{\\rtf1 {\\header h\\par}{\\*\\bkmkstart x}\\pard a\\par}",
       "{\\rtf1 |{\\header h\\par}|{\\*\\bkmkstart x}|\\pard a\\par|} P"},
      {"a character word begins a unit", "{\\rtf1 \\pard a\\par \\b b\\par}",
       "{\\rtf1 |\\pard a\\par |\\b b\\par|} PP"},
      {"a document section: a run that begins in it begins after its definition, one that ends "
       "before it ends before the \\sect",
       "{\\rtf1 \\pard a\\par \\sect\\sectd\\cols2 \\pard b\\par}",
       "{\\rtf1 |\\pard a\\par <\\sect@\\sectd\\cols2 |\\pard b\\par|} PP"},
      {"a page break before", "{\\rtf1 \\pard\\pagebb a\\par \\pard b\\par}",
       "{\\rtf1 |\\pard\\pagebb a\\par |\\pard b\\par|} P^P"},
      {"a backslash and a line break end a paragraph", "{\\rtf1 a\\\n\\pard b\\par}",
       "{\\rtf1 |a\\\n|\\pard b\\par|} PP"},
      {"text without a paragraph mark", "{\\rtf1 \\pard a}", "{\\rtf1 |\\pard a} P"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Marked(row.rtf), row.marked) << row.name;
  }
}

TEST(MapStructure, PointsTellTheFormattingAndWhetherTheyAreInTheBody) {
  const std::string rtf = "{\\rtf1 \\pard\\qc{\\b x}y{\\header z}\\par}";
  const std::size_t inBold = rtf.find('x');
  const std::size_t after = rtf.find('y');
  const std::size_t header = rtf.find('z');
  const Structure s = MapStructure(rtf, {}, {inBold, after, header}, Keep::kFormatting);
  EXPECT_EQ(s.points[0].character, "b=;");
  EXPECT_EQ(s.points[1].character, "");
  EXPECT_EQ(s.points[0].paragraph, s.points[1].paragraph);
  EXPECT_NE(s.points[1].paragraph, "");
  EXPECT_TRUE(s.points[1].inBody);
  EXPECT_FALSE(s.points[2].inBody);
  EXPECT_EQ(s.points[0].depth, s.points[1].depth + 1);
}

// Deep nesting of groups that each set a word of their own: the walk ends with every point
// right; its cost is measured by the bench, not here.
TEST(MapStructure, NestedGroupsRestoreWhatTheyChanged) {
  std::string rtf = "{\\rtf1 \\pard ";
  for (int i = 0; i < 3000; ++i)
    rtf +=
        "{\\brdr" + std::string(1, static_cast<char>('a' + i % 26)) + "x" + std::to_string(i) + " ";
  const std::size_t deep = rtf.size();
  rtf += "x";
  for (int i = 0; i < 3000; ++i) rtf += "}";
  const std::size_t outside = rtf.size();
  rtf += "y\\par}";
  const Structure s = MapStructure(rtf, {}, {deep, outside}, Keep::kFormatting);
  EXPECT_EQ(s.points[0].depth, 3001);
  EXPECT_EQ(s.points[1].paragraph, "");
  EXPECT_NE(s.points[0].paragraph, "");
}

RepairFacts FactsOf(const std::string& rtf) {
  FakePlatform fake;
  fake.AddFile("t", rtf);
  CheckRequest request;
  request.templateFile = "t";
  RepairFacts facts;
  EXPECT_TRUE(CollectRepairFacts(request, fake, facts));
  return facts;
}

// A section with a difference between its two ends shows what the walk must tell apart; one
// whose ends differ only in what does not format must not be warned.
TEST(SectionFaults, SeeDifferencesOnEitherSide) {
  struct Row {
    const char* name;
    const char* first;
    const char* second;
    bool fault;
  };
  // Each end is written as the repair writes it, so that it drops only its own "}{".
  const Row rows[] = {
      {"a tab is text, no formatting", "\\pard{#D1#}{}\\tab a", "\\pard{#D1#}{}b", false},
      {"text in a destination", "\\pard{\\*\\x \\b}{#D1#}{}a", "\\pard{#D1#}{}b", false},
      {"a group inside a hidden group", "\\pard{\\*\\x {\\b y}}{#D1#}{}a", "\\pard{#D1#}{}b",
       false},
      {"a hex escape before a control word", "\\pard \\'41\\b {#D1#}{}a", "\\pard\\plain{#D1#}{}b",
       true},
      {"a destination word that is not first", "\\pard{\\b\\header {#D1#}{}}a", "\\pard{#D1#}{}b",
       true},
      {"\\plain clears the characters", "\\pard\\b\\plain{#D1#}{}a", "\\pard{#D1#}{}b", false},
      {"a character word ends a row definition and is no part of it",
       "\\trowd\\cellx1\\b\\pard\\intbl{#D1#}{}a\\cell\\row",
       "\\trowd\\cellx1\\pard\\intbl{#D1#}{}b\\cell\\row", false},
      {"\\par in a cell", "\\trowd\\cellx1\\pard\\intbl a\\par{#D1#}{}b\\cell\\row",
       "\\trowd\\cellx1\\pard\\intbl{#D1#}{}c\\cell\\row", false},
      {"unit starts in different groups", "\\pard a\\par {#D1#}{}", "{\\pard b\\par {#D1#}{}}",
       true},
      {"a list item's number is no text", "{\\listtext 1.}\\pard\\ls1{#D1#}{}a",
       "{\\listtext 2.}\\pard\\ls1{#D1#}{}b", false},
  };
  for (const Row& row : rows) {
    const std::string rtf = std::string("{\\rtf1 ") + row.first + "\\par " + row.second + "\\par}";
    const RepairFacts facts = FactsOf(rtf);
    EXPECT_EQ(FindSectionFaults(facts.text, facts.directives, facts.sections).size(),
              row.fault ? 1u : 0u)
        << row.name;
  }
}

// A part of the document that runs on from the page before, and the word that says so, which the
// repair takes out of the first part.
TEST(MapStructure, FindsThePartsThatRunOnAndTheirWords) {
  struct Row {
    const char* name;
    const char* rtf;
    std::vector<const char*> runsOn;  // of each part: its word, or "" when it breaks the page
  };
  const Row rows[] = {
      {"LibreOffice's first part",
       "{\\rtf1 \\sectd\\sbknone\\pgndec \\pard a\\par}",
       {"\\sbknone"}},
      {"its delimiting space goes with it",
       "{\\rtf1 \\sectd\\sbknone \\pard a\\par}",
       {"\\sbknone "}},
      {"the last word counts", "{\\rtf1 \\sectd\\sbknone\\sbkpage \\pard a\\par}", {""}},
      {"a column break runs on too",
       "{\\rtf1 \\pard a\\par \\sect\\sectd\\sbkcol \\pard b\\par}",
       {"", "\\sbkcol "}},
      {"a word in a destination is none of the part's",
       "{\\rtf1 {\\*\\x \\sbknone}\\pard a\\par}",
       {""}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string rtf = row.rtf;
    const Structure s = MapStructure(rtf, {}, {});
    ASSERT_EQ(s.docSections.size(), row.runsOn.size());
    for (std::size_t k = 0; k < s.docSections.size(); ++k) {
      const DocSection& part = s.docSections[k];
      EXPECT_EQ(part.breaksPage, *row.runsOn[k] == 0);
      EXPECT_EQ(part.runsOnFrom == kNone
                    ? std::string()
                    : rtf.substr(part.runsOnFrom, part.runsOnTo - part.runsOnFrom),
                row.runsOn[k]);
    }
  }
}

// The formatting walk stops after its last point: every point is the one a walk over the whole
// text finds, on random templates over the bytes of control words, groups, directives and text.
TEST(MapFormatting, StopsAfterItsLastPointWithTheSamePoints) {
  const std::vector<std::string> pieces = {
      "\\pard", "\\pagebb", "\\b",    "\\b0",      "\\trowd", "\\cellx1", "\\intbl", "\\cell",
      "\\row",  "\\par",    "\\sect", "\\sbknone", "\\qc",    "{",        "}",       "{\\*\\x ",
      " ",      "a",        "#A#",    "#D1#",      "#D2#",    "\\'41",    "\\\n",    "1",
      "-",      "\x02",     "\x03",   "\xe9",      "#@$#",    "$B$"};
  std::mt19937 random(7);
  for (int round = 0; round < 500; ++round) {
    std::string rtf = "{\\rtf1 ";
    const std::size_t count = random() % 40;
    for (std::size_t k = 0; k < count; ++k) rtf += pieces[random() % pieces.size()];
    const RepairFacts facts = FactsOf(rtf);
    std::vector<std::size_t> queries;
    for (std::size_t k = random() % 4; k > 0; --k) queries.push_back(random() % (rtf.size() + 1));
    std::vector<SkippedRange> skip;
    for (const Directive& d : facts.directives) {
      if (d.open == kNone) continue;
      const bool field = d.kind == DirectiveKind::kField;
      skip.push_back({d.open, field ? std::max(d.keptFrom, d.end) : d.end,
                      !field && d.kind != DirectiveKind::kDelimiter});
    }
    const Structure whole = MapStructure(facts.text, skip, queries, Keep::kFormatting);
    const Structure cut = MapFormatting(facts.text, facts.directives, queries);
    ASSERT_EQ(cut.points.size(), queries.size());
    for (std::size_t k = 0; k < queries.size(); ++k) {
      const StructurePoint& a = whole.points[k];
      const StructurePoint& b = cut.points[k];
      SCOPED_TRACE(rtf + " at " + std::to_string(queries[k]));
      EXPECT_EQ(a.paragraph, b.paragraph);
      EXPECT_EQ(a.character, b.character);
      EXPECT_EQ(a.rowDef.data(), b.rowDef.data());
      EXPECT_EQ(a.rowDef.size(), b.rowDef.size());
      EXPECT_EQ(a.inRow, b.inRow);
      EXPECT_EQ(a.atUnitStart, b.atUnitStart);
      EXPECT_EQ(a.inBody, b.inBody);
      EXPECT_EQ(a.hiddenFrom, b.hiddenFrom);
      EXPECT_EQ(a.depth, b.depth);
      EXPECT_EQ(a.group, b.group);
      EXPECT_EQ(a.visible, b.visible);
      EXPECT_EQ(a.unitsEnded, b.unitsEnded);
    }
  }
}

// The page break or list membership set before the opening directive only is what copies after
// the first lose, and a section begun in a text box leaves the box after the first copy: the
// warning says so, since with records that is what the reader sees.
TEST(SectionFaults, SayWhatCopiesAfterTheFirstLose) {
  struct Row {
    const char* name;
    const char* rtf;
    bool pageBreak;
    bool listItem;
    bool destination;
  };
  const Row rows[] = {
      {"a letter per page", "\\pard\\pagebb #D1#Dear #N#,\\par\\pard Text.\\par\\pard #D1#\\par",
       true, false, false},
      {"a numbered item", "{\\listtext 1.\\tab}\\pard\\ls1 #D1##N#\\par\\pard #D1#\\par", false,
       true, false},
      {"a page break on both ends",
       "\\pard\\pagebb\\sb240 x#D1##N#a\\par\\pard\\pagebb y#D1#b\\par", false, false, false},
      {"spaced only", "\\pard\\sb240 x#D1##N#a\\par\\pard y#D1#b\\par", false, false, false},
      {"opened in a text box, closed in the body",
       "\\pard{\\shp{\\*\\shpinst{\\shptxt\\pard #D1##N#\\par}}}Card\\par\\pard #D1#\\par", false,
       false, true},
      {"opened in the body, closed in a footnote",
       "\\pard #D1##N#\\par\\pard x{\\footnote\\pard #D1#y\\par}\\par", false, false, true},
  };
  for (const Row& row : rows) {
    const RepairFacts facts = FactsOf(std::string("{\\rtf1 ") + row.rtf + "}");
    const auto faults = FindSectionFaults(facts.text, facts.directives, facts.sections);
    ASSERT_EQ(faults.size(), 1u) << row.name;
    EXPECT_EQ(faults[0].losesPageBreak, row.pageBreak) << row.name;
    EXPECT_EQ(faults[0].losesListItem, row.listItem) << row.name;
    EXPECT_EQ(faults[0].leavesDestination, row.destination) << row.name;
    const std::string text = SectionFaultText(faults[0], 1, true);
    EXPECT_EQ(text.find("loses the page break") != std::string::npos, row.pageBreak) << text;
    EXPECT_EQ(text.find("lose their number or bullet") != std::string::npos, row.listItem) << text;
    EXPECT_EQ(text.find("only the first record lies inside") != std::string::npos, row.destination)
        << text;
  }
}

// A column break between a section's own text splits every record over two columns; at its
// start or end it gives each record a column, and outside it, or in a destination, it is no
// part of the copies.
TEST(SectionFaults, FindColumnBreaksBetweenASectionsOwnText) {
  struct Row {
    const char* name;
    const char* body;
    int section;  // the field whose section holds the break, or 0
  };
  const Row rows[] = {
      {"AbiWord's paragraph of a break between a label's two lines",
       "\\sect\\sectd\\sbknone\\cols2 \\pard{#D1##N#}{\\par}\\pard{\\column }{\\par}"
       "\\pard{#C#}\\sect\\sectd\\sbknone \\pard{#D1#}x\\par",
       1},
      {"a break inside a paragraph", "\\pard{#D1##N#} and\\column  #C#\\par \\pard{#D1#}{}x\\par",
       1},
      {"a break at the start: a record a column",
       "\\pard{#D1#}{}{\\column }\\par \\pard #N#\\par \\pard{#D1#}{}x\\par", 0},
      {"a break at the end", "\\pard{#D1#}{}#N#\\par \\pard #C#\\column\\par \\pard{#D1#}{}x\\par",
       0},
      {"a break before the section",
       "\\pard a\\column b\\par \\pard{#D1#}{}#N#\\par \\pard{#D1#}{}x\\par", 0},
      {"a break in a footnote",
       "\\pard{#D1#}{}#N#{\\footnote a\\column b}\\par \\pard #C#\\par \\pard{#D1#}{}x\\par", 0},
      {"the second of two sections",
       "\\pard{#D1#}{}#N#\\par \\pard{#D1#}{}x\\par \\pard{#D2#}{}#A#\\par \\pard{\\column}\\par "
       "\\pard #B#\\par \\pard{#D2#}{}y\\par",
       2},
  };
  for (const Row& row : rows) {
    const std::string rtf = std::string("{\\rtf1 \\pard Head\\par ") + row.body + "}";
    const RepairFacts facts = FactsOf(rtf);
    const auto found = FindColumnBreaksInside(facts.text, facts.directives, facts.sections);
    ASSERT_EQ(found.size(), row.section != 0 ? 1u : 0u) << row.name;
    if (row.section == 0) continue;
    EXPECT_EQ(found[0].field, row.section) << row.name;
    EXPECT_EQ(rtf.substr(found[0].place, 7), "\\column") << row.name;
    EXPECT_NE(ColumnBreakText(found[0].field, 3).find("at line 3"), std::string::npos);
  }
}

}  // namespace
}  // namespace brindale
