#include "app/check/repair.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/check/check.h"
#include "app/check/read_only_platform.h"
#include "app/check/structure.h"
#include "app/check/text_positions.h"
#include "engine/probe.h"
#include "platform/fake_platform.h"
#include "tests/support/bytes.h"
#include "tests/support/check_findings.h"

namespace brindale {
namespace {

RepairFacts FactsOf(const std::string& rtf, const std::string& data = std::string()) {
  DroppingFake fake;  // the check merges the whole data, as a run does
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
  // In kRowsThenTotals the first row has cell edges at 1000 and 2000 and the last only at 2000,
  // hence kRowLayout. With equal edges but \ql against \qr the fault is kCell, and an end that
  // sits one group deeper than the start gives kGroups.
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
    // Stops the test on a wrong count, since faults[0] below needs an element.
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
    // Null asks for more than unchanged text: the repair must also return no notes. Rows that
    // repeat their template here, such as the one with "Items: ", only pin the text and leave
    // notes open.
    const char* repaired;
  };
  // The data decides whether a name right after the closing directive survives. With |1:A:x
  // nothing sets END, so #END# goes, while |0:END:e keeps it. With |0:X:1 the #S# goes, but #OPT#,
  // behind the opening directive, stays though it is unset too.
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

// Section ends go to the starts of the units their content covers, in one group, each written
// so that it drops only its own "}{"; where no such place exists the section stays and the note
// says why.
TEST(RepairTemplate, MovesSectionEndsToTheStartsOfTheirUnits) {
  struct Row {
    const char* name;
    const char* rtf;
    const char* repaired;  // nullptr: unchanged
    const char* refusal;   // nullptr: none
  };
  const Row rows[] = {
      {"bands",
       "{\\rtf1 \\trowd\\cellx1\\pard\\intbl{#D1##H#}\\cell\\row "
       "\\trowd\\cellx1\\pard\\intbl{#D1##D2##I#}\\cell\\row "
       "\\trowd\\cellx2\\pard\\intbl{#D2##D3#Total}\\cell\\row "
       "\\trowd\\cellx1\\pard\\intbl{#D3#}\\cell\\row \\pard T\\par}",
       "{\\rtf1 {#D1#}{}\\trowd\\cellx1\\pard\\intbl{#H#}\\cell\\row "
       "{#D1#}{}{#D2#}{}\\trowd\\cellx1\\pard\\intbl{#I#}\\cell\\row "
       "{#D2#}{}{#D3#}{}\\trowd\\cellx2\\pard\\intbl{Total}\\cell\\row "
       "{#D3#}{}\\trowd\\cellx1\\pard\\intbl{}\\cell\\row \\pard T\\par}",
       nullptr},
      {"list",
       "{\\rtf1 \\pard a\\par \\pard\\plain{\\listtext 1.\\tab}\\ls1 {#D1##A#}\\par "
       "\\pard\\plain{\\listtext 2.\\tab}\\ls1 {#D1#}\\par \\pard b\\par}",
       "{\\rtf1 \\pard a\\par {#D1#}{}\\pard\\plain{\\listtext 1.\\tab}\\ls1 {#A#}\\par "
       "{#D1#}{}\\pard\\plain{\\listtext 2.\\tab}\\ls1 {}\\par \\pard b\\par}",
       nullptr},
      {"heading",
       "{\\rtf1 {\\listtext 1.}\\pard\\ls1{#D1##A#}\\par {\\listtext "
       "2.}\\pard\\ls1{#D1##END#Heading:}\\par {\\listtext 1.}\\pard\\ls2{#D2##B#}\\par "
       "\\pard{#D2#}\\par}",
       "{\\rtf1 {\\listtext 1.}\\pard\\ls1{#D1##A#}\\par {\\listtext "
       "2.}\\pard\\ls1{#D1##END#Heading:}\\par {#D2#}{}{\\listtext 1.}\\pard\\ls2{#B#}\\par "
       "{#D2#}{}\\pard{}\\par}",
       nullptr},
      {"columns",
       "{\\rtf1 \\pard Labels\\par \\sect\\sectd\\sbknone\\cols2 \\pard{#D1##N#}\\par "
       "\\pard{#N2#}\\par \\sect\\sectd\\sbknone \\pard{#D1#}After\\par}",
       "{\\rtf1 \\pard Labels\\par \\sect\\sectd\\sbknone\\cols2 {#D1#}{}\\pard{#N#}\\par "
       "\\pard{#N2#}\\par {#D1#}{}\\sect\\sectd\\sbknone \\pard{}After\\par}",
       nullptr},
      {"pagebb",
       "{\\rtf1 \\pard Head\\par \\pard\\pagebb{#D1#Dear #W#,}\\par \\pard x\\par "
       "\\pard{#D1#}\\par}",
       "{\\rtf1 \\pard Head\\par {#D1#}{}\\pard{\\page}{Dear #W#,}\\par \\pard x\\par "
       "{#D1#}{}\\pard{}\\par}",
       nullptr},
      {"pandoc", "{\\rtf1 {\\pard a\\par}\n{\\pard #D1##X#\\par}\n{\\pard\\qc #D1#b\\par}}",
       "{\\rtf1 {\\pard a\\par}{#D1#}{}\n{\\pard #X#\\par}{#D1#}{}\n{\\pard\\qc b\\par}}", nullptr},
      {"pandoctable",
       "{\\rtf1 {\n\\trowd\\cellx1\n{{\\pard\\intbl #D1##A#\\par}\n\\cell}\n\\intbl\\row}\n{\\pard "
       "\\par}\n{\\pard #D1#Payable\\par}}",
       "{\\rtf1 {#D1#}{}{\n\\trowd\\cellx1\n{{\\pard\\intbl "
       "#A#\\par}\n\\cell}\n\\intbl\\row}{#D1#}{}\n{\\pard \\par}\n{\\pard Payable\\par}}",
       nullptr},
      {"abiword",
       "{\\rtf1 \\pard "
       "x\\par{\n\\trowd\\cellx1\n\\pard\\plain\\intbl{H}"
       "\\cell\\row\n\\trowd\\cellx1\n\\pard\\plain\\intbl{#D1##A#}\\cell\\row}\\pard\\plain{#D1#"
       "Payable}\\par}",
       "{\\rtf1 \\pard "
       "x\\par{\n\\trowd\\cellx1\n\\pard\\plain\\intbl{H}\\cell\\row{#D1#}{}"
       "\n\\trowd\\cellx1\n\\pard\\plain\\intbl{#A#}\\cell\\row{#D1#}{}}\\pard\\plain{Payable}"
       "\\par}",
       nullptr},
      {"fusion", "{\\rtf1 \\pard #NA{\\b ME}\\b0#5 EUR\\par}",
       "{\\rtf1 \\pard #NAME#{\\b }\\b0 5 EUR\\par}", nullptr},
      {"digit", "{\\rtf1 #@2#20\\fcharset20", "{\\rtf1 #@2#202\\fcharset 0", nullptr},
      {"docsections",
       "{\\rtf1 \\pard a\\par \\sect\\sectd\\sbkpage \\pard{#D1##N#}\\par \\sect\\sectd\\sbkpage "
       "\\pard{#N2#}\\par \\sect\\sectd \\pard{#D1#}x\\par}",
       "{\\rtf1 \\pard a\\par \\sect{#D1#}{}\\sectd\\sbkpage \\pard{#N#}\\par "
       "\\sect\\sectd\\sbkpage \\pard{#N2#}\\par \\sect{#D1#}{}\\sectd \\pard{}x\\par}",
       nullptr},
      {"a page break before at the start of the text stays, since a page break there would "
       "leave a page blank",
       "{\\rtf1 \\pard\\pagebb{#D1#Dear #W#,}\\par \\pard x\\par \\pard{#D1#}\\par}",
       "{\\rtf1 {#D1#}{}\\pard\\pagebb{Dear #W#,}\\par \\pard x\\par {#D1#}{}\\pard{}\\par}",
       nullptr},
      {"a page break before in the document's first part, which runs on: running on goes, since "
       "LibreOffice reads a page break in such a part as a new part with an empty paragraph",
       "{\\rtf1 \\sectd\\sbknone\\pgndec \\pard Head\\par \\pard\\pagebb{#D1#Dear #W#,}\\par "
       "\\pard x\\par \\pard{#D1#}\\par}",
       "{\\rtf1 \\sectd\\pgndec \\pard Head\\par {#D1#}{}\\pard{\\page}{Dear #W#,}\\par \\pard "
       "x\\par {#D1#}{}\\pard{}\\par}",
       nullptr},
      {"running on given as a column break goes too",
       "{\\rtf1 \\sectd\\sbkcol \\pard Head\\par \\pard\\pagebb{#D1#Dear #W#,}\\par \\pard "
       "x\\par \\pard{#D1#}\\par}",
       "{\\rtf1 \\sectd\\pard Head\\par {#D1#}{}\\pard{\\page}{Dear #W#,}\\par \\pard x\\par "
       "{#D1#}{}\\pard{}\\par}",
       nullptr},
      {"two letters in the first part take running on away once",
       "{\\rtf1 \\sectd\\sbknone \\pard Head\\par \\pard\\pagebb{#D1#Dear #W#,}\\par \\pard "
       "x\\par \\pard{#D1#}\\par \\pard\\pagebb{#D2#Dear #V#,}\\par \\pard y\\par "
       "\\pard{#D2#}\\par}",
       "{\\rtf1 \\sectd\\pard Head\\par {#D1#}{}\\pard{\\page}{Dear #W#,}\\par \\pard x\\par "
       "{#D1#}{}\\pard{}\\par {#D2#}{}\\pard{\\page}{Dear #V#,}\\par \\pard y\\par "
       "{#D2#}{}\\pard{}\\par}",
       nullptr},
      {"in a later part that runs on the page break before stays: running on shows there",
       "{\\rtf1 \\pard a\\par \\sect\\sectd\\sbknone \\pard Head\\par \\pard\\pagebb{#D1#Dear "
       "#W#,}\\par \\pard x\\par \\pard{#D1#}\\par}",
       "{\\rtf1 \\pard a\\par \\sect\\sectd\\sbknone \\pard Head\\par {#D1#}{}\\pard\\pagebb{Dear "
       "#W#,}\\par \\pard x\\par {#D1#}{}\\pard{}\\par}",
       nullptr},
      {"a paragraph of a page break alone goes with the paragraph after it",
       "{\\rtf1 \\pard a\\par \\pard{\\page }{\\par}\\pard{#D1##A#}{\\par}\\pard{#D1#}x\\par}",
       "{\\rtf1 \\pard a\\par {#D1#}{}\\pard{\\page "
       "}{\\par}\\pard{#A#}{\\par}{#D1#}{}\\pard{}x\\par}",
       nullptr},
      {"a paragraph ended by the section break gets a paragraph mark of its own",
       "{\\rtf1 \\pard a\\par \\sect\\sectd\\cols2 \\pard{#D1##A#}\\par \\pard{#B#}\n\\sect\\sectd "
       "\\pard{#D1#}x\\par}",
       "{\\rtf1 \\pard a\\par \\sect\\sectd\\cols2 {#D1#}{}\\pard{#A#}\\par \\pard{#B#}\n\\par "
       "{#D1#}{}\\sect\\sectd \\pard{}x\\par}",
       nullptr},
      {"typed bullet",
       "{\\rtf1 {\\pard a\\par}\n{\\pard \\fi-360 \\bullet \\tab #D1##N#\\par}\n{\\pard "
       "#D1#Total\\par}}",
       "{\\rtf1 {\\pard a\\par}{#D1#}{}\n{\\pard \\fi-360 \\bullet \\tab "
       "#N#\\par}{#D1#}{}\n{\\pard Total\\par}}",
       nullptr},
      // A typed 1 becomes a number the reader counts, so that the copies count on.
      {"typed number",
       "{\\rtf1 {\\pard a\\par}\n{\\pard \\fi-360 1.\\tab #D1##N#\\par}\n{\\pard #D1#Total\\par}}",
       "{\\rtf1 {\\pard a\\par}{#D1#}{}\n{\\pard \\fi-360 {\\field{\\*\\fldinst SEQ BrindaleList1 "
       "\\\\* ARABIC}{\\fldrslt 1}}.\\tab #N#\\par}{#D1#}{}\n{\\pard Total\\par}}",
       nullptr},
      {"typed number and parenthesis, field 3",
       "{\\rtf1 {\\pard a\\par}\n{\\pard\\b 1)\\tab #D3##N#\\par}\n{\\pard #D3#Total\\par}}",
       "{\\rtf1 {\\pard a\\par}{#D3#}{}\n{\\pard\\b {\\field{\\*\\fldinst SEQ BrindaleList3 "
       "\\\\* ARABIC}{\\fldrslt 1}})\\tab #N#\\par}{#D3#}{}\n{\\pard Total\\par}}",
       nullptr},
      // A list that counts from elsewhere, in letters, or in a table cell keeps its refusal.
      {"typed number 2",
       "{\\rtf1 {\\pard a\\par}\n{\\pard \\fi-360 2.\\tab #D1##N#\\par}\n{\\pard #D1#Total\\par}}",
       nullptr, "the item's number is typed text in the paragraph (pandoc wri"},
      {"typed number 10",
       "{\\rtf1 {\\pard a\\par}\n{\\pard \\fi-360 10.\\tab #D1##N#\\par}\n{\\pard "
       "#D1#Total\\par}}",
       nullptr, "the item's number is typed text in the paragraph (pandoc wri"},
      {"typed letter",
       "{\\rtf1 {\\pard a\\par}\n{\\pard \\fi-360 a.\\tab #D1##N#\\par}\n{\\pard #D1#Total\\par}}",
       nullptr, "the item's number is typed text in the paragraph (pandoc wri"},
      {"typed number, delimiter in the field's words",
       "{\\rtf1 #@L#{\\pard a\\par}\n{\\pard \\fi-360 1.\\tab LD1LLNL\\par}\n{\\pard "
       "LD1LTota\\par}}",
       nullptr, "the field that would count it spells the delimiter L"},
      {"typed number in a row",
       "{\\rtf1 {\\pard a\\par}\n{\\trowd\\cellx1\\pard\\intbl 1.\\tab "
       "#D1##N#\\cell\\row}\n{\\pard "
       "#D1#Total\\par}}",
       nullptr, "the item's number is typed text in the paragraph (pandoc wri"},
      {"band keeps table end",
       "{\\rtf1 {\\trowd\\cellx1\\pard\\intbl #D1##I#\\cell\\row}\n{\\trowd\\cellx1\\pard\\intbl "
       "#D1##D2#Total\\cell\\row}\n{\\pard \\par}\n{\\pard #D2#x\\par}}",
       "{\\rtf1 {#D1#}{}{\\trowd\\cellx1\\pard\\intbl "
       "#I#\\cell\\row}{#D1#}{}{#D2#}{}\n{\\trowd\\cellx1\\pard\\intbl Total\\cell\\row}\n{\\pard "
       "\\par}{#D2#}{}\n{\\pard x\\par}}",
       nullptr},
      {"bands in the group of a table: where they meet, the table's group is closed before "
       "both directives and opened again after both, so that every copy lies in the group of "
       "the one before",
       "{\\rtf1 \\pard\\b{#D1##G#}\\par{\n\\trowd\\cellx1\n\\pard\\plain\\intbl{H}\\cell\\row\n"
       "\\trowd\\cellx1\n\\pard\\plain\\intbl{#D1##D2##I#}\\cell\\row\n\\trowd\\cellx1\n"
       "\\pard\\plain\\intbl{#D2##D3#Total}\\cell\\row}\\par\n\\pard\\plain{#D3#}End\\par}",
       "{\\rtf1 {#D1#}{}\\pard\\b{#G#}\\par{\n\\trowd\\cellx1\n\\pard\\plain\\intbl{H}\\cell\\row}"
       "{#D1#}{}{#D2#}{}{\n\\trowd\\cellx1\n\\pard\\plain\\intbl{#I#}\\cell\\row}{#D2#}{}{#D3#}{}{"
       "\n"
       "\\trowd\\cellx1\n\\pard\\plain\\intbl{Total}\\cell\\row}\\par{#D3#}{}\n\\pard\\plain{}"
       "End\\par}",
       nullptr},
      {"bands that cannot all lie in one group: the last row sets no paragraph of its own",
       "{\\rtf1 \\pard\\b{#D1##G#}\\par{\\trowd\\cellx1\\pard\\plain\\intbl{H}\\cell\\row"
       "\\trowd\\cellx1\\pard\\plain\\intbl{#D1##D2##I#}\\cell\\row\\trowd\\cellx1\\pard\\plain"
       "\\intbl{#D2##D3#Total}\\cell\\row\\trowd\\cellx1\\intbl{#D3#}F\\cell\\row}\\pard\\plain "
       "End\\par}",
       nullptr, "sections 1, 2 and 3 follow one another at one place"},
      {"bands that need no move stay as they are while another section moves",
       "{\\rtf1 \\pard{#D1#}{}a\\par {#D1#}{}{#D2#}{}\\pard b\\par {#D2#}{}\\pard c\\par "
       "\\pard\\b{#D3##X#}\\par\\pard\\plain{#D3#}y\\par}",
       "{\\rtf1 \\pard{#D1#}{}a\\par {#D1#}{}{#D2#}{}\\pard b\\par {#D2#}{}\\pard c\\par "
       "{#D3#}{}\\pard\\b{#X#}\\par{#D3#}{}\\pard\\plain{}y\\par}",
       nullptr},
      {"AbiWord's labels in three columns: the last label's paragraph ends at the \\sect",
       "{\\rtf1 "
       "\\sectd\\sbknone\\colsx360\\ltrsect\n\\pard\\plain\\ql\\s30{\\s30\\b{\\*\\listtag0}#TITLE#}"
       "\n\\sect\\sectd\\sbknone\\cols3\\colsx565\\ltrsect\n\\pard\\plain\\ql\\s36{\\s36\\b{\\*"
       "\\listtag0}#D1##NAME#}{\\s36\\b{\\*\\listtag0}\\par}\n\\pard\\plain\\ql\\sa679\\s37{\\s37{"
       "\\*\\listtag0}#CITY#}\n\\sect\\sectd\\sbknone\\colsx360\\ltrsect\n\\pard\\plain\\ql\\s41{"
       "\\s41{\\*\\listtag0}#D1##NOTE#}{\\s41{\\*\\listtag0}\\par}}",
       "{\\rtf1 "
       "\\sectd\\sbknone\\colsx360\\ltrsect\n\\pard\\plain\\ql\\s30{\\s30\\b{\\*\\listtag0}#TITLE#}"
       "\n\\sect\\sectd\\sbknone\\cols3\\colsx565\\ltrsect{#D1#}{}\n\\pard\\plain\\ql\\s36{"
       "\\s36\\b{\\*\\listtag0}#NAME#}{\\s36\\b{\\*\\listtag0}\\par}"
       "\n\\pard\\plain\\ql\\sa679\\s37{\\s37{\\*\\listtag0}#CITY#}\n\\par "
       "{#D1#}{}\\sect\\sectd\\sbknone\\colsx360\\ltrsect\n\\pard\\plain\\ql\\s41{\\s41{\\*"
       "\\listtag0}#NOTE#}{\\s41{\\*\\listtag0}\\par}}",
       nullptr},
      {"two strays", "{\\rtf1 #D#i#D#x}", "{\\rtf1 {#D#}{}i{#D#}{}x}", nullptr},
      {"textbefore", "{\\rtf1 \\pard Items: {#D1##A#}\\par\\pard\\b{#D1##B#}\\par}", nullptr,
       "text stands before the opening directive in its paragraph or row"},
      {"header", "{\\rtf1 {\\header \\pard{#D1##A#}\\par}\\pard\\b{#D1#}x\\par}", nullptr,
       "its field directives lie in a header, footer, footnote or other text outside the body"},
      {"ontheway",
       "{\\rtf1 \\pard a\\par \\pard\\b{#D2#}{#D1##A#}\\par\\pard{#D1#}x\\par\\pard{#D2#}\\par}",
       "{\\rtf1 \\pard a\\par "
       "{#D2#}{}{#D1#}{}\\pard\\b{}{#A#}\\par{#D1#}{}\\pard{}x\\par{#D2#}{}\\pard{}\\par}",
       nullptr},
      {"textbeforeclose", "{\\rtf1 \\pard\\b{#D1##A#}\\par\\pard\\plain x{#D1##B#}\\par}", nullptr,
       "text stands before the closing directive in its paragraph or row"},
      {"twodelims", "{\\rtf1 \\pard\\b{#D1##A#}\\par\\pard\\plain #@$#{$D1$}\\par}", nullptr,
       "its field directives are written with another delimiter"},
      {"fieldontheway", "{\\rtf1 \\pard\\b{#D0#}{}{#D1##A#}\\par\\pard\\plain{#D1#}x\\par}",
       nullptr, "another field directive lies on the way"},
      {"delimontheway", "{\\rtf1 \\pard\\b #@$#{$D1$$A$}\\par\\pard\\plain{$D1$}x\\par}", nullptr,
       "a delimiter change lies between its old and new place"},
      {"abisplit",
       "{\\rtf1 "
       "\\pard\\b{#D1##A#}x\\par{\n\\trowd\\cellx1\n\\pard\\plain\\intbl{H}"
       "\\cell\\row\n\\trowd\\cellx1\n\\pard\\plain\\intbl{#D1#}{}B\\cell\\row}\\pard\\plain "
       "z\\par}",
       "{\\rtf1 "
       "{#D1#}{}\\pard\\b{#A#}x\\par{\n\\trowd\\cellx1\n\\pard\\plain\\intbl{H}\\cell\\row}{#D1#}{}"
       "{\n\\trowd\\cellx1\n\\pard\\plain\\intbl{}{}B\\cell\\row}\\pard\\plain z\\par}",
       nullptr},
      {"nosplit",
       "{\\rtf1 "
       "\\pard\\b{#D1##A#}x\\par{\\qc\n\\trowd\\cellx1\n\\pard\\intbl{H}"
       "\\cell\\row\n\\trowd\\cellx1\n\\pard\\intbl{#D1#}{}B\\cell\\row}\\pard\\plain z\\par}",
       "{\\rtf1 "
       "{#D1#}{}\\pard\\b{#A#}x\\par{\\qc\n\\trowd\\cellx1\n\\pard\\intbl{H}\\cell\\row}{#D1#}{}{"
       "\n\\trowd\\cellx1\n\\pard\\intbl{}{}B\\cell\\row}\\pard\\plain z\\par}",
       nullptr},
      {"indrop", "{\\rtf1 \\pard x\\par {#D0#}\\pard\\b{#D1##A#}\\par\\pard\\plain{#D1#}y\\par}",
       nullptr, "the new place lies in what another field directive drops"},
      {"nosplit2",
       "{\\rtf1 "
       "\\pard\\b{#D1##A#}x\\par{\\i\n\\trowd\\cellx1\n\\pard\\intbl{H}"
       "\\cell\\row\n\\trowd\\cellx1\n\\pard\\intbl{#D1#}{}B\\cell\\row}\\pard\\plain z\\par}",
       nullptr,
       "its new ends would lie in different groups, which cannot be closed and opened again around "
       "them without changing the formatting"},
      {"empty2", "{\\rtf1 \\pard{\\b{#D1#}{}}{#D1#}{}x\\par}", nullptr,
       "it would hold no paragraph or row"},
      {"sepkept", "{\\rtf1 \\pard\\b{#D1##A#}\\par\\pard\\plain{#D1##END#}Tail\\par}",
       "{\\rtf1 {#D1#}{}\\pard\\b{#A#}\\par{#D1#}{}\\pard\\plain{#END#}Tail\\par}", nullptr},
      // A card typed in a text box: the copies are of the paragraph the box is anchored to.
      {"textbox",
       "{\\rtf1 \\pard a\\par \\pard{\\field{\\fldrslt{\\shp{\\*\\shpinst{\\shptxt "
       "\\pard{#D1##A#}\\par}}}}}"
       "Card\\par\\pard{#D1#}x\\par}",
       "{\\rtf1 \\pard a\\par {#D1#}{}\\pard{\\field{\\fldrslt{\\shp{\\*\\shpinst{\\shptxt "
       "\\pard{#A#}\\par}}}}}Card\\par{#D1#}{}\\pard{}x\\par}",
       nullptr},
      // AbiWord writes the box after its paragraph's text.
      {"textboxaftertext",
       "{\\rtf1 \\pard Card{\\shp{\\*\\shpinst{\\shptxt "
       "\\pard{#D1##A#}\\par}}}\\par\\pard{#D1#}x\\par}",
       "{\\rtf1 {#D1#}{}\\pard Card{\\shp{\\*\\shpinst{\\shptxt "
       "\\pard{#A#}\\par}}}\\par{#D1#}{}\\pard{}"
       "x\\par}",
       nullptr},
      {"footnote", "{\\rtf1 \\pard a{\\footnote \\pard{#D1##A#}\\par}\\par\\pard{#D1#}x\\par}",
       nullptr,
       "its field directives lie in a header, footer, footnote or other text outside the body"},
      {"closedinabox",
       "{\\rtf1 \\pard{#D1##A#}\\par\\pard{\\shp{\\*\\shpinst{\\shptxt \\pard{#D1#}\\par}}}x\\par}",
       nullptr,
       "its field directives lie in a header, footer, footnote or other text outside the body"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Repair repair = RepairTemplate(FactsOf(row.rtf));
    EXPECT_EQ(repair.text, row.repaired != nullptr ? row.repaired : row.rtf);
    bool refused = false;
    for (const RepairNote& note : repair.notes) {
      if (note.fixed) continue;
      refused = true;
      if (row.refusal != nullptr) {
        EXPECT_NE(note.text.find(row.refusal), std::string::npos) << note.text;
      }
    }
    EXPECT_EQ(refused, row.refusal != nullptr);
    if (row.repaired == nullptr) continue;
    // What it wrote is sound to the check, and a second run changes nothing.
    const RepairFacts again = FactsOf(repair.text);
    EXPECT_TRUE(FindSectionFaults(again.text, again.directives, again.sections).empty());
    const Repair second = RepairTemplate(again);
    EXPECT_EQ(second.text, repair.text);
    for (const RepairNote& note : second.notes) EXPECT_FALSE(note.fixed) << note.text;
  }
}

// A page break directive in the document's first part, when that part runs on from the page
// before: LibreOffice reads the page break as a new part with an empty line at the top of the
// page, and at the start of the document running on shows nothing, so the word goes; once.
TEST(RepairTemplate, TakesRunningOnOutOfTheFirstPartForAPageBreak) {
  struct Row {
    const char* name;
    const char* rtf;
    const char* repaired;  // nullptr: unchanged
    bool warned;           // the check tells what LibreOffice shows
  };
  const Row rows[] = {
      {"LibreOffice's first part", "{\\rtf1 \\sectd\\sbknone\\pgndec \\pard Head #EOP#\\par}",
       "{\\rtf1 \\sectd\\pgndec \\pard Head #EOP#\\par}", true},
      {"after a section, in the tail",
       "{\\rtf1 \\sectd\\sbknone \\pard{#D1##N#}\\par \\pard{#D1#}\\par \\pard #EOP#T\\par}",
       "{\\rtf1 \\sectd\\pard{#D1##N#}\\par \\pard{#D1#}\\par \\pard #EOP#T\\par}", true},
      {"with a letter's page break written at its start too, the word goes once",
       "{\\rtf1 \\sectd\\sbknone \\pard Head\\par \\pard\\pagebb{#D1#Dear #W#,}\\par \\pard x "
       "#EOP#\\par \\pard{#D1#}\\par}",
       "{\\rtf1 \\sectd\\pard Head\\par {#D1#}{}\\pard{\\page}{Dear #W#,}\\par \\pard x "
       "#EOP#\\par {#D1#}{}\\pard{}\\par}",
       true},
      {"a later part that runs on shows running on",
       "{\\rtf1 \\pard a\\par \\sect\\sectd\\sbknone \\pard Head #EOP#\\par}", nullptr, true},
      {"a part that breaks the page", "{\\rtf1 \\sectd\\sbkpage \\pard Head #EOP#\\par}", nullptr,
       false},
      {"a page break in the header is no page break of the body",
       "{\\rtf1 \\sectd\\sbknone {\\header #EOP#}\\pard Head\\par}", nullptr, false},
      {"no page break", "{\\rtf1 \\sectd\\sbknone \\pard Head #A#\\par}", nullptr, false},
      {"a column break is no running on LibreOffice reads so",
       "{\\rtf1 \\sectd\\sbkcol \\pard Head #EOP#\\par}", nullptr, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Repair repair = RepairTemplate(FactsOf(row.rtf));
    EXPECT_EQ(repair.text, row.repaired != nullptr ? row.repaired : row.rtf);
    const Repair again = RepairTemplate(FactsOf(repair.text));
    EXPECT_EQ(again.text, repair.text);
    // --fix is offered only where it repairs.
    const std::string findings = Findings(row.rtf, nullptr);
    EXPECT_EQ(findings.find("the next page begins with an empty line") != kNone, row.warned)
        << findings;
    EXPECT_EQ(findings.find("(--fix takes \\sbknone") != kNone, row.repaired != nullptr)
        << findings;
  }
}

// What the repair's fuzz target found: each input is repaired the way it is now (or left as it
// was), and the repaired copy is left as it is.
TEST(RepairTemplate, KeepsWhatTheFuzzerFoundRepaired) {
  struct Row {
    const char* name;
    const char* rtf;
    const char* data;      // nullptr: none
    const char* repaired;  // nullptr: unchanged
  };
  const Row rows[] = {
      {"a directive whose delimiter a backslash escapes", "{\\rtf1 \\#2\\u#", nullptr, nullptr},
      {"a directive that begins inside a hex escape", "{\\rtf1 \\'#2\\d#", nullptr, nullptr},
      {"a control word right before a broken name", "{\\rtf1 \\p#s\\w#D", nullptr,
       "{\\rtf1 \\p#s#\\w D"},
      {"a name whose formatting opens a destination", "{\\rtf1 #r{\\*D#D", nullptr, nullptr},
      {"a place where another field directive's drop would end", "{\\rtf1 #D2#{#D#t\\row#D2#",
       nullptr, nullptr},
      {"a stray field directive where a section end's drop stops", "{\\rtf1 #D2# #D#0\\\n#D2#}",
       nullptr, nullptr},
      {"two stray field directives one after the other", "{\\rtf1 #D#i#D#x}", nullptr,
       "{\\rtf1 {#D#}{}i{#D#}{}x}"},
      {"a name with a brace of another group", "{\\rtf1 {#D1##}B\\A#\\par#D1#", nullptr, nullptr},
      {"a section end after a stray field directive",
       "{\\rtf1 #D2#\xFF"
       "#D#0\\\n#D2#}",
       nullptr, nullptr},
      {"a section break that ends a cell paragraph",
       "{\\rtf1 \\intbl#D1#\xFF"
       "\\sect{#D1#",
       nullptr, nullptr},
      {"a stray drop holding an unpaired brace before a section",
       "{\\rtf1 {\n{{#D1#{\x01"
       "}}}i\\row}{\n\\trowd \\trgaph120\n\\cellx4320\\cellx8640\n\\trkeep\\intbl\n{\n{{\\ql "
       "\\f0\\sa0 \\li0\\fi0 #D2##IT#}}l}\n}\\row}\n{\\trowd "
       "\\trgaph120\n\\cellx4320\\cellx8640\n\\trkeep\\intbl\n{{{\\ql \\f0 \\sa0 \\li0\\fi0#D2#",
       nullptr, nullptr},
      {"bands of which the last has text before its directive: in the copy, the bands that stay "
       "have nothing to align",
       "{\\rtf1 \\trowd\\cellx1\\pard\\intbl{#D1##H#}\\cell\\row "
       "\\trowd\\cellx1\\pard\\intbl{#D1##D2##I#}\\cell\\row "
       "\\trowd\\cellx2\\pard\\intbl{#D2#T#D3#otal}\\cell\\row "
       "\\trowd\\cellx1\\pard\\intbl{#D3#}\\cell\\row \\pard T\\par}",
       nullptr,
       "{\\rtf1 {#D1#}{}\\trowd\\cellx1\\pard\\intbl{#H#}\\cell\\row "
       "{#D1#}{}{#D2#}{}\\trowd\\cellx1\\pard\\intbl{#I#}\\cell\\row "
       "{#D2#}{}\\trowd\\cellx2\\pard\\intbl{T#D3#otal}\\cell\\row "
       "\\trowd\\cellx1\\pard\\intbl{#D3#}\\cell\\row \\pard T\\par}"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string data = row.data != nullptr ? row.data : "";
    const Repair repair = RepairTemplate(FactsOf(row.rtf, data));
    const std::string expected = row.repaired != nullptr ? row.repaired : row.rtf;
    EXPECT_EQ(repair.text, expected);
    const Repair again = RepairTemplate(FactsOf(repair.text, data));
    EXPECT_EQ(again.text, repair.text);
    for (const RepairNote& note : again.notes) EXPECT_FALSE(note.fixed) << note.text;
  }
}

// The checker offers --fix for a section only where the repair moves it.
// A band of rows followed by the table's end and the empty paragraph a word processor writes
// after a table: a totals band, one record per group, keeps them and ends its group's table; a
// band whose records come one after another (a group's items with no totals band) ends before
// them, or each record would be a table of its own.
TEST(RepairTemplate, ABandWhoseRecordsFollowEachOtherKeepsItsRowsInOneTable) {
  const std::string twoBands =
      "{\\rtf1 \\pard T\\par \\pard{#D1#G #G#}\\par \\trowd\\cellx1\\pard\\intbl "
      "H\\cell\\row \\trowd\\cellx1\\pard\\intbl{#D1##D2##I#}\\cell\\row \\pard\\par "
      "\\pard{#D2#}End\\par}";
  const std::string inGroup =
      "{\\rtf1 \\pard T\\par \\pard{#D1#G #G#}\\par{\\trowd\\cellx1\\pard\\intbl "
      "H\\cell\\row\n\\trowd\\cellx1\\pard\\intbl{#D1##D2##I#}\\cell\\row}\\pard\\par\n"
      "\\pard{#D2#}End\\par}";
  struct Row {
    const char* name;
    std::string rtf;
    const char* data;
    const char* repaired;
    const char* joined;  // in the close's note; nullptr: the band keeps the table's end
  };
  const Row rows[] = {
      {"items in a row", twoBands, "|1:G:a\n|2:I:1\n|2:I:2\n|1:G:b\n|2:I:3\n",
       "{\\rtf1 \\pard T\\par {#D1#}{}\\pard{G #G#}\\par \\trowd\\cellx1\\pard\\intbl H\\cell\\row "
       "{#D1#}{}{#D2#}{}\\trowd\\cellx1\\pard\\intbl{#I#}\\cell\\row {#D2#}{}\\pard\\par "
       "\\pard{}End\\par}",
       "its records come one after another in the data (lines 2 and 3)"},
      {"one item per group", twoBands, "|1:G:a\n|2:I:1\n|1:G:b\n|2:I:3\n",
       "{\\rtf1 \\pard T\\par {#D1#}{}\\pard{G #G#}\\par \\trowd\\cellx1\\pard\\intbl H\\cell\\row "
       "{#D1#}{}{#D2#}{}\\trowd\\cellx1\\pard\\intbl{#I#}\\cell\\row \\pard\\par "
       "{#D2#}{}\\pard{}End\\par}",
       nullptr},
      {"a parameter line between", twoBands, "|1:G:a\n|2:I:1\n|0:X:\n|2:I:2\n",
       "{\\rtf1 \\pard T\\par {#D1#}{}\\pard{G #G#}\\par \\trowd\\cellx1\\pard\\intbl H\\cell\\row "
       "{#D1#}{}{#D2#}{}\\trowd\\cellx1\\pard\\intbl{#I#}\\cell\\row {#D2#}{}\\pard\\par "
       "\\pard{}End\\par}",
       "(lines 2 and 4)"},
      {"the table in a group", inGroup, "|1:G:a\n|2:I:1\n|2:I:2\n",
       "{\\rtf1 \\pard T\\par {#D1#}{}\\pard{G #G#}\\par{\\trowd\\cellx1\\pard\\intbl "
       "H\\cell\\row}{#D1#}{}{#D2#}{}{\n\\trowd\\cellx1\\pard\\intbl{#I#}\\cell\\row}{#D2#}{}"
       "\\pard\\par\n\\pard{}End\\par}",
       "(lines 2 and 3)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Repair repair = RepairTemplate(FactsOf(row.rtf, row.data));
    EXPECT_EQ(repair.text, row.repaired);
    std::string notes;
    for (const RepairNote& note : repair.notes) notes += note.text + "\n";
    EXPECT_EQ(notes.find("one after another") != std::string::npos, row.joined != nullptr) << notes;
    if (row.joined != nullptr) {
      EXPECT_NE(notes.find(row.joined), std::string::npos) << notes;
    }
    // Its copy is left as it is, and the data's check finds no table split in it.
    const Repair again = RepairTemplate(FactsOf(repair.text, row.data));
    EXPECT_EQ(again.text, repair.text);
    EXPECT_EQ(Findings(repair.text, row.data).find("a table of its own"), std::string::npos);
  }
}

// The notes name the unit each moved end now stands at; a close before a "\sect" stands at
// the end of the unit before it, not at the start of the next part's first paragraph.
TEST(RepairTemplate, ItsNotesNameTheUnitsTheEndsBelongTo) {
  struct Row {
    const char* name;
    const char* rtf;
    const char* notes;  // one per line
  };
  const Row rows[] = {
      {"a table row before a part in columns",
       "{\\rtf1 \\pard a\\par\n\\trowd\\cellx1\\pard\\intbl{#D1##A#}\\cell\\row\n"
       "\\sect\\sectd\\sbknone\\cols2 \\pard{#D1#}After\\par}",
       "section 1 now begins at the start of the table row at line 2\n"
       "section 1 now ends after the table row at line 2, before the \\sect at line 3\n"},
      {"a table row before a new page",
       "{\\rtf1 \\pard a\\par\n\\trowd\\cellx1\\pard\\intbl{#D1##A#}\\cell\\row\n"
       "\\sect\\sectd \\pard{#D1#}After\\par}",
       "section 1 now begins at the start of the table row at line 2\n"
       "section 1 now ends after the table row at line 2, before the \\sect at line 3\n"},
      {"a paragraph before a part in columns",
       "{\\rtf1 \\pard a\\par\n\\pard\\b{#D1##A#}\\par\n\\pard\\plain #B#\\par\n"
       "\\sect\\sectd\\sbknone\\cols2 \\pard{#D1#}After\\par}",
       "section 1 now begins at the start of the paragraph at line 2\n"
       "section 1 now ends after the paragraph at line 3, before the \\sect at line 4\n"},
      {"a list item before a part",
       "{\\rtf1 \\pard a\\par\n{\\listtext 1.\\tab}\\pard\\ls1{#D1##A#}\\par\n"
       "\\sect\\sectd\\sbknone \\pard{#D1#}After\\par}",
       "section 1 now begins at the start of the list item at line 2\n"
       "section 1 now ends after the list item at line 2, before the \\sect at line 3\n"},
      {"no part between",
       "{\\rtf1 \\pard a\\par\n\\trowd\\cellx1\\pard\\intbl{#D1##A#}\\cell\\row\n"
       "\\pard{#D1#}After\\par}",
       "section 1 now begins at the start of the table row at line 2\n"
       "section 1 now ends before the paragraph at line 3\n"},
      {"parts of the document",
       "{\\rtf1 \\pard a\\par\n\\sect\\sectd\\sbkpage \\pard{#D1##N#}\\par\n"
       "\\sect\\sectd \\pard{#D1#}x\\par}",
       "section 1 now begins at the start of the paragraph at line 2\n"
       "section 1 now ends after the paragraph at line 2, before the \\sect at line 3\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Repair repair = RepairTemplate(FactsOf(row.rtf));
    std::string notes;
    for (const RepairNote& note : repair.notes) notes += note.text + "\n";
    EXPECT_EQ(notes, row.notes);
  }
}

TEST(RepairTemplate, TheCheckOffersFixOnlyWhereItRepairs) {
  const std::string moved = "{\\rtf1 \\pard\\b{#D1##A#}\\par\\pard\\plain{#D1#}x\\par}";
  const std::string refused = "{\\rtf1 \\pard\\b{#D1##A#}\\par\\pard\\plain x{#D1##B#}\\par}";
  for (const std::string& rtf : {moved, refused}) {
    const std::string findings = Findings(rtf, nullptr);
    EXPECT_NE(findings.find("section 1 begins and ends inside paragraphs"), std::string::npos)
        << findings;
    EXPECT_EQ(findings.find("--fix moves") != std::string::npos, rtf == moved) << findings;
  }
}

// Unicode names: rewritten to the code page's hex escapes only when a data line spells them so.
TEST(RepairTemplate, WritesUnicodeNamesAsTheDataSpellsThem) {
  const std::string rtf =
      "{\\rtf1\\ansi\\ansicpg1251 Dear #\\u1060\\'3f\\u1048\\'3f\\u1054\\'3f#!\\par}";
  struct Row {
    const char* data;
    const char* repaired;
    const char* note;
  };
  const Row rows[] = {
      {"|0:\\'d4\\'c8\\'ce:x\n", "{\\rtf1\\ansi\\ansicpg1251 Dear #\\'d4\\'c8\\'ce#!\\par}",
       "written as the data line spells it"},
      {"|0:\\'D4\\'C8\\'CE:x\n", "{\\rtf1\\ansi\\ansicpg1251 Dear #\\'D4\\'C8\\'CE#!\\par}",
       "written as the data line spells it"},
      {"|0:FIO:x\n", nullptr, "name the parameter in Latin letters"},
      {nullptr, nullptr, "run --fix with the data file"},
  };
  for (const Row& row : rows) {
    const Repair repair = RepairTemplate(FactsOf(rtf, row.data != nullptr ? row.data : ""));
    EXPECT_EQ(repair.text, row.repaired != nullptr ? row.repaired : rtf);
    ASSERT_EQ(repair.notes.size(), 1u);
    EXPECT_NE(repair.notes[0].text.find(row.note), std::string::npos) << repair.notes[0].text;
  }
  // Letters the code page lacks cannot be spelt at all.
  const Repair greek =
      RepairTemplate(FactsOf("{\\rtf1\\ansicpg1251 #\\u945\\'3f#\\par}", "|0:x:y\n"));
  ASSERT_EQ(greek.notes.size(), 1u);
  EXPECT_NE(greek.notes[0].text.find("lacks"), std::string::npos) << greek.notes[0].text;
  // Without a hex escape the name is cleaned: the data must spell what is left, if anything.
  const struct {
    const char* rtf;
    const char* note;
  } cleaned[] = {
      {"{\\rtf1\\ansicpg1252 #\\u1060?\\u1048?#\\par}",
       "the name ФИ is saved as Unicode escapes of letters that code page 1252 lacks, so no hex "
       "escape spells it: write the name in the data as the engine reads it, u1060u1048, or name "
       "the parameter in Latin letters"},
      {"{\\rtf1\\ansicpg1252 #\\uc0\\u1060 \\uc0\\u1048 #\\par}",
       "the name ФИ is saved as Unicode escapes of letters that code page 1252 lacks, so no hex "
       "escape spells it; the engine's cleaning of names leaves nothing of it, so no data line "
       "can fill it: name the parameter in Latin letters"},
      {"{\\rtf1\\ansicpg1252 #\\u1060\\'3f#\\par}",
       "write the name in the data as the engine reads it, \\u1060\\'3f, or"},
  };
  for (const auto& row : cleaned) {
    const Repair repair = RepairTemplate(FactsOf(row.rtf, "|0:x:y\n"));
    ASSERT_EQ(repair.notes.size(), 1u) << row.rtf;
    EXPECT_NE(repair.notes[0].text.find(row.note), std::string::npos) << repair.notes[0].text;
  }
}

// A template that declares no code page and no character set of its fonts (pandoc -s) shows
// Windows-1251 data as Western letters: --fix declares the Cyrillic code page, where that changes
// no letter of the template's own.
TEST(RepairTemplate, DeclaresTheCodePageTheDataNeeds) {
  const std::string fonts = "{\\fonttbl{\\f0 \\fswiss Helvetica;}}";
  const std::string body = "\n{\\pard Dear #NAME#,\\par}\n}";
  const std::string cyrillic = "|0:NAME:\xC8\xE2\xE0\xED\n";
  struct Row {
    std::string rtf;
    std::string data;
    std::string repaired;  // empty: as it was
    const char* note;      // empty: none
  };
  const Row rows[] = {
      {"{\\rtf1\\ansi\\deff0" + fonts + body, cyrillic,
       "{\\rtf1\\ansi\\ansicpg1251\\deff0" + fonts + body, "fixed: the document now declares"},
      // A value in a font that declares no charset, beside fonts that do.
      {"{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset0 Serif;}{\\f1 Sans;}}{\\f1 #NAME#}\\par}", cyrillic,
       "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset0 Serif;}{\\f1 Sans;}}{\\f1 "
       "#NAME#}\\par}",
       "fixed: the document now declares"},
      {"{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset0 Serif;}{\\f1 Sans;}}{\\f1 x}#NAME#\\par}", cyrillic,
       "", ""},
      // Converted from code page 866, the text is Windows-1251 as well.
      {"{\\rtf1\\ansi\\deff0" + fonts + body, "|DOS:\n|0:NAME:\x88\xA2\xA0\xAD\n",
       "{\\rtf1\\ansi\\ansicpg1251\\deff0" + fonts + body, "fixed: the document now declares"},
      // The delimiting space stays with the word it ended.
      {"{\\rtf1\\ansi " + fonts + "Dear #NAME#}", cyrillic,
       "{\\rtf1\\ansi \\ansicpg1251" + fonts + "Dear #NAME#}", "fixed: the document now declares"},
      {"{\\rtf1 " + fonts + "Dear #NAME#}", cyrillic,
       "{\\rtf1 \\ansicpg1251" + fonts + "Dear #NAME#}", "fixed: the document now declares"},
      {"{\\rtf1\\ansi Caf\\u233\\'e9 " + fonts + "#NAME#}", cyrillic,
       "{\\rtf1\\ansi \\ansicpg1251 Caf\\u233\\'e9 " + fonts + "#NAME#}",
       "fixed: the document now declares"},
      {"{\\rtf1\\ansi" + fonts + "{\\pict\\bin2 \xE8\xE9}#NAME#}", cyrillic,
       "{\\rtf1\\ansi\\ansicpg1251" + fonts + "{\\pict\\bin2 \xE8\xE9}#NAME#}",
       "fixed: the document now declares"},
      // A Cyrillic name saved in Unicode escapes is written in the code page declared with it.
      {"{\\rtf1\\ansi" + fonts + "Dear #\\u1060?\\u1048?#}", "|0:\\'d4\\'c8:\xC8\xE2\n",
       "{\\rtf1\\ansi\\ansicpg1251" + fonts + "Dear #\\'d4\\'c8#}",
       "fixed: the document now declares"},
      // At the place of another edit, the declaration comes first and both are made (the
      // fuzzer found the second run declaring it).
      {"{\\rtf1 #D#x" + fonts + "#NAME#}", cyrillic,
       "{\\rtf1 \\ansicpg1251{#D#}{}x" + fonts + "#NAME#}", "fixed: the document now declares"},
      // Bytes in a directive are none of the text (the fuzzer found the second run declaring it
      // once the first had moved the directive).
      {"{\\rtf1\\ansi" + fonts + "Dear #NA\x99ME#}", cyrillic,
       "{\\rtf1\\ansi\\ansicpg1251" + fonts + "Dear #NA\x99ME#}",
       "fixed: the document now declares"},
      // Letters of the template's own would turn Cyrillic too.
      {"{\\rtf1\\ansi" + fonts + "Ch\\'e8re #NAME#}", cyrillic, "", "a letter of 8 bits"},
      {"{\\rtf1\\ansi" + fonts + "Ch\xE8re #NAME#}", cyrillic, "", "a letter of 8 bits"},
      {"{\\rtf1\\ansi" + fonts + "Wait\\'85 #NAME#}", cyrillic, "", "a letter of 8 bits"},
      {"{\\rtf1\\ansi" + fonts + "\\'C8 #NAME#}", cyrillic, "", "a letter of 8 bits"},
      {"{\\rtf1\\mac" + fonts + "#NAME#}", cyrillic, "", "character set \\mac"},
      // Nothing to declare.
      {"{\\rtf1\\ansi\\ansicpg1252" + fonts + body, cyrillic, "", ""},
      {"{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset0 Helvetica;}}" + body, cyrillic, "", ""},
      {"{\\rtf1\\ansi" + fonts + body, "|0:NAME:Ivan\n", "", ""},
      {"{\\rtf1\\ansi" + fonts + body, "|0:NAME:\xD0\x98\n", "", ""},
      {"{\\rtf1\\ansi" + fonts + body, "", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(ShowMarkers(row.rtf + " / " + row.data));
    const Repair repair = RepairTemplate(FactsOf(row.rtf, row.data));
    EXPECT_EQ(ShowMarkers(repair.text), ShowMarkers(row.repaired.empty() ? row.rtf : row.repaired));
    std::string notes;
    for (const RepairNote& note : repair.notes)
      notes += (note.fixed ? "fixed: " : "not fixed: ") + note.text + "\n";
    if (*row.note == '\0') {
      EXPECT_EQ(notes, "");
    } else {
      EXPECT_NE(notes.find(row.note), std::string::npos) << notes;
    }
    // The copy checks clean of it, and a second run leaves it.
    const RepairFacts after = FactsOf(repair.text, row.data);
    const Repair again = RepairTemplate(after);
    EXPECT_EQ(ShowMarkers(again.text), ShowMarkers(repair.text));
    if (!row.repaired.empty()) {
      for (const RepairNote& note : again.notes) EXPECT_FALSE(note.fixed) << note.text;
      const std::string findings = Findings(repair.text, row.data.c_str());
      EXPECT_EQ(findings.find("\\fcharset) and"), std::string::npos) << findings;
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
    // Without a fault to begin with, the empty result after the repair would prove nothing.
    ASSERT_FALSE(FindSectionFaults(before.text, before.directives, before.sections).empty());
    // The facts are collected afresh from the repaired text, as those in before describe the old
    // text.
    const RepairFacts after = FactsOf(RepairTemplate(before).text);
    EXPECT_TRUE(FindSectionFaults(after.text, after.directives, after.sections).empty()) << input;
  }
}

// Inputs the fuzzer found where a second run changed the copy, changed what no repair may
// change, or found a moved section still at fault. The repair either settles at once or leaves
// the place as it was and says so, and the check does not offer --fix there.
TEST(RepairTemplate, SettlesOnItsOwnCopy) {
  enum Outcome {
    kFixed,  // a place repaired, and none held back
    kLeft,   // nothing repaired: refused, or held back since its repair would not stay put
  };
  struct Row {
    const char* rtf;
    const char* data;
    Outcome outcome;
  };
  const Row rows[] = {
      // A field directive whose drop the next one stops: both are written safely at once.
      {"{\\rtf1 #D#0#D#r}", nullptr, kFixed},
      {"{\\rtf1 #D#x#D#a}", nullptr, kFixed},
      {"{\\rtf1 #D#w#D#\\}", nullptr, kFixed},
      // A section whose end a stray field directive's safe form would pull to another place.
      {"{\\rtf1 #D1#y#D#\\row#}D1#", nullptr, kLeft},
      {"{\\rtf1 #D2#7#D#\\row#D2#}", nullptr, kLeft},
      {"{\\rtf1 #D2#@#D#0\\\n#D2#}", nullptr, kLeft},
      // Moved across a part of the document, the section would still end in another paragraph.
      {"{\\rtf1 \\intbl#D1#e\\sect\\b#D1#", nullptr, kLeft},
      // A third directive of a field is no end of its section: it is written safely, and the
      // section is left for a reason of its own.
      {"{\\rtf1 #D1#r}#D1#a}#D1#a}", nullptr, kFixed},
      // A section around a field directive whose drop holds a brace without its pair: moved, its
      // copy would move again.
      {"{\\rtf1 #D2##D#{B\\row}#D2#", nullptr, kLeft},
      {"{\\rtf1 #D2#a#D#{\\par}#D2#", nullptr, kLeft},
      // Names mended into keywords, and names whose formatting takes in the delimiter digit.
      {"{\\rtf1 #EOP\\1#", nullptr, kLeft},
      {"{\\rtf1 #DATE\\a#", nullptr, kLeft},
      {"{\\rtf1 #@2#2\\e22\\0f2", nullptr, kLeft},
      {"{\\rtf1 #@2#2\\l227\\i2", nullptr, kLeft},
      {"{\\rtf1 #D2#2#0\\\n\\p##D2#}", nullptr, kLeft},
      // A parameter no data line sets, right after a section's end, goes with the directive:
      // with the data the section's move would not stay put, without it the move does.
      {"{\\rtf1 \\pard #D1##A#\\par{\\listtext #D1##END#{#D2##B#}\\par}#D2#\\par}", "|1:A:x\n",
       kLeft},
      {"{\\rtf1 \\pard #D1##A#\\par{\\listtext #D1##END#{#D2##B#}\\par}#D2#\\par}", nullptr,
       kFixed},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(ShowMarkers(row.rtf));
    const std::string data = row.data != nullptr ? row.data : "";
    const RepairFacts facts = FactsOf(row.rtf, data);
    const Repair repair = RepairTemplate(facts);
    bool fixed = false;
    bool held = false;
    for (const RepairNote& note : repair.notes) {
      fixed = fixed || note.fixed;
      held = held || (!note.fixed && note.text.find("stays put") != std::string::npos);
    }
    EXPECT_EQ(fixed && !held, row.outcome == kFixed);
    EXPECT_EQ(!fixed, row.outcome == kLeft);
    const RepairFacts after = FactsOf(repair.text, data);
    const Repair again = RepairTemplate(after);
    EXPECT_EQ(ShowMarkers(again.text), ShowMarkers(repair.text));
    for (const RepairNote& note : again.notes) EXPECT_FALSE(note.fixed) << note.text;
    // A section it says it moved is sound.
    for (const SectionFault& fault :
         FindSectionFaults(after.text, after.directives, after.sections)) {
      for (const RepairNote& note : repair.notes) {
        EXPECT_FALSE(note.fixed &&
                     note.text.rfind("section " + std::to_string(fault.field) + " now", 0) == 0)
            << note.text;
      }
    }
    // Given the same data, the check offers --fix only where the repair repairs.
    const TextPositions positions(facts.text);
    std::set<std::string> fixedPlaces;
    for (const RepairNote& note : repair.notes) {
      if (note.fixed)
        fixedPlaces.insert("t:" + std::to_string(positions.Line(note.offset)) + ":" +
                           std::to_string(positions.Column(note.offset)) + ":");
    }
    std::istringstream findingLines(Findings(row.rtf, row.data));
    for (std::string line; std::getline(findingLines, line);) {
      if (line.find("(--fix moves") != std::string::npos ||
          line.find("(--fix writes") != std::string::npos) {
        EXPECT_EQ(fixedPlaces.count(line.substr(0, line.find(' '))), 1u) << line;
      }
    }
    if (!fixed) {
      EXPECT_EQ(ShowMarkers(repair.text), ShowMarkers(row.rtf));
      const std::string findings = Findings(row.rtf, row.data);
      EXPECT_EQ(findings.find("(--fix moves"), std::string::npos) << findings;
      EXPECT_EQ(findings.find("(--fix writes"), std::string::npos) << findings;
    }
  }
}

// On random small templates: the repair changes nothing where it reports no fix, and its copy
// compiles to the same result code as the template.
TEST(RepairTemplate, KeepsRandomTemplatesWhole) {
  // Chosen to collide: row and cell words out of order, braces that need not balance, lone and
  // doubled delimiters, and a name split across two groups.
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
  // The seed is fixed and the standard fixes the generator's sequence, so a failing template comes
  // up again in the next run. Adding or reordering pieces changes which templates are tried.
  std::mt19937 random(5);
  FakePlatform fake;
  for (int round = 0; round < 2000; ++round) {
    std::string text = "{\\rtf1 ";
    // Takes 0 to 29 pieces. Nothing is added to close the group opened by {\rtf1, so the repair
    // has to cope with unfinished templates.
    for (std::size_t i = random() % 30; i > 0; --i) text += kPieces[random() % kCount];
    const Repair repair = RepairTemplate(FactsOf(text));
    bool fixed = false;
    // A note can also report something left alone, so having notes does not mean the text changed;
    // one with fixed set is needed.
    for (const RepairNote& note : repair.notes) fixed = fixed || note.fixed;
    if (!fixed) {
      ASSERT_EQ(repair.text, text);
      continue;
    }
    std::string before = text;
    std::string after = repair.text;
    std::string delimiter = "#";
    // Only the result codes are compared, so a template that fails to compile must fail in the
    // same way after the repair.
    const EngineError code = CompileDirectives(before, true, delimiter, fake);
    // The first call may have changed the delimiter, which would compile the second text under
    // other rules than the first.
    delimiter = "#";
    ASSERT_EQ(CompileDirectives(after, true, delimiter, fake), code) << text;
  }
}

class ScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("brindale-repair-" + std::to_string(std::random_device{}()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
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
