// The repair is a list of edits on the file as saved (a range replaced by new text), planned
// from the checker's facts and applied in one pass. A place where an edit could change more than
// the directive it is about is left alone and named.
#include "app/check/repair.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "app/check/data_check.h"
#include "app/check/diagnostics.h"
#include "app/check/read_only_platform.h"
#include "app/check/rtf_text.h"
#include "app/check/structure.h"
#include "app/check/swapped_inputs.h"
#include "app/check/template_facts.h"
#include "app/check/text_positions.h"

namespace brindale {

namespace {

struct Edit {
  std::size_t from = 0;
  std::size_t to = 0;
  std::string insert;
  std::size_t rank = 0;  // among edits at one offset: smaller first
  // A delimiter the text written between an edit and its neighbour must not spell.
  std::string delimiter;
};

// Control words that end a paragraph, a cell or a row, show something, or begin a paragraph,
// row or section of their own: moved out of a name (which the engine takes away with them) they
// would change the structure around it.
bool HoldsStructure(std::string_view rtf) {
  return !FirstControlWordOf(rtf, {"par", "cell", "row", "trowd", "sect", "page", "line", "tab",
                                   "nestcell", "pard", "intbl", "itap", "sectd", "cellx"})
              .empty();
}

// How a field directive is written so that it drops only "}{" of its own.
std::string SafeFieldDirective(std::string_view directive) {
  // For |D3| this gives {|D3|}{}. Once the directive and the "}{" after it are gone, "{}" is left,
  // so the braces still balance.
  return "{" + std::string(directive) + "}{}";
}

std::string FieldDirective(const Directive& d) {
  return SafeFieldDirective(d.delimiter + "D" + std::to_string(d.fieldNumber) + d.delimiter);
}

// A byte that would become part of a control word written right before it.
bool Fuses(char c) {
  return IsRtfLetter(c) || (c >= '0' && c <= '9') || c == ' ' || c == '-';
}

// Whether the braces of rtf pair up, so that bringing it back leaves the groups after it as
// they were.
bool BracesPair(std::string_view rtf) {
  std::ptrdiff_t depth = 0;
  for (std::size_t i = 0; i < rtf.size(); ++i) {
    if (rtf[i] == '\\') {
      ++i;
    } else if (rtf[i] == '{') {
      ++depth;
    } else if (rtf[i] == '}' && --depth < 0) {
      return false;
    }
  }
  return depth == 0;
}

bool OddBackslashesBefore(std::string_view text, std::size_t at) {
  std::size_t slashes = 0;
  while (slashes < at && text[at - 1 - slashes] == '\\') ++slashes;
  return slashes % 2 == 1;
}

// Whether the byte at at belongs to an RTF symbol or hex escape that begins before it: what an
// edit put there would belong to it instead.
bool AfterBackslash(std::string_view text, std::size_t at) {
  for (std::size_t back = 2; back <= 3 && back <= at; ++back) {
    if (text.substr(at - back, 2) == "\\'" && OddBackslashesBefore(text, at - back + 1))
      return true;
  }
  return OddBackslashesBefore(text, at);
}

// Where one end of a section goes: a place, and how many groups around it are closed before
// the directive and opened again after it.
struct Placement {
  const Slot* slot = nullptr;
  std::size_t splits = 0;
};

struct SectionPlan {
  const SectionSpan* span = nullptr;
  Placement open;
  Placement close;
  std::size_t openUnit = 0;
  std::size_t closeUnit = 0;
  // The places each end may take, kept for choosing again with the sections it meets.
  std::span<const Slot> opens;
  std::span<const Slot> closes;
  // It ends where the next section begins, or begins where the one before ends: the groups
  // closed there are closed before both directives and opened again after both, since the text
  // between two sections is written only with the tail.
  bool closeMeets = false;
  bool openMeets = false;
  bool docSections = false;
  std::size_t closeTo = 0;  // the closing directive's text ends here (a separator with it)
  // The number 1 typed before the opening directive, as pandoc writes a list's item: written
  // as a number the reader counts. kNone for none.
  std::size_t typedNumber = kNone;
  // A band that ends before its table's end since its records come one after another: two of
  // their lines.
  std::pair<std::int32_t, std::int32_t> recordsInARow;
  std::string refusal;  // empty: planned
};

// What the planner reads: the repair's facts, or the checker's own without a copy.
struct RepairInput {
  std::string_view text;
  bool rtf = false;
  bool unclosed = false;
  const DirectiveList& directives;
  const std::vector<SectionSpan>& sections;
  std::int32_t codePage = 1252;
  bool haveData = false;
  const std::set<std::string>& namesSet;
  const std::map<std::size_t, std::string>& nameRewrites;
  std::string_view cyrillicDataAt;
  const std::map<std::int32_t, std::pair<std::int32_t, std::int32_t>>& recordsInARow;
};

constexpr std::string_view kCyrillicCodePageWord = "\\ansicpg1251";

// A list item's number 1 as a field that readers count through the copies of a section: one
// count for each field.
std::string SequenceName(std::int32_t field) {
  return "BrindaleList" + std::to_string(field);
}
std::string CountedNumber(std::int32_t field) {
  return "{\\field{\\*\\fldinst SEQ " + SequenceName(field) + " \\\\* ARABIC}{\\fldrslt 1}}";
}

// Why a place whose repair would not stay put is left as it was.
constexpr char kUnsettled[] =
    "--fix could not find a placement here that stays put; move the directives by hand";
constexpr char kUnsettledName[] =
    "--fix could not find a way to write it that stays put; retype it in one formatting";

class Planner {
 public:
  // Without write, only the notes are made; without texts, the notes hold only their places,
  // since a plan made to learn them would otherwise keep a sentence for every directive.
  Planner(const RepairInput& facts, bool write, bool texts = true)
      : facts_(facts), text_(facts.text), positions_(facts.text), write_(write), texts_(texts) {}

  // The directives whose repair would not stay put, left as they are with a note; all of them
  // when every is set.
  void Hold(const std::set<std::size_t>& held, bool every) {
    held_ = &held;
    holdEvery_ = every;
  }

  // Where each edit the last Plan wrote lies in its copy, in the order of the copy.
  struct Written {
    std::size_t from = 0;
    std::size_t to = 0;
    std::size_t directive = kNone;  // the one the edit is about
  };
  std::vector<Written> TakeWrittenEdits() { return std::move(written_); }

  Repair Plan() {
    Repair repair;
    if (facts_.unclosed) {
      Note(0, false,
           "a directive is never closed, so the directives after it are unknown; nothing was "
           "repaired");
    } else if (facts_.rtf) {
      MapTemplate();
      PredictStrayFields();
      PlanSections();
      PlanRunningOn();
      PlanStrayFields();
      PlanNames();
      PlanCodePageNames();
      PlanCodePage();
    }
    if (write_) repair.text = Apply();
    repair.pageBreakUnits = std::move(pageBreakUnits_);
    repair.runsOnWord = runsOnWord_;
    std::stable_sort(notes_.begin(), notes_.end(),
                     [](const RepairNote& a, const RepairNote& b) { return a.offset < b.offset; });
    repair.notes = std::move(notes_);
    return repair;
  }

 private:
  void Note(std::size_t offset, bool fixed, std::string text) {
    notes_.push_back({offset, fixed, texts_ ? std::move(text) : std::string()});
  }

  bool Held(std::size_t directive) const {
    return holdEvery_ || (held_ != nullptr && held_->count(directive) != 0);
  }

  // The units of the text with every field directive taken out, but with what they drop, since
  // a moved directive drops nothing there any more.
  void MapTemplate() {
    opens_.reserve(facts_.directives.size());
    openDirective_.reserve(facts_.directives.size());
    for (std::size_t k = 0; k < facts_.directives.size(); ++k) {
      const Directive d = facts_.directives[k];
      if (d.open == kNone) continue;
      opens_.push_back(d.open);
      openDirective_.push_back(static_cast<std::uint32_t>(k));
    }
  }

  // The units, once a section is to move: most templates need none.
  void MapUnits() {
    std::vector<SkippedRange> skip;
    for (std::size_t k = 0; k < facts_.directives.size(); ++k) {
      const Directive d = facts_.directives[k];
      if (d.open == kNone) continue;
      const bool invisible = d.kind == DirectiveKind::kField || d.kind == DirectiveKind::kDelimiter;
      skip.push_back({d.open, d.end, !invisible});
      // Only field directives are looked at where they stand.
      if (d.kind == DirectiveKind::kField) queries_.push_back(d.open);
    }
    structure_ = MapStructure(text_, skip, queries_, Keep::kUnits);
  }

  // The brace of the text box (a shape) in the body that a directive lies in, or kNone.
  std::size_t BoxAround(std::size_t offset) const {
    const std::size_t from = PointAt(offset).hiddenFrom;
    if (from == kNone || text_.compare(from, 5, "{\\shp") != 0 ||
        (from + 5 < text_.size() && IsRtfLetter(text_[from + 5])))
      return kNone;
    return from;
  }

