// The structure of an RTF body as a reader builds it: paragraphs (with their list text and
// properties), table rows, the document's sections, groups at every depth, and the destinations
// (headers, footers, footnotes, pictures, fields) whose text is not part of the body. The checker
// compares the two ends of every template section in it, and the repair moves field directives
// to the starts of its units.
#ifndef BRINDALE_APP_CHECK_STRUCTURE_H_
#define BRINDALE_APP_CHECK_STRUCTURE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/check/diagnostics.h"
#include "app/check/template_facts.h"

namespace brindale {

// How many groups a place lies below the groups the repair may close and reopen around it.
inline constexpr std::size_t kSplitDepth = 4;

// A place between two units where a directive may stand: after an end mark, a group brace or a
// word that belongs to no unit, and before the next unit's first word.
struct Slot {
  std::size_t offset = 0;
  int depth = 0;  // of groups; 1 is the document's own group
  // The opening braces of the innermost groups around it, innermost first (kNone for the
  // document's group and past it), and what each has set at its own level so far (kSet...).
  std::array<std::size_t, kSplitDepth> groups{};
  std::array<unsigned, kSplitDepth> groupSets{};
  // The unit before it ends with a "\sect" and no paragraph mark of its own: a run that ends
  // here needs one, or its last paragraph would run into the next copy's first.
  bool needsParagraphMark = false;
};

// What a group has set at its own level: a group may be closed before a directive and opened
// again after it when the unit that follows sets again all it had set.
enum : unsigned { kSetParagraph = 1, kSetCharacter = 2, kSetRow = 4, kNotPlain = 8 };

enum class UnitKind { kParagraph, kRow };

// Places of a unit or part, as a range of Structure::slots.
struct SlotRange {
  std::size_t from = 0;
  std::size_t count = 0;
};

// A paragraph outside a table, or a table row: from the end of the one before to its own end
// mark ("\par", "\row", "\sect").
struct Unit {
  UnitKind kind = UnitKind::kParagraph;
  std::size_t from = 0;  // its first word or character: where a reader sees it begin
  std::size_t end = 0;   // after its end mark and that mark's delimiting space
  // Where a run of units that begins with this one begins, and where a run that ends before it
  // ends: the same places unless a "\sect" lies between this unit and the one before, whose
  // run then ends before the "\sect".
  SlotRange before;
  SlotRange endBefore;  // only when sectionBetween
  bool sectionBetween = false;
  std::size_t visibleBefore = 0;  // visible bytes from the text's start to its first word
  std::size_t visibleEnd = 0;     // and to its end
  bool listItem = false;          // it begins with "\listtext" or "\pntext"
  std::size_t pageBreaks = 0;     // "\page" words in it
  bool pageBreakBefore = false;   // "\pagebb" is in effect at its end
  std::size_t docSection = 0;     // index of the document section it lies in
  bool firstInDocSection = false;
  bool resetsParagraph = false;  // "\pard" before its first character
  bool resetsCharacter = false;  // "\plain" before its first character
  bool resetsRow = false;        // "\trowd" before its first character
  bool last = false;             // the end of the body: no unit, only its places
};

// A part of the document with its own page setup and columns: from the start of the body or a
// "\sect" to the next "\sect".
struct DocSection {
  SlotRange before;  // after the "\sect" that begins it, before its "\sectd"
  std::size_t from = 0;
  bool breaksPage = true;  // a page break, not "\sbknone" or "\sbkcol"
  // The word that makes it run on ("\sbknone", "\sbkcol") with its delimiting space.
  std::size_t runsOnFrom = kNone;
  std::size_t runsOnTo = kNone;
};

// Ranges [from, to) of the text that the walk leaves out, such as directives; a visible one
// counts as one visible byte.
struct SkippedRange {
  std::size_t from = 0;
  std::size_t to = 0;
  bool visible = false;
};

// The formatting and the place in the structure at one offset.
struct StructurePoint {
  std::string paragraph;  // the paragraph properties in effect, as one comparable text
  std::string character;
  std::string_view rowDef;  // the table row definition in effect
  bool inRow = false;
  bool atUnitStart = false;        // between units: nothing of the next one yet
  bool inBody = true;              // not in a destination
  std::size_t hiddenFrom = kNone;  // in a destination: the brace of the outermost one around it
  int depth = 0;
  std::size_t group = kNone;  // the innermost group's opening brace
  std::size_t visible = 0;
  std::size_t unitsEnded = 0;  // units ended before it: two points alike lie in one unit
  std::size_t docSection = 0;  // the part of the document it lies in
};

// A column break ("\\column") in the body, and the visible bytes before it.
struct ColumnBreak {
  std::size_t offset = 0;
  std::size_t visibleBefore = 0;
};

struct Structure {
  std::vector<Unit> units;  // in order; the last one is the end of the body
  std::vector<DocSection> docSections;
  std::vector<ColumnBreak> columnBreaks;  // in order; kept in every walk, since they are rare
  std::vector<Slot> slots;                // of all units and parts
  std::vector<StructurePoint> points;     // one for each query
  // The unit an offset lies in, counting a place between two units to the second.
  std::size_t UnitOf(std::size_t offset) const;
  std::span<const Slot> Slots(SlotRange range) const {
    return std::span<const Slot>(slots).subspan(range.from, range.count);
  }
  std::span<const Slot> Before(std::size_t k) const { return Slots(units[k].before); }
  // Where a run of units that ends before units[k] ends.
  std::span<const Slot> EndBefore(std::size_t k) const {
    return Slots(units[k].sectionBetween ? units[k].endBefore : units[k].before);
  }
};

// What a walk keeps: the formatting at each point (for comparing the ends of sections), the
// units and their places (for moving them).
enum class Keep { kFormatting, kUnits };

// One forward pass over text; memory in proportion to what it keeps and the queries.
Structure MapStructure(std::string_view text, const std::vector<SkippedRange>& skip,
                       const std::vector<std::size_t>& queries, Keep keep = Keep::kUnits);

// The formatting at each query, the directives (and what field directives drop) left out as a
// reader of the report would not see them.
Structure MapFormatting(std::string_view text, const DirectiveList& directives,
                        const std::vector<std::size_t>& queries);

// Whether the paragraph at a point breaks the page before it ("\pagebb" in effect); points of a
// Keep::kFormatting walk only.
bool BreaksPageBefore(const StructurePoint& point);

// Whether what a field directive drops holds text a reader would see or a table control word.
bool DropShows(std::string_view dropped);

// A section whose two ends lie in units of different formatting, and what the user will see.
struct SectionFault {
  enum class Kind { kRowLayout, kOutsideTable, kIntoTable, kCell, kParagraph, kGroups };
  std::size_t directiveIndex = 0;  // the directive that opens the section
  std::int32_t field = 0;
  Kind kind = Kind::kParagraph;
  std::size_t place = 0;  // the row definition or the paragraph the text names
  // What the copies after the first lose, since it is set before the opening directive only.
  bool losesPageBreak = false;
  bool losesListItem = false;
  // One end lies in a text box, frame, footnote or header and the other in the body.
  bool leavesDestination = false;
};
// Only sections whose two directives lie in the text (not in a replacement) are looked at; a
// section that begins and ends at unit starts in one group is sound whatever the formatting
// around it.
std::vector<SectionFault> FindSectionFaults(std::string_view text, const DirectiveList& directives,
                                            const std::vector<SectionSpan>& sections);
// The warning's text; line is that of the fault's place; fixable says whether --fix repairs it.
std::string SectionFaultText(const SectionFault& fault, std::size_t line, bool fixable);

// A column break between text of a section's own: every copy breaks its column there.
struct SectionColumnBreak {
  std::size_t directiveIndex = 0;  // the directive that opens the section
  std::int32_t field = 0;
  std::size_t place = 0;  // the break
};
std::vector<SectionColumnBreak> FindColumnBreaksInside(std::string_view text,
                                                       const DirectiveList& directives,
                                                       const std::vector<SectionSpan>& sections);
std::string ColumnBreakText(std::int32_t field, std::size_t line);

// The sections of the checker's facts, in the order of their fields.
std::vector<SectionSpan> SectionsOf(const TemplateFacts& facts);

// In an RTF template, a warning at the opening directive of every section with a fault, and of
// every section that breaks its column between its own text.
void CheckSectionBoundaries(const TemplateFacts& facts, Diagnostics& diagnostics);

// The first page break directive (#EOP#) of each part of the document that runs on from the page
// before ("\sbknone"), with the word that says so: LibreOffice reads a page break there as a
// new part with an empty line at the top of the page. For the warning, and for --fix, which takes
// the word out of the first part.
struct RunningOnBreak {
  std::size_t directive = 0;  // index
  std::size_t part = 0;
  std::size_t wordFrom = 0;
  std::size_t wordTo = 0;
};
std::vector<RunningOnBreak> PageBreaksRunningOn(std::string_view text,
                                                const DirectiveList& directives);
void CheckPageBreaksRunningOn(const TemplateFacts& facts, Diagnostics& diagnostics);

}  // namespace brindale

#endif  // BRINDALE_APP_CHECK_STRUCTURE_H_
