// Where a template's sections begin and end in the structure of its RTF: paragraphs and table
// rows. A section whose two ends lie in paragraphs or rows of different formatting carries the
// formatting of one into the other: every copy after the first starts where the last one ended,
// and with no record the text after the section follows the text before it.
#ifndef BRINDALE_APP_CHECK_STRUCTURE_H_
#define BRINDALE_APP_CHECK_STRUCTURE_H_

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/check/diagnostics.h"
#include "app/check/template_facts.h"

namespace brindale {

// A section as the merge finds it: the first two field directives of its number.
struct SectionEnds {
  std::int32_t field = 0;
  std::size_t openIndex = 0;  // into the directives
  std::size_t closeIndex = 0;
};

// What the repair needs of the checker's facts about a template and its data.
struct RepairFacts {
  std::string text;  // as saved
  bool rtf = false;
  bool unclosed = false;
  std::vector<Directive> directives;
  std::vector<SectionEnds> sections;
  bool haveData = false;
  std::set<std::string> namesSet;  // every name a data line sets
};

// A place between two structural units of an RTF body: after a paragraph mark outside a table,
// after a table row, or before the body's first paragraph or row.
struct UnitBoundary {
  std::size_t offset = 0;
  int depth = 0;                  // of groups
  std::size_t visibleBefore = 0;  // visible bytes from the text's start
  bool beforeRow = false;         // the unit that begins here is a table row
};

// Ranges [from, to) of the text that the walk leaves out, such as directives; a visible one
// counts as one visible byte.
struct SkippedRange {
  std::size_t from = 0;
  std::size_t to = 0;
  bool visible = false;
};

// The unit boundaries of an RTF text, and the visible bytes before each offset asked for.
struct UnitMap {
  std::vector<UnitBoundary> boundaries;
  std::vector<std::size_t> visibleAt;  // one for each query
};
UnitMap MapUnits(std::string_view text, const std::vector<SkippedRange>& skip,
                 const std::vector<std::size_t>& queries);

// Whether what a field directive drops holds text a reader would see or a table control word.
bool DropShows(std::string_view dropped);

// The directives and sections of the checker's facts; no data.
RepairFacts RepairFactsOf(const TemplateFacts& facts);

// A section whose two ends lie in units of different formatting, and what the user will see.
struct SectionFault {
  enum class Kind { kRowLayout, kOutsideTable, kIntoTable, kCell, kParagraph, kGroups };
  std::size_t directiveIndex = 0;  // the directive that opens the section
  std::int32_t field = 0;
  Kind kind = Kind::kParagraph;
  std::size_t place = 0;  // the row definition or the paragraph the text names
};
// Only sections whose two directives lie in the text (not in a replacement) are looked at; a
// section that begins and ends at unit boundaries is sound whatever the formatting around it.
std::vector<SectionFault> FindSectionFaults(std::string_view text,
                                            const std::vector<Directive>& directives,
                                            const std::vector<SectionEnds>& sections);
// The warning's text; line is that of the fault's place.
std::string SectionFaultText(const SectionFault& fault, std::size_t line);

// In an RTF template, a warning at the opening directive of every section with a fault.
void CheckSectionBoundaries(const TemplateFacts& facts, Diagnostics& diagnostics);

}  // namespace brindale

#endif  // BRINDALE_APP_CHECK_STRUCTURE_H_