  // At a field directive's open.
  const StructurePoint& PointAt(std::size_t offset) const {
    const auto at = std::lower_bound(queries_.begin(), queries_.end(), offset);
    return structure_.points[static_cast<std::size_t>(at - queries_.begin())];
  }
  std::size_t VisibleAt(std::size_t offset) const { return PointAt(offset).visible; }

  std::string_view Dropped(const Directive& d) const {
    // kNone has to be ruled out first, since the subtraction below would otherwise make a length
    // out of it. With end at 20 and keptFrom at 26 the result is the six bytes from 20.
    if (d.keptFrom == kNone || d.keptFrom <= d.end) return std::string_view();
    return std::string_view(text_).substr(d.end, d.keptFrom - d.end);
  }

  // The parameter written right after a closing field directive only to end its drop, when no
  // data line sets it: it goes with the directive. (After an opening one it is the first field.)
  std::size_t SeparatorEnd(std::size_t index) {
    const Directive& d = facts_.directives[index];
    // Without data nothing shows whether the parameter is ever set, so it is kept. It must also
    // touch the directive, with next.open equal to d.end, to count as its separator.
    if (!facts_.haveData || index + 1 >= facts_.directives.size()) return d.end;
    const Directive& next = facts_.directives[index + 1];
    if (next.kind != DirectiveKind::kParameter || next.open != d.end || next.name.empty() ||
        facts_.namesSet.count(next.name) != 0) {
      return d.end;
    }
    // Remembered for the note, so this method has to run before Separator is asked about the same
    // index.
    separators_[index] = next.name;
    return next.end;
  }

  // Whether the groups a placement closes may be opened again empty: the unit after it sets
  // again whatever they had set.
  bool Splittable(const Slot& slot, std::size_t splits, const Unit& next) const {
    for (std::size_t k = 0; k < splits; ++k) {
      const unsigned set = slot.groupSets[k];
      if ((set & kNotPlain) != 0 || ((set & kSetParagraph) != 0 && !next.resetsParagraph) ||
          ((set & kSetCharacter) != 0 && !next.resetsCharacter) ||
          ((set & kSetRow) != 0 && !next.resetsRow)) {
        return false;
      }
    }
    return true;
  }

  // Places for the two ends in one group, closing as few groups as possible; false when none.
  // With group, both ends lie in the group of that opening brace; with open, the opening
  // directive takes that place.
  bool Choose(std::span<const Slot> opens, std::span<const Slot> closes, const Unit& afterOpen,
              const Unit& afterClose, SectionPlan& plan, std::size_t group = kNone,
              const Placement* open = nullptr) const {
    // For each group, the close that reaches it closing fewest groups, the first of equals:
    // one pass over each side, however many places a gap holds.
    std::map<std::size_t, Placement> closeIn;
    for (const Slot& c : closes) {
      for (std::size_t j = 0; j < kSplitDepth && c.groups[j] != kNone; ++j) {
        if (group != kNone && c.groups[j] != group) continue;
        const auto known = closeIn.find(c.groups[j]);
        if (known != closeIn.end() && known->second.splits <= j) continue;
        if (Splittable(c, j, afterClose)) closeIn[c.groups[j]] = {&c, j};
      }
    }
    // Fewest groups closed first; then whole groups, outside them, rather than inside one; then
    // the last open of equals.
    std::pair<std::size_t, int> best(kNone, 0);
    for (auto o = opens.rbegin(); o != opens.rend(); ++o) {
      if (open != nullptr && (o->offset != open->slot->offset || o->depth != open->slot->depth))
        continue;
      for (std::size_t i = 0; i < kSplitDepth && o->groups[i] != kNone; ++i) {
        if (open != nullptr && i != open->splits) continue;
        const auto c = closeIn.find(o->groups[i]);
        if (c == closeIn.end()) continue;
        const std::pair<std::size_t, int> cost(i + c->second.splits,
                                               o->depth - static_cast<int>(i));
        if (!(cost < best) || !Splittable(*o, i, afterOpen)) continue;
        best = cost;
        plan.open = {&*o, i};
        plan.close = c->second;
      }
    }
    return best.first != kNone;
  }

  std::string PlanSection(SectionPlan& plan) {
    const SectionSpan& s = *plan.span;
    const Directive& o = facts_.directives[s.openIndex];
    const Directive& c = facts_.directives[s.closeIndex];
    if (o.delimiter != c.delimiter)
      return "its field directives are written with another delimiter";
    if (o.delimiter.find_first_of("{}\\") != kNone)
      return "its delimiter holds a brace or a backslash";
    if (const std::string why = UnpairedDropInside(s); !why.empty()) return why;
    if (AfterBackslash(text_, o.open) || AfterBackslash(text_, c.open))
      return "a backslash stands right before a field directive, which makes its first byte an "
             "RTF symbol";
    // Opened in a text box and closed in the body: the copies are of the paragraph the box is
    // anchored to, box and all.
    const std::size_t openAt = PointAt(o.open).inBody ? o.open : BoxAround(o.open);
    if (openAt == kNone || !PointAt(c.open).inBody)
      return "its field directives lie in a header, footer, footnote or other text outside the "
             "body";
    const auto& units = structure_.units;
    std::size_t uo = structure_.UnitOf(openAt);
    std::size_t uc = structure_.UnitOf(c.open);
    if (units[uo].last) return "its opening directive lies after the last paragraph";
    // A box is part of its paragraph wherever the producer writes it (AbiWord: after the text).
    if (openAt == o.open && VisibleAt(o.open) != units[uo].visibleBefore) {
      // A typed bullet is the same in every copy; a typed number would be too.
      const std::string_view before =
          std::string_view(text_).substr(units[uo].from, openAt - units[uo].from);
      std::size_t numberFrom = kNone;
      std::size_t numberTo = kNone;
      const TypedMarker marker = TypedListMarker(before, &numberFrom, &numberTo);
      if (marker == TypedMarker::kNumber) {
        // Only a list that counts from 1 in paragraphs of its own: the reader counts on from
        // there through the copies.
        if (before.substr(numberFrom, numberTo - numberFrom) != "1" ||
            units[uo].kind != UnitKind::kParagraph || PointAt(o.open).inRow) {
          return "the item's number is typed text in the paragraph (pandoc writes a list's "
                 "numbers so), and every copy would show the same number: make it a list the "
                 "word processor numbers, or give the number as a parameter";
        }
        plan.typedNumber = units[uo].from + numberFrom;
        // The field's words must not spell the delimiter, alone or with the bytes around them.
        const std::size_t k = o.delimiter.size() - 1;
        const std::size_t at = plan.typedNumber;
        const std::string around =
            std::string(text_.substr(at - std::min(k, at), std::min(k, at))) +
            CountedNumber(s.field) + std::string(text_.substr(at + 1, k));
        if (around.find(o.delimiter) != kNone)
          return "the item's number is typed text in the paragraph, and the field that would "
                 "count it spells the delimiter " +
                 o.delimiter + ": change the delimiter, or give the number as a parameter";
      } else if (marker != TypedMarker::kBullet) {
        return "text stands before the opening directive in its paragraph or row";
      }
    }
    if (VisibleAt(c.open) != units[uc].visibleBefore)
      return "text stands before the closing directive in its paragraph or row";
    // A paragraph that holds nothing but the directive stays out of the copies; one that holds
    // nothing but a page break before it goes into them, as a page break before would.
    if (uo < uc && units[uo].visibleEnd == units[uo].visibleBefore) {
      ++uo;
    } else if (uo > 0 && !units[uo].sectionBetween && units[uo - 1].pageBreaks > 0 &&
               units[uo - 1].visibleEnd - units[uo - 1].visibleBefore == units[uo - 1].pageBreaks) {
      --uo;
    }
    if (uo >= uc) return "it would hold no paragraph or row";
    // The empty paragraph a word processor writes after a table ends the table: in every copy
    // it would end the table again, so the rows end before it. A band that follows another at
    // one place (a group's totals row) ends its table, and keeps it.
    const auto& ds = facts_.directives;
    bool band = s.openIndex > 0 && ds[s.openIndex - 1].kind == DirectiveKind::kField &&
                ds[s.openIndex - 1].open != kNone &&
                VisibleAt(ds[s.openIndex - 1].open) == VisibleAt(o.open);
    // Unless its records come one after another: a group's items, with no totals band after
    // them, whose rows make one table that the next group's heading ends.
    const auto inARow = facts_.recordsInARow.find(s.field);
    if (band && inARow != facts_.recordsInARow.end()) {
      band = false;
      plan.recordsInARow = inARow->second;
    }
    std::size_t ucEnd = uc;
    while (!band && ucEnd >= uo + 2 && units[ucEnd - 1].kind == UnitKind::kParagraph &&
           units[ucEnd - 1].visibleEnd == units[ucEnd - 1].visibleBefore &&
           units[ucEnd - 2].kind == UnitKind::kRow && !units[ucEnd - 1].sectionBetween) {
      --ucEnd;
    }
    if (ucEnd == uc) plan.recordsInARow = {};
    uc = ucEnd;
    plan.openUnit = uo;
    plan.closeUnit = uc;
    std::span<const Slot> opens = structure_.Before(uo);
    std::span<const Slot> closes = structure_.EndBefore(uc);
    if (units[uo].docSection != units[uc - 1].docSection) {
      // Copies of whole parts of the document, each with its own page setup and columns.
      if (!units[uo].firstInDocSection || !(units[uc].firstInDocSection || units[uc].last))
        return "it runs from one part of the document with its own page setup or columns "
               "(\\sect) into another; put its field directives at the starts of those parts";
      plan.docSections = true;
      const auto& parts = structure_.docSections;
      if (parts[units[uo].docSection].before.count != 0)
        opens = structure_.Slots(parts[units[uo].docSection].before);
      if (!units[uc].last && parts[units[uc].docSection].before.count != 0)
        closes = structure_.Slots(parts[units[uc].docSection].before);
    }
    plan.opens = opens;
    plan.closes = closes;
    if (!Choose(opens, closes, units[uo], units[uc], plan))
      return "its new ends would lie in different groups, which cannot be closed and opened "
             "again around them without changing the formatting";
    for (const Placement* p : {&plan.open, &plan.close}) {
      if (const std::string why = InsideDrop(p->slot->offset); !why.empty()) return why;
    }
    for (const std::size_t at : {o.open, c.open}) {
      if (const std::string why = EndsADrop(at); !why.empty()) return why;
    }
    return std::string();
  }

  // Where what the unmoved field directive k drops ends: at its stop, or at the end of the text
  // when no "}" follows it, since anything with a brace written after it would then end its drop.
  std::size_t DropStop(std::size_t k) const {
    const Directive& d = facts_.directives[k];
    if (d.keptFrom != kNone && d.keptFrom > d.end) return d.keptFrom;
    return text_.find('}', d.end) == kNone ? text_.size() : d.end;
  }

  // The unmoved field directive that stands last before offset, or kNone.
  std::size_t FieldBefore(std::size_t offset) const {
    const auto after = std::lower_bound(opens_.begin(), opens_.end(), offset);
    if (after == opens_.begin()) return kNone;
    const std::size_t k = openDirective_[static_cast<std::size_t>(after - opens_.begin()) - 1];
    const Directive& d = facts_.directives[k];
    if (d.kind != DirectiveKind::kField || moved_.count(k) != 0 || d.end > offset) return kNone;
    return k;
  }

  // A drop inside the section that takes a brace of its groups, by a field directive that stays,
  // leaves its copies unbalanced wherever its ends stand.
  std::string UnpairedDropInside(const SectionSpan& s) const {
    for (std::size_t k = s.openIndex + 1; k < s.closeIndex; ++k) {
      const Directive& d = facts_.directives[k];
      if (d.kind == DirectiveKind::kField && d.open != kNone && moved_.count(k) == 0 &&
          !BracesPair(Dropped(d))) {
        return "a field directive inside it drops a brace without its pair; write it as {" +
               d.delimiter + "D" + std::to_string(d.fieldNumber) + d.delimiter + "}{}";
      }
    }
    return std::string();
  }

  // Why a directive may not be written at offset: what an unmoved field directive drops would
  // change. Drops end before the next directive, so only the last directive before offset can
  // be the one.
  std::string InsideDrop(std::size_t offset) const {
    const std::size_t k = FieldBefore(offset);
    if (k != kNone && offset <= DropStop(k))
      return "the new place lies in what another field directive drops";
    return std::string();
  }

  // Why the directive at open may not be taken away: the unmoved field directive before it
  // stops its drop there, and would drop more without it.
  std::string EndsADrop(std::size_t open) const {
    const std::size_t k = FieldBefore(open);
    if (k != kNone && DropStop(k) == open)
      return "the field directive before it stops its drop at it, and would drop more without "
             "it";
    return std::string();
  }

  void PlanSections() {
    const auto& ds = facts_.directives;
    const auto& sections = facts_.sections;
    std::set<std::size_t> faulty;
    for (const SectionFault& f : FindSectionFaults(text_, ds, sections))
      faulty.insert(f.directiveIndex);
    std::map<std::size_t, std::size_t> sectionOf;  // directive -> section
    std::vector<bool> wanted(sections.size(), false);
    for (std::size_t k = 0; k < sections.size(); ++k) {
      const Directive& o = ds[sections[k].openIndex];
      const Directive& c = ds[sections[k].closeIndex];
      if (o.open == kNone || c.open == kNone) continue;
      sectionOf[sections[k].openIndex] = k;
      sectionOf[sections[k].closeIndex] = k;
      wanted[k] = faulty.count(sections[k].openIndex) != 0 || DropShows(Dropped(o)) ||
                  DropShows(Dropped(c));
    }
    if (std::find(wanted.begin(), wanted.end(), true) == wanted.end()) return;
    MapUnits();
    // Sections whose field directives meet at one place share that boundary: one moves, all do.
    std::vector<std::pair<std::size_t, std::size_t>> meets;
    std::map<std::size_t, std::size_t> bandAfter;  // section -> the one that begins where it ends
    for (auto it = sectionOf.begin(); it != sectionOf.end(); ++it) {
      const auto next = std::next(it);
      if (next == sectionOf.end() || next->first != it->first + 1) continue;
      const Directive& a = ds[it->first];
      const Directive& b = ds[next->first];
      if (it->second != next->second && VisibleAt(a.open) == VisibleAt(b.open) &&
          structure_.UnitOf(a.open) == structure_.UnitOf(b.open)) {
        meets.push_back({it->second, next->second});
        if (sections[it->second].closeIndex == it->first &&
            sections[next->second].openIndex == next->first) {
          bandAfter[it->second] = next->second;
        }
      }
    }
    for (bool grew = true; grew;) {
      grew = false;
      for (const auto& [a, b] : meets) {
        if (wanted[a] != wanted[b]) wanted[a] = wanted[b] = grew = true;
      }
    }
    std::vector<SectionPlan> plans(sections.size());
    for (std::size_t k = 0; k < sections.size(); ++k) {
      if (!wanted[k]) continue;
      sectionEnds_.insert(sections[k].openIndex);
      sectionEnds_.insert(sections[k].closeIndex);
      moved_.insert(sections[k].openIndex);
      moved_.insert(sections[k].closeIndex);
    }
    for (std::size_t k = 0; k < sections.size(); ++k) {
      if (!wanted[k]) continue;
      plans[k].span = &sections[k];
      plans[k].refusal = PlanSection(plans[k]);
      if (plans[k].refusal.empty() && (Held(sections[k].openIndex) || Held(sections[k].closeIndex)))
        plans[k].refusal = kUnsettled;
    }
    AlignBands(plans, bandAfter);
    // A refusal holds back the sections it meets, and a move may not change the order of the
    // directives.
    for (bool changed = true; changed;) {
      changed = false;
      for (const auto& [a, b] : meets) {
        for (const auto& [x, y] : {std::pair(a, b), std::pair(b, a)}) {
          if (!plans[x].refusal.empty() && plans[y].refusal.empty()) {
            plans[y].refusal = "section " + std::to_string(sections[x].field) +
                               ", whose field directive stands at the same place, cannot move";
            changed = true;
          }
        }
      }
      if (const std::size_t k = OutOfOrder(plans, sectionOf); k != kNone) changed = true;
      // What stays where it is, a refused section's ends among it, may not have its drop
      // changed by a move.
      moved_ = strays_;
      for (const SectionPlan& plan : plans) {
        if (plan.span == nullptr || !plan.refusal.empty()) continue;
        moved_.insert(plan.span->openIndex);
        moved_.insert(plan.span->closeIndex);
      }
      for (SectionPlan& plan : plans) {
        if (plan.span == nullptr || !plan.refusal.empty()) continue;
        for (const std::size_t at : {plan.open.slot->offset, plan.close.slot->offset}) {
          if (plan.refusal.empty()) plan.refusal = InsideDrop(at);
        }
        for (const std::size_t index : {plan.span->openIndex, plan.span->closeIndex}) {
          if (plan.refusal.empty()) plan.refusal = EndsADrop(ds[index].open);
        }
        if (plan.refusal.empty()) plan.refusal = UnpairedDropInside(*plan.span);
        if (!plan.refusal.empty()) changed = true;
      }
    }
    for (std::size_t k = 0; k < sections.size(); ++k) {
      if (!wanted[k]) continue;
      const Directive& o = ds[sections[k].openIndex];
      if (!plans[k].refusal.empty()) {
        Note(o.open, false,
             "section " + std::to_string(sections[k].field) +
                 " is left as it was: " + plans[k].refusal);
        continue;
      }
      WriteSection(plans[k]);
    }
  }

  // Bands copied one after another must each be written in the group of the one before: the
  // sections of a band end and begin at one place, and all their ends lie in one group.
  void AlignBands(std::vector<SectionPlan>& plans,
                  const std::map<std::size_t, std::size_t>& bandAfter) const {
    std::set<std::size_t> later;
    for (const auto& [a, b] : bandAfter) later.insert(b);
    for (const auto& [first, second] : bandAfter) {
      if (later.count(first) != 0) continue;
      std::vector<std::size_t> band{first};
      for (auto next = bandAfter.find(first); next != bandAfter.end();
           next = bandAfter.find(next->second)) {
        band.push_back(next->second);
      }
      // A band that is not to move, or cannot, stays as it is.
      if (std::any_of(band.begin(), band.end(), [&](std::size_t k) {
            return plans[k].span == nullptr || !plans[k].refusal.empty();
          })) {
        continue;
      }
      if (!Aligned(plans, band)) {
        // The groups the sections would lie in each on its own, outermost first; the one that
        // closes fewest groups over the band wins. (Any group the first may begin in would be
        // as many trials as the places before it.)
        std::vector<std::size_t> groups;
        for (const std::size_t k : band)
          groups.push_back(plans[k].open.slot->groups[plans[k].open.splits]);
        std::sort(groups.begin(), groups.end());
        groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
        std::size_t bestCost = kNone;
        std::vector<SectionPlan> best;
        for (const std::size_t group : groups) {
          std::vector<SectionPlan> trial;
          std::size_t cost = 0;
          for (std::size_t n = 0; n < band.size(); ++n) {
            SectionPlan plan = plans[band[n]];
            const Unit& afterOpen = structure_.units[plan.openUnit];
            const Unit& afterClose = structure_.units[plan.closeUnit];
            if (!Choose(plan.opens, plan.closes, afterOpen, afterClose, plan, group,
                        n == 0 ? nullptr : &trial.back().close)) {
              break;
            }
            cost += plan.open.splits + plan.close.splits;
            trial.push_back(plan);
          }
          if (trial.size() == band.size() && cost < bestCost) {
            bestCost = cost;
            best = std::move(trial);
          }
        }
        if (best.empty()) {
          std::string fields;
          for (std::size_t n = 0; n < band.size(); ++n) {
            fields += (n == 0                 ? ""
                       : n + 1 == band.size() ? " and "
                                              : ", ") +
                      std::to_string(facts_.sections[band[n]].field);
          }
          for (const std::size_t k : band) {
            plans[k].refusal = "sections " + fields +
                               " follow one another at one place, as a grouped report's bands "
                               "do, and no placement puts all their ends in one group without "
                               "changing the formatting";
          }
          continue;
        }
        for (std::size_t n = 0; n < band.size(); ++n) plans[band[n]] = best[n];
      }
      for (std::size_t n = 0; n + 1 < band.size(); ++n) {
        plans[band[n]].closeMeets = true;
        plans[band[n + 1]].openMeets = true;
      }
    }
  }

  // Whether each section of the band closes at the place, and in the group, where the next one
  // opens.
  static bool Aligned(const std::vector<SectionPlan>& plans, const std::vector<std::size_t>& band) {
    for (std::size_t n = 0; n + 1 < band.size(); ++n) {
      const Placement& close = plans[band[n]].close;
      const Placement& open = plans[band[n + 1]].open;
      if (close.slot->offset != open.slot->offset || close.slot->depth != open.slot->depth ||
          close.splits != open.splits) {
        return false;
      }
    }
    return true;
  }

  // Finds the first directive that a planned move would put out of order and refuses the move
  // that does it; kNone when every directive keeps its place in the order.
  std::size_t OutOfOrder(std::vector<SectionPlan>& plans,
                         const std::map<std::size_t, std::size_t>& sectionOf) {
    const auto& ds = facts_.directives;
    // The place of each directive: inserted text comes before the text at the same offset.
    auto placeOf = [&](std::size_t k) -> std::pair<std::size_t, int> {
      const auto section = sectionOf.find(k);
      if (section != sectionOf.end() && plans[section->second].span != nullptr &&
          plans[section->second].refusal.empty()) {
        const SectionPlan& p = plans[section->second];
        const Placement& at = k == p.span->openIndex ? p.open : p.close;
        return {at.slot->offset, 0};
      }
      return {ds[k].open, 1};
    };
    std::pair<std::size_t, int> highest(0, 0);
    std::size_t highestIndex = kNone;
    for (std::size_t k = 0; k < ds.size(); ++k) {
      if (ds[k].open == kNone) continue;
      const auto place = placeOf(k);
      if (place < highest) {
        const bool mine = placeOf(k).second == 0;
        const std::size_t culprit = mine ? k : highestIndex;
        const std::size_t other = mine ? highestIndex : k;
        SectionPlan& plan = plans[sectionOf.at(culprit)];
        plan.refusal = ds[other].kind == DirectiveKind::kDelimiter
                           ? "a delimiter change lies between its old and new place"
                           : "another field directive lies on the way";
        return culprit;
      }
      highest = place;
      highestIndex = k;
    }
    return kNone;
  }

  void WriteSection(const SectionPlan& plan) {
    const SectionSpan& s = *plan.span;
    const Directive& o = facts_.directives[s.openIndex];
    const Directive& c = facts_.directives[s.closeIndex];
    const std::size_t closeTo = SeparatorEnd(s.closeIndex);
    edits_.push_back({o.open, o.end, std::string(), 2 * facts_.directives.size(), o.delimiter});
    edits_.push_back({c.open, closeTo, std::string(), 2 * facts_.directives.size(), c.delimiter});
    // Where two sections meet, the close before them and the reopening after them are written
    // once, by the section before and the one after.
    auto placed = [&](const Directive& d, const Placement& p, bool before, bool after) {
      return std::string(before && p.slot->needsParagraphMark ? "\\par " : "") +
             std::string(before ? p.splits : 0, '}') + FieldDirective(d) +
             std::string(after ? p.splits : 0, '{');
    };
    edits_.push_back({plan.open.slot->offset, plan.open.slot->offset,
                      placed(o, plan.open, !plan.openMeets, true), s.openIndex, o.delimiter});
    edits_.push_back({plan.close.slot->offset, plan.close.slot->offset,
                      placed(c, plan.close, true, !plan.closeMeets), s.closeIndex, c.delimiter});
    std::string counted;
    if (plan.typedNumber != kNone) {
      const std::string sequence = SequenceName(s.field);
      edits_.push_back({plan.typedNumber, plan.typedNumber + 1, CountedNumber(s.field), s.openIndex,
                        o.delimiter});
      counted =
          "; the item's typed number 1 is written as a number the reader counts (the field "
          "SEQ " +
          sequence +
          "), so the copies show 1, 2, 3 and on: LibreOffice counts when it opens the report, "
          "Word when its fields are updated (F9)";
    }

    const auto& units = structure_.units;
    const std::string n = std::to_string(s.field);
    auto named = [&](const Unit& u) {
      std::string what = plan.docSections           ? "the part of the document (\\sect)"
                         : u.kind == UnitKind::kRow ? "the table row"
                         : u.listItem               ? "the list item"
                                                    : "the paragraph";
      const std::size_t at = plan.docSections ? structure_.docSections[u.docSection].from : u.from;
      return what + " at line " + std::to_string(LineOf(at));
    };
    auto where = [&](std::size_t unit) {
      if (units[unit].last) return std::string("the end of the text");
      return named(units[unit]);
    };
    // A close before a "\sect" ends the unit before it; the unit after lies in another part.
    std::string closedAt = "before " + where(plan.closeUnit);
    if (!plan.docSections && units[plan.closeUnit].sectionBetween && plan.closeUnit > 0) {
      std::size_t sect = plan.close.slot->offset;
      while ((sect = text_.find("\\sect", sect)) != kNone && sect + 5 < text_.size() &&
             IsRtfLetter(text_[sect + 5]))
        ++sect;
      closedAt = "after " + named(units[plan.closeUnit - 1]) + ", before the \\sect at line " +
                 std::to_string(LineOf(sect == kNone ? plan.close.slot->offset : sect));
    }
    std::string split;
    if (plan.open.splits + plan.close.splits > 0)
      split = ", with the groups around it closed before it and opened again after it";
    Note(o.open, true,
         "section " + n + " now begins at the start of " + where(plan.openUnit) +
             (plan.open.splits > 0 ? split : std::string()) + counted + PageBreakCaveat(plan));
    Note(c.open, true,
         "section " + n + " now ends " + closedAt +
             (plan.close.splits > 0 ? split : std::string()) + JoinedRows(plan) +
             Separator(s.closeIndex));
  }

  std::string JoinedRows(const SectionPlan& plan) const {
    if (plan.recordsInARow.first == 0) return std::string();
    return ", before the end of its table: its records come one after another in the data "
           "(lines " +
           std::to_string(plan.recordsInARow.first) + " and " +
           std::to_string(plan.recordsInARow.second) +
           "), so their rows make one table, which the text after them ends; the empty "
           "paragraph after the table comes once, after the last of them";
  }

  // The engine writes a line break of a value as "{\par}", which keeps the paragraph's
  // properties, its page break before it too: every line of the value would start a page. After
  // text of the document's own a page break at the paragraph's start is the same break, and only
  // the first line carries it. LibreOffice reads a page break in a part of the document that runs
  // on from the page before ("\sbknone") as a new part with an empty paragraph; at the start of
  // the document running on changes nothing, so there the word goes.
  std::string PageBreakCaveat(const SectionPlan& plan) {
    const Unit& first = structure_.units[plan.openUnit];
    if (!first.pageBreakBefore) return std::string();
    std::string name;
    for (const Directive& d : facts_.directives) {
      if (d.kind == DirectiveKind::kParameter && d.open != kNone && d.open >= first.from &&
          d.open < first.end) {
        name = d.name;
        break;
      }
    }
    if (name.empty()) return std::string();
    static constexpr std::string_view kPageBreakBefore = "\\pagebb";
    const std::string_view unit =
        std::string_view(text_).substr(first.from, first.end - first.from);
    const std::size_t at = unit.find(kPageBreakBefore);
    const std::size_t after = at == kNone ? kNone : at + kPageBreakBefore.size();
    const bool plainWord = at != kNone && unit.find(kPageBreakBefore, after) == kNone &&
                           (after >= unit.size() ||
                            !(IsRtfLetter(unit[after]) ||
                              (unit[after] >= '0' && unit[after] <= '9') || unit[after] == '-')) &&
                           !OddBackslashesBefore(text_, first.from + at);
    const DocSection& part = structure_.docSections[first.docSection];
    const bool runsOn = !part.breaksPage && !runsOnDropped_;
    const bool dropRunsOn = runsOn && first.docSection == 0 && part.runsOnFrom != kNone &&
                            !InDirective(part.runsOnFrom) && !InDirective(part.runsOnTo - 1);
    if (first.visibleBefore == 0 || !plainWord || (runsOn && !dropRunsOn)) {
      return "; its first paragraph breaks the page before it, so a value of " + name +
             " with line breaks (|EOL:) would start a page at every line: give such a value a "
             "paragraph of its own";
    }
    const std::size_t from = first.from + at;
    const std::size_t to = first.from + after + (after < unit.size() && unit[after] == ' ' ? 1 : 0);
    edits_.push_back({from, to, "{\\page}", facts_.directives.size(), std::string()});
    pageBreakUnits_.push_back({first.from, first.end});
    std::string runsOnNote;
    if (dropRunsOn) {
      edits_.push_back(
          {part.runsOnFrom, part.runsOnTo, std::string(), plan.span->openIndex, std::string()});
      runsOnDropped_ = true;
      runsOnWord_ = part.runsOnFrom;
      const std::string_view word =
          std::string_view(text_).substr(part.runsOnFrom, part.runsOnTo - part.runsOnFrom);
      runsOnNote = "; the document's first part no longer runs on from a page before (" +
                   std::string(word.substr(0, word.find(' '))) + " at line " +
                   std::to_string(LineOf(part.runsOnFrom)) +
                   " is gone), which shows nothing at its start but makes LibreOffice read every "
                   "page break in it as a new part with an empty paragraph";
    }
    return "; the page break before its first paragraph is written as a page break at its start, "
           "so that a value of " +
           name +
           " with line breaks (|EOL:) starts one page, not one a "
           "line" +
           runsOnNote;
  }

  // The page break a page break directive writes, in the document's first part when that part
  // runs on from the page before, reads in LibreOffice as a new part with an empty line at the
  // top of the page; at the start of the document running on shows nothing, so the word goes.
  void PlanRunningOn() {
    if (runsOnDropped_) return;
    const std::vector<RunningOnBreak> breaks = PageBreaksRunningOn(text_, facts_.directives);
    if (breaks.empty() || breaks.front().part != 0) return;
    const RunningOnBreak& b = breaks.front();
    const Directive& d = facts_.directives[b.directive];
    if (InDirective(b.wordFrom) || InDirective(b.wordTo - 1)) return;
    const std::string line = std::to_string(LineOf(b.wordFrom));
    if (Held(b.directive)) {
      Note(d.open, false, "the \\sbknone at line " + line + " is left as it was: " + kUnsettled);
      return;
    }
    edits_.push_back({b.wordFrom, b.wordTo, std::string(), b.directive, std::string()});
    runsOnDropped_ = true;
    runsOnWord_ = b.wordFrom;
    Note(d.open, true,
         "the document's first part no longer runs on from a page before (\\sbknone at line " +
             line +
             " is gone), which shows nothing at its start, so that LibreOffice shows this page "
             "break as one, not as a new part with an empty line at the top of the next page");
  }

  // Whether offset lies in the text of a directive or in what an unmoved field directive drops.
  bool InDirective(std::size_t offset) const {
    const auto after = std::upper_bound(opens_.begin(), opens_.end(), offset);
    if (after == opens_.begin()) return false;
    const std::size_t k = openDirective_[static_cast<std::size_t>(after - opens_.begin()) - 1];
    const Directive& d = facts_.directives[k];
    if (offset < d.end) return true;
    return d.kind == DirectiveKind::kField && moved_.count(k) == 0 && offset < DropStop(k);
  }

  std::string Separator(std::size_t index) const {
    const auto name = separators_.find(index);
    if (name == separators_.end()) return std::string();
    return "; the parameter " + name->second +
           " after the field directive, which no data line sets, is gone with it";
  }

  std::size_t LineOf(std::size_t offset) const { return positions_.Line(offset); }

  // The field directives outside every section that will be written safely where they stand:
  // a section end may then move next to them, since their drops are their own. Known before the
  // sections are planned, so that a run on the output plans the same.
  // Bringing back what field directive k drops changes the groups after it when its braces do
  // not pair: a section after it could then end at another depth than it begins.
  bool DropMayReturn(std::size_t k) const {
    if (BracesPair(Dropped(facts_.directives[k]))) return true;
    for (const SectionSpan& s : facts_.sections) {
      if (k < s.closeIndex) return false;
    }
    return true;
  }

  void PredictStrayFields() {
    std::set<std::size_t> ends;
    for (const SectionSpan& s : facts_.sections) {
      ends.insert(s.openIndex);
      ends.insert(s.closeIndex);
    }
    for (std::size_t k = 0; k < facts_.directives.size(); ++k) {
      const Directive& d = facts_.directives[k];
      if (d.kind != DirectiveKind::kField || d.open == kNone || ends.count(k) != 0) continue;
      if (!DropShows(Dropped(d)) || AfterBackslash(text_, d.open) ||
          d.delimiter.find_first_of("{}") != kNone || !EndsADrop(d.open).empty() ||
          !DropMayReturn(k)) {
        continue;
      }
      moved_.insert(k);
      strays_.insert(k);
    }
  }

  void PlanStrayFields() {
    for (std::size_t k = 0; k < facts_.directives.size(); ++k) {
      const Directive& d = facts_.directives[k];
      if (d.kind != DirectiveKind::kField || d.open == kNone || sectionEnds_.count(k) != 0)
        continue;
      if (!DropShows(Dropped(d))) continue;
      if (AfterBackslash(text_, d.open)) continue;
      if (!DropMayReturn(k)) {
        Note(d.open, false,
             "this field directive is left as it was: what it drops holds a brace without its "
             "pair, and bringing that back would change the groups of the sections after it");
        continue;
      }
      if (const std::string why = EndsADrop(d.open); strays_.count(k) == 0 && !why.empty()) {
        Note(d.open, false, "this field directive is left as it was: " + why);
        continue;
      }
      if (d.delimiter.find_first_of("{}") != kNone) {
        Note(d.open, false, "this field directive is left as it was: its delimiter holds a brace");
        continue;
      }
      if (Held(k)) {
        Note(d.open, false, std::string("this field directive is left as it was: ") + kUnsettled);
        continue;
      }
      const std::string_view directive = std::string_view(text_).substr(d.open, d.end - d.open);
      edits_.push_back({d.open, d.end, SafeFieldDirective(directive), k, d.delimiter});
      moved_.insert(k);  // its drop is its own from now on, so the next one's is free to change
      Note(d.open, true,
           "this field directive no longer drops the text after it: it is written as " +
               SafeFieldDirective(directive));
    }
  }

  void PlanNames() {
    for (std::size_t k = 0; k < facts_.directives.size(); ++k) {
      const Directive& d = facts_.directives[k];
      if (d.kind != DirectiveKind::kParameter || d.open == kNone) continue;
      if (d.rawName.find_first_of("\\{}") == kNone || AfterBackslash(text_, d.open)) continue;
      // The name as saved: the engine's copy has its charsets switched.
      const std::string_view raw = std::string_view(text_).substr(
          d.open + d.delimiter.size(), d.end - d.open - 2 * d.delimiter.size());
      std::string name;
      std::string formatting;
      if (!SplitBrokenName(raw, name, formatting) || name.empty() || name == d.name) continue;
      // The engine takes the braces of a name away with it: moved out, they must still pair.
      std::ptrdiff_t depth = 0;
      for (std::size_t i = 0; i < formatting.size(); ++i) {
        if (formatting[i] == '\\')
          ++i;
        else if (formatting[i] == '{')
          ++depth;
        else if (formatting[i] == '}')
          --depth;
      }
      // A group opened last would take the control word after the directive as its first.
      const bool opensBeforeWord = !formatting.empty() && formatting.back() == '{' &&
                                   d.end < text_.size() && text_[d.end] == '\\';
      if (name.size() + formatting.size() != raw.size() || EndsInHiddenGroup(formatting) ||
          depth != 0 || opensBeforeWord) {
        Note(d.open, false,
             "the name " + name +
                 " holds more than letters and formatting; retype it in one "
                 "formatting");
        continue;
      }
      if (std::int32_t number = 0; IsFieldName(name, &number)) {
        Note(d.open, false,
             "the name reads " + name + ", a field directive; retype it in one formatting");
        continue;
      }
      if (HoldsStructure(formatting)) {
        Note(d.open, false,
             "the name " + name + " runs over a paragraph, cell or tab; retype it in one piece");
        continue;
      }
      if (d.delimiter.find_first_of("{}\\") != kNone) {
        Note(d.open, false,
             "the name " + name +
                 " is written with a delimiter that holds a brace or a "
                 "backslash; retype it in one formatting");
        continue;
      }
      if (Held(k)) {
        Note(d.open, false, "the name " + name + " is left as it was: " + kUnsettledName);
        continue;
      }
      edits_.push_back(
          {d.open, d.end, d.delimiter + name + d.delimiter + formatting, k, d.delimiter});
      Note(d.open, true,
           "the name now reads " + name + " (it was read as " + d.name +
               "); the formatting inside it follows the directive");
    }
  }

  // A template that declares no code page and no character set of its fonts (pandoc's) shows
  // the data's Windows-1251 bytes as Western letters: the declaration the warning asks for is
  // written, unless it would change the letters of the template's own text.
  void PlanCodePage() {
    if (facts_.cyrillicDataAt.empty()) return;
    const CodePageDeclaration place = CodePageDeclarationOf(text_, facts_.directives);
    const std::string data = "the data's Windows-1251 text (" + std::string(facts_.cyrillicDataAt) +
                             ") as Western letters";
    if (place.at != kNone) {
      edits_.push_back({place.at, place.at, std::string(kCyrillicCodePageWord),
                        facts_.directives.size(), std::string()});
      Note(place.at, true,
           "the document now declares the Cyrillic code page (\\ansicpg1251): it declared none, "
           "and the fonts the data is set in no character set (\\fcharset), so viewers showed " +
               data);
      return;
    }
    const std::string why =
        "the document declares no code page (\\ansicpg) and the fonts the data is set in no "
        "character set (\\fcharset), so viewers show " +
        data + "; --fix declares no code page, since ";
    if (!place.otherCharset.empty()) {
      Note(0, false,
           why + "the header names the character set \\" + std::string(place.otherCharset) +
               ": save the template as RTF from a word processor");
    } else {
      Note(place.ownText, false,
           why +
               "the template's own text holds a letter of 8 bits here, which would then show "
               "as a Cyrillic one: declare the character set of the fonts the data is set in "
               "(\\fcharset204), or save the template as RTF from a word processor");
    }
  }

  // Names saved as Unicode escapes: the data spells code page bytes, or what the engine reads.
  void PlanCodePageNames() {
    for (std::size_t k = 0; k < facts_.directives.size(); ++k) {
      const Directive& d = facts_.directives[k];
      if (d.kind != DirectiveKind::kParameter || d.open == kNone) continue;
      if (d.rawName.find("\\u") == kNone || facts_.namesSet.count(d.name) != 0 ||
          AfterBackslash(text_, d.open)) {
        continue;
      }
      std::string shown;
      for (std::size_t i = 0; i < d.rawName.size();) {
        std::uint32_t code = 0;
        std::size_t end = i;
        if (UnicodeEscapeAt(d.rawName, i, code, end)) {
          shown += Utf8Of(code);
          i = end;
        } else if (d.rawName.compare(i, 3, "\\uc") == 0) {
          // The count of fallback bytes (AbiWord's \uc0) shows nothing.
          for (i += 3; i < d.rawName.size() && d.rawName[i] >= '0' && d.rawName[i] <= '9';) ++i;
          if (i < d.rawName.size() && d.rawName[i] == ' ') ++i;
        } else {
          if (IsNameByte(d.rawName[i])) shown += d.rawName[i];
          ++i;
        }
      }
      // What the data line must spell where no hex escape does: the name as the engine reads
      // it, which is the escapes themselves only when a hex escape keeps them from the cleaning.
      const std::string asRead =
          d.name.empty() ? std::string(
                               "; the engine's cleaning of names leaves nothing of it, so no data "
                               "line can fill it")
                         : ": write the name in the data as the engine reads it, " + d.name + ",";
      const std::vector<std::string> rewrites = CodePageNames(d.rawName, facts_.codePage);
      const auto rewrite = facts_.nameRewrites.find(k);
      if (rewrite != facts_.nameRewrites.end() && d.delimiter.find_first_of("{}\\") == kNone &&
          Held(k)) {
        Note(d.open, false, "the name " + shown + " is left as it was: " + kUnsettledName);
        continue;
      }
      if (rewrite != facts_.nameRewrites.end() && d.delimiter.find_first_of("{}\\") == kNone) {
        edits_.push_back(
            {d.open, d.end, d.delimiter + rewrite->second + d.delimiter, k, d.delimiter});
        Note(d.open, true,
             "the name " + shown + ", saved as Unicode escapes, is written as the data line " +
                 "spells it: " + rewrite->second);
        continue;
      }
      if (rewrites.empty()) {
        Note(d.open, false,
             "the name " + shown + " is saved as Unicode escapes of letters that code page " +
                 std::to_string(facts_.codePage) + " lacks, so no hex escape spells it" + asRead +
                 (d.name.empty() ? ": " : " or ") + "name the parameter in Latin letters");
      } else {
        Note(d.open, false,
             "the name " + shown + " is saved as Unicode escapes, which " +
                 (facts_.haveData ? "no data line spells" : "a data line cannot spell") +
                 ", and Brindale reads letters outside A to Z in a name only as hex escapes: "
                 "name the parameter in Latin letters, or spell the name in the data line as " +
                 rewrites.front() + (facts_.haveData ? "" : " and run --fix with the data file"));
      }
    }
  }

  // The directive an edit is about: its rank names it, or, for a directive taken away, its
  // place; a page break goes with the section written before it.
  std::size_t EditOwner(const Edit& e) const {
    const std::size_t count = facts_.directives.size();
    if (e.rank < count) return e.rank;
    if (e.rank == 2 * count) {
      const auto at = std::lower_bound(opens_.begin(), opens_.end(), e.from);
      if (at != opens_.end() && *at == e.from)
        return openDirective_[static_cast<std::size_t>(at - opens_.begin())];
    }
    return written_.empty() ? kNone : written_.back().directive;
  }

  std::string Apply() {
    // At one offset what is only inserted goes before what replaces text from there, which
    // would otherwise pass over it.
    std::stable_sort(edits_.begin(), edits_.end(), [](const Edit& a, const Edit& b) {
      if (a.from != b.from) return a.from < b.from;
      if ((a.from == a.to) != (b.from == b.to)) return a.from == a.to;
      return a.rank < b.rank;
    });
    std::string out;
    out.reserve(text_.size() + edits_.size() * 16);
    std::size_t at = 0;
    const std::string* delimiter = nullptr;
    // Where an edit meets other text, a control word before it must not take in what follows.
    auto join = [&](std::string_view next) {
      if (delimiter == nullptr || next.empty() || !Fuses(next[0]) ||
          !EndsInOpenControlWord(out, out.size())) {
        return;
      }
      out += delimiter->find(' ') == kNone ? " " : "{}";
    };
    for (const Edit& e : edits_) {
      if (e.from < at) continue;  // planned so that this never happens
      if (e.from > at) {
        join(std::string_view(text_).substr(at, e.from - at));
        out.append(text_, at, e.from - at);
        delimiter = nullptr;
      }
      delimiter = &e.delimiter;
      join(e.insert);
      written_.push_back({out.size(), out.size() + e.insert.size(), EditOwner(e)});
      out += e.insert;
      at = e.to;
    }
    join(std::string_view(text_).substr(at));
    out.append(text_, at, kNone);
    return out;
  }

  const RepairInput& facts_;
  const std::string_view text_;
  const TextPositions positions_;
  const bool write_;
  const bool texts_;
  const std::set<std::size_t>* held_ = nullptr;
  bool holdEvery_ = false;
  std::vector<Written> written_;
  std::vector<std::size_t> opens_;  // of the directives in the text, in order
  std::vector<std::uint32_t>
      openDirective_;                 // the directive of each (a list holds fewer than 2^32)
  std::vector<std::size_t> queries_;  // the field directives' opens

  Structure structure_;
  std::vector<Edit> edits_;
  std::vector<RepairNote> notes_;
  std::set<std::size_t> sectionEnds_;
  std::set<std::size_t> moved_;
  std::set<std::size_t> strays_;  // field directives outside sections, written safely
  std::map<std::size_t, std::string> separators_;
  bool runsOnDropped_ = false;
  std::size_t runsOnWord_ = kNone;
  // The paragraphs whose page break before is written at their start, [from, end).
  std::vector<std::pair<std::size_t, std::size_t>> pageBreakUnits_;
};

// Whether a and b name one file, under any names (links, "./x"): a file that is not there or
// cannot be opened is no input.
bool SameFile(EnginePlatform& platform, const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  FileKey keys[2];
  const std::string* names[2] = {&a, &b};
  for (int k = 0; k < 2; ++k) {
    FileId file = kNoFile;
    if (platform.OpenFile(*names[k], FileMode::kReadExisting, &file, &keys[k]) != 0) return false;
    platform.CloseFile(file);
  }
  return SameFile(keys[0], keys[1]);
}

}  // namespace

// Sorts the bytes of raw into name and formatting, each in its original order; a byte that is
// neither a name byte nor part of the formatting goes into neither. When it returns false the two
// outputs may be partly filled and must not be used.
bool SplitBrokenName(std::string_view raw, std::string& name, std::string& formatting) {
  name.clear();
  formatting.clear();
  for (std::size_t i = 0; i < raw.size();) {
    const char c = raw[i];
    std::size_t end = i;
    if (IsDestinationAt(raw, i)) {
      end = DestinationEnd(raw, i);  // a bookmark, say: none of it shows
    } else if (c == '\\' && i + 1 < raw.size()) {
      // \'xx stands for a character of the text and not for formatting, so pulling it out would
      // lose part of the name.
      if (raw[i + 1] == '\'') return false;
      end = ControlEnd(raw, i);
    }
    if (end != i) {
      formatting.append(raw.substr(i, end - i));
      i = end;
      continue;
    }
    if (c == '{' || c == '}' || c == '\n' || c == '\r') {
      formatting += c;
    } else if (IsNameByte(c)) {
      name += c;
    }
    ++i;
  }
  return true;
}

namespace {

// The name the engine's own compiler reads in a parameter directive.
std::string CompiledName(const std::string& delimiter, const std::string& rawName,
                         EnginePlatform& platform) {
  class Recorder : public DirectiveObserver {
   public:
    void OnDirective(const DirectiveEvent& event) override {
      if (event.kind == DirectiveKind::kParameter) name = std::string(event.name);
    }
    void OnUnclosed(std::size_t) override {}
    std::string name;
  } recorder;
  std::string text = "{\\rtf1 " + delimiter + rawName + delimiter + "}";
  std::string current = delimiter;
  CompileDirectives(text, true, current, platform, &recorder);
  return recorder.name;
}

}  // namespace

void AddDataFacts(const TemplateFacts& facts, const DataCheck& data, const std::string& dataFile,
                  EnginePlatform& platform, RepairFacts& repair) {
  repair.haveData = true;
  repair.codePage = facts.declaredCodePage > 0 ? facts.declaredCodePage : 1252;
  if (const std::int32_t line = data.UndeclaredCharsetLine(); line != 0) {
    repair.cyrillicDataAt = dataFile + ":" + std::to_string(line);
    // Names are written in the code page the copy declares.
    if (CodePageDeclarationOf(facts.original, facts.directives).at != kNone) repair.codePage = 1251;
  }
  for (const auto& [name, indices] : facts.params) {
    if (data.LineSetting(name) != 0) repair.namesSet.insert(name);
  }
  // A separator that the data order's warning asks a parameter line for stays, so that the
  // copy still holds the parameter that line sets.
  for (const std::string& name : data.NamesAskedFor()) repair.namesSet.insert(name);
  repair.recordsInARow = data.RecordsInARow();
  for (std::size_t k = 0; k < facts.directives.size(); ++k) {
    const Directive& d = facts.directives[k];
    if (d.kind != DirectiveKind::kParameter || d.rawName.find("\\u") == kNone) continue;
    for (const std::string& rewrite : CodePageNames(d.rawName, repair.codePage)) {
      const std::string compiled = CompiledName(d.delimiter, rewrite, platform);
      if (data.LineSetting(compiled) == 0) continue;
      repair.nameRewrites[k] = rewrite;
      repair.namesSet.insert(compiled);
      break;
    }
  }
  // The names a repaired copy reads where broken ones stood, so that what the data sets is
  // known of the copy too.
  for (const Directive& d : facts.directives) {
    if (d.kind != DirectiveKind::kParameter || d.open == kNone ||
        d.end - d.open < 2 * d.delimiter.size()) {
      continue;
    }
    std::string name;
    std::string formatting;
    const std::string_view raw =
        std::string_view(facts.original)
            .substr(d.open + d.delimiter.size(), d.end - d.open - 2 * d.delimiter.size());
    if (raw.find_first_of("\\{}") != kNone && SplitBrokenName(raw, name, formatting) &&
        data.LineSetting(name) != 0) {
      repair.namesSet.insert(name);
    }
  }
}

bool CollectRepairFacts(const CheckRequest& request, EnginePlatform& platform,
                        RepairFacts& repair) {
  std::string text;
  if (ReadWholeFile(platform, request.templateFile, text) != 0) return false;
  const auto owner = std::make_shared<TemplateFacts>(request.templateFile, std::move(text),
                                                     platform, !request.dataFile.empty());
  TemplateFacts& facts = *owner;
  Diagnostics diagnostics(facts.positions);
  std::ostringstream discarded;
  std::unique_ptr<DataCheck> data;
  if (!request.dataFile.empty() && !facts.unclosed) {
    data = std::make_unique<DataCheck>(facts, request.dataFile, false, diagnostics, discarded);
    data->Run(platform);
  }
  // The repair reads the template as saved, never the compiled text: one copy less.
  std::string().swap(facts.inspected.compiled);
  repair = RepairFactsOf(facts);
  repair.owner = owner;
  if (data) AddDataFacts(facts, *data, request.dataFile, platform, repair);
  return true;
}

namespace {

// What the facts of a repaired copy are gathered on: the copy is in memory, no file is opened,
// and the clock is fixed, since only the directives' places are wanted.
class NoFilesPlatform : public EnginePlatform {
 public:
  int OpenFile(const std::string&, FileMode, FileId*, FileKey*) override { return ENOENT; }
  int TruncateFile(FileId) override { return EBADF; }
  int ReadFile(FileId, char*, std::size_t, std::size_t*) override { return EBADF; }
  int WriteFile(FileId, const char*, std::size_t, std::size_t*) override { return EBADF; }
  int AtEnd(FileId, bool*) override { return EBADF; }
  int FileSize(FileId, std::uint64_t*) override { return EBADF; }
  int CloseFile(FileId) override { return EBADF; }
  void OemToAnsi(char*, std::size_t) override {}
  void RegisterFont(const std::string&) override {}
  LocalClock Now() override { return LocalClock{2000, 1, 1, 0, 0}; }
  char TimeSeparator() override { return ':'; }
};

RepairInput InputOf(const RepairFacts& facts) {
  return RepairInput{facts.text,           facts.rtf,          facts.unclosed,
                     facts.directives,     facts.sections,     facts.codePage,
                     facts.haveData,       facts.namesSet,     facts.nameRewrites,
                     facts.cyrillicDataAt, facts.recordsInARow};
}

bool AnyFixed(const std::vector<RepairNote>& notes) {
  return std::any_of(notes.begin(), notes.end(), [](const RepairNote& n) { return n.fixed; });
}

// The facts CollectRepairFacts gathers on copy with the data of facts: what the data sets
// depends only on the names, and a name's rewrite on how it is written.
RepairFacts FactsOfCopy(const RepairFacts& facts, std::string copy) {
  NoFilesPlatform platform;
  const auto owner =
      std::make_shared<TemplateFacts>(std::string(), std::move(copy), platform, false);
  RepairFacts out = RepairFactsOf(*owner);
  out.owner = owner;
  out.haveData = facts.haveData;
  out.namesSet = facts.namesSet;
  out.recordsInARow = facts.recordsInARow;
  if (facts.nameRewrites.empty() || out.codePage != facts.codePage) return out;
  std::map<std::pair<std::string, std::string>, std::string> rewrites;
  for (const auto& [k, rewrite] : facts.nameRewrites)
    rewrites[{facts.directives[k].delimiter, facts.directives[k].rawName}] = rewrite;
  for (std::size_t k = 0; k < out.directives.size(); ++k) {
    const Directive& d = out.directives[k];
    if (d.kind != DirectiveKind::kParameter) continue;
    if (const auto rewrite = rewrites.find({d.delimiter, d.rawName}); rewrite != rewrites.end())
      out.nameRewrites[k] = rewrite->second;
  }
  return out;
}

// What a reader sees between the directives, each stretch read on its own (a directive ends the
// control word before it).
std::string VisibleOutsideDirectives(const RepairFacts& facts) {
  std::string seen;
  std::size_t at = 0;
  const std::string_view text(facts.text);
  for (const Directive& d : facts.directives) {
    if (d.open == kNone || d.open < at) continue;
    seen += VisibleRtfText(text.substr(at, d.open - at));
    at = d.end;
  }
  return seen + VisibleRtfText(text.substr(at));
}

// Whether the copy keeps what no repair may change: the text a reader sees, whether a directive
// is never closed, and, without data (which lets separators go), the directives' kinds and
// fields in order.
bool KeepsTheTemplate(const RepairFacts& facts, const RepairFacts& copy) {
  if (copy.unclosed != facts.unclosed) return false;
  if (!facts.haveData) {
    if (copy.directives.size() != facts.directives.size()) return false;
    for (std::size_t k = 0; k < copy.directives.size(); ++k) {
      const Directive& a = facts.directives[k];
      const Directive& b = copy.directives[k];
      if (a.kind != b.kind || a.fieldNumber != b.fieldNumber) return false;
    }
  }
  return VisibleOutsideDirectives(copy) == VisibleOutsideDirectives(facts);
}

// The directives of facts whose repair does not stay put in the copy the planner wrote: where a
// second run would repair the copy again, and sections it moved that the check still finds at
// fault. whole is set when the copy would change with no place to blame, or changes what no
// repair may change.
std::set<std::size_t> Unsettled(const RepairFacts& facts, const Repair& repair,
                                const std::vector<Planner::Written>& written, bool& whole) {
  const RepairFacts copy = FactsOfCopy(facts, repair.text);
  const Repair again = Planner(InputOf(copy), true, false).Plan();
  std::vector<std::size_t> places;
  for (const RepairNote& note : again.notes) {
    if (note.fixed) places.push_back(note.offset);
  }
  // Sections it moved: a field directive of the same field outside them is only written safely.
  std::set<std::size_t> ends;
  for (const SectionSpan& s : facts.sections) ends.insert({s.openIndex, s.closeIndex});
  std::set<std::int32_t> movedFields;
  for (const Planner::Written& w : written) {
    if (w.directive != kNone && ends.count(w.directive) != 0)
      movedFields.insert(facts.directives[w.directive].fieldNumber);
  }
  for (const SectionFault& fault : FindSectionFaults(copy.text, copy.directives, copy.sections)) {
    if (movedFields.count(fault.field) != 0)
      places.push_back(copy.directives[fault.directiveIndex].open);
  }
  whole = (places.empty() && again.text != repair.text) || !KeepsTheTemplate(facts, copy);
  // A place inside what an edit wrote is that edit's; one in the text between two edits may
  // have been changed by either.
  std::set<std::size_t> blamed;
  for (const std::size_t place : places) {
    auto next =
        std::upper_bound(written.begin(), written.end(), place,
                         [](std::size_t p, const Planner::Written& w) { return p < w.from; });
    if (next != written.begin() && place < std::prev(next)->to) {
      blamed.insert(std::prev(next)->directive);
      continue;
    }
    if (next != written.end()) blamed.insert(next->directive);
    if (next != written.begin()) blamed.insert(std::prev(next)->directive);
  }
  blamed.erase(kNone);
  if (blamed.empty() && !places.empty()) whole = true;
  return blamed;
}

// Rounds of holding back places before every place is: each round holds at least one more, so
// they end, and few are ever needed since such places are rare; each costs two plans and the
// facts of a copy.
constexpr int kSettleRounds = 4;

// A repair whose copy --fix would change again is no repair: the places to blame are held back
// and the rest planned again, and when that does not settle, nothing moves. Each plan is let go
// before the next is made, so that no more than two are held at once.
Repair RepairOf(const RepairFacts& facts, bool texts) {
  const RepairInput input = InputOf(facts);
  std::set<std::size_t> held;
  for (int round = 0; round < kSettleRounds; ++round) {
    Repair repair;
    std::vector<Planner::Written> written;
    {
      Planner planner(input, true, texts);
      planner.Hold(held, false);
      repair = planner.Plan();
      written = planner.TakeWrittenEdits();
    }
    if (!AnyFixed(repair.notes)) return repair;
    bool whole = false;
    const std::set<std::size_t> unsettled = Unsettled(facts, repair, written, whole);
    if (unsettled.empty() && !whole) return repair;
    const std::size_t before = held.size();
    held.insert(unsettled.begin(), unsettled.end());
    if (whole || held.size() == before) break;
  }
  Planner planner(input, true, texts);
  planner.Hold(held, true);
  return planner.Plan();
}

}  // namespace

Repair RepairTemplate(const RepairFacts& facts) {
  return RepairOf(facts, true);
}

std::set<std::size_t> RepairedPlaces(
    const TemplateFacts& facts, std::vector<std::pair<std::size_t, std::size_t>>* pageBreakUnits,
    std::size_t* runsOnWord, const RepairFacts* data) {
  const std::vector<SectionSpan> sections = SectionsOf(facts);
  RepairFacts none;
  if (facts.declaredCodePage > 0) none.codePage = facts.declaredCodePage;
  const RepairFacts& read = data != nullptr ? *data : none;
  const RepairInput input{
      facts.original,    facts.inspected.rtfMode, facts.unclosed,    facts.directives,
      sections,          read.codePage,           read.haveData,     read.namesSet,
      read.nameRewrites, read.cyrillicDataAt,     read.recordsInARow};
  std::vector<RepairNote> notes = Planner(input, false, false).Plan().notes;
  // Where it would repair, only the repair itself tells which places stay put.
  if (AnyFixed(notes)) {
    RepairFacts whole = RepairFactsOf(facts);
    whole.codePage = read.codePage;
    whole.haveData = read.haveData;
    whole.namesSet = read.namesSet;
    whole.nameRewrites = read.nameRewrites;
    whole.cyrillicDataAt = read.cyrillicDataAt;
    Repair repair = RepairOf(whole, false);
    notes = std::move(repair.notes);
    if (pageBreakUnits != nullptr) *pageBreakUnits = std::move(repair.pageBreakUnits);
    if (runsOnWord != nullptr) *runsOnWord = repair.runsOnWord;
  }
  std::set<std::size_t> places;
  for (const RepairNote& note : notes) {
    if (note.fixed) places.insert(note.offset);
  }
  return places;
}

std::vector<std::string> CodePageNames(std::string_view raw, std::int32_t codePage) {
  std::vector<std::string> names;
  for (const char* digits : {"0123456789abcdef", "0123456789ABCDEF"}) {
    std::string name;
    for (std::size_t i = 0; i < raw.size();) {
      std::uint32_t code = 0;
      std::size_t end = i;
      if (!UnicodeEscapeAt(raw, i, code, end)) {
        name += raw[i++];
        continue;
      }
      const unsigned char byte = CodePageByte(codePage, code);
      if (byte < 0x80) return names;  // not in the code page, or a letter that needs no escape
      name += "\\'";
      name += digits[byte >> 4];
      name += digits[byte & 15];
      i = end;
    }
    names.push_back(std::move(name));
  }
  return names;
}

CodePageDeclaration CodePageDeclarationOf(std::string_view text, const DirectiveList& directives) {
  std::vector<std::pair<std::size_t, std::size_t>> skip;
  for (const Directive& d : directives) {
    if (d.open != kNone && (skip.empty() || d.open >= skip.back().second))
      skip.emplace_back(d.open, d.end);
  }
  return CodePageDeclarationPlace(text, skip);
}

RepairFacts RepairFactsOf(const TemplateFacts& facts) {
  RepairFacts repair;
  repair.text = facts.original;
  repair.rtf = facts.inspected.rtfMode;
  repair.unclosed = facts.unclosed;
  repair.directives = facts.directives;
  repair.sections = SectionsOf(facts);
  if (facts.declaredCodePage > 0) repair.codePage = facts.declaredCodePage;
  return repair;
}

bool RunFix(const CheckRequest& request, EnginePlatform& platform, FrontEndPlatform& system,
            std::ostream& out, std::string* written) {
  const std::string& target = request.fixOutput;
  for (const std::string* input : {&request.templateFile, &request.dataFile}) {
    if (target == *input || SameFile(platform, target, *input)) {
      out << target << ": error: this is the "
          << (input == &request.templateFile ? "template" : "data file")
          << "; --fix writes the repaired copy to another file, and nothing was written\n";
      return false;
    }
  }
  // Without the data the repair cannot tell a separator from a parameter the data sets.
  for (const std::string* input : {&request.templateFile, &request.dataFile}) {
    if (input->empty()) continue;
    FileId file = kNoFile;
    FileKey key;
    if (const int error = platform.OpenFile(*input, FileMode::kReadExisting, &file, &key);
        error != 0) {
      out << *input << ": error: cannot "
          << (input == &request.templateFile ? "read the template file" : "open the data file")
          << ": " << system.ErrorText(error) << "; nothing was written\n";
      return false;
    }
    platform.CloseFile(file);
  }
  RepairFacts facts;
  if (!CollectRepairFacts(request, platform, facts)) {
    out << request.templateFile << ": error: cannot read the template file; nothing was written\n";
    return false;
  }
  if (const std::string_view kind = SavedDocumentKind(facts.text); !kind.empty()) {
    out << request.templateFile << ": error: " << SavedDocumentText(kind)
        << "; nothing was written\n";
    return false;
  }
  Repair repair = RepairTemplate(facts);
  // Written first, so that a copy that cannot be written says so before, not after, every line
  // about what it would have changed.
  if (const int error = system.ReplaceFile(target, repair.text); error != 0) {
    out << target << ": error: the repaired copy was not written: " << system.ErrorText(error)
        << "\n";
    return false;
  }
  const TextPositions positions(facts.text);
  for (const RepairNote& note : repair.notes) {
    out << request.templateFile << ":" << positions.Line(note.offset) << ":"
        << positions.Column(note.offset) << ": " << (note.fixed ? "fixed: " : "not fixed: ")
        << note.text << "\n";
  }
  if (repair.notes.empty()) out << request.templateFile << ": nothing to repair\n";
  out << target << ": written; its check follows\n";
  if (written != nullptr) *written = std::move(repair.text);
  return true;
}

}  // namespace brindale
