// The repair is a list of edits on the file as saved (a range replaced by new text), planned
// from the checker's facts and applied in one pass. A place where an edit could change more than
// the directive it is about is left alone and named.
#include "app/check/repair.h"

#include <algorithm>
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
  int rank = 0;  // among edits at one offset: smaller first
};

// Control words that end a paragraph, a cell or a row, or show something.
bool HoldsStructure(std::string_view rtf) {
  return !FirstControlWordOf(
              rtf, {"par", "cell", "row", "trowd", "sect", "page", "line", "tab", "nestcell"})
              .empty();
}

// How a field directive is written so that it drops only "}{" of its own.
std::string SafeFieldDirective(std::string_view directive) {
  return "{" + std::string(directive) + "}{}";
}

std::string FieldDirective(const Directive& d) {
  return SafeFieldDirective(d.delimiter + "D" + std::to_string(d.fieldNumber) + d.delimiter);
}

class Planner {
 public:
  explicit Planner(const RepairFacts& facts)
      : facts_(facts), text_(facts.text), positions_(facts.text) {}

  Repair Plan() {
    Repair repair;
    if (facts_.unclosed) {
      Note(0, false,
           "a directive is never closed, so the directives after it are unknown; nothing was "
           "repaired");
    } else if (facts_.rtf) {
      MapTemplate();
      PlanSections();
      PlanStrayFields();
      PlanNames();
    }
    repair.text = Apply();
    std::stable_sort(notes_.begin(), notes_.end(),
                     [](const RepairNote& a, const RepairNote& b) { return a.offset < b.offset; });
    repair.notes = std::move(notes_);
    return repair;
  }

 private:
  void Note(std::size_t offset, bool fixed, std::string text) {
    notes_.push_back({offset, fixed, std::move(text)});
  }

  // The units of the text with every field directive taken out, but with what they drop, since
  // a moved directive drops nothing there any more.
  void MapTemplate() {
    std::vector<SkippedRange> skip;
    for (const Directive& d : facts_.directives) {
      if (d.open == kNone) continue;
      const bool invisible = d.kind == DirectiveKind::kField || d.kind == DirectiveKind::kDelimiter;
      skip.push_back({d.open, d.end, !invisible});
      queries_.push_back(d.open);
    }
    units_ = MapUnits(text_, skip, queries_);
  }

  std::size_t VisibleAt(std::size_t offset) const {
    const auto at = std::lower_bound(queries_.begin(), queries_.end(), offset);
    return units_.visibleAt[static_cast<std::size_t>(at - queries_.begin())];
  }

  // The last boundary at or before offset, or npos.
  std::size_t UnitOf(std::size_t offset) const {
    const auto& b = units_.boundaries;
    const auto after =
        std::upper_bound(b.begin(), b.end(), offset,
                         [](std::size_t o, const UnitBoundary& u) { return o < u.offset; });
    return after == b.begin() ? kNone : static_cast<std::size_t>(after - b.begin()) - 1;
  }

  // Why a field directive may not be written at offset, or empty. Directives in [from, to) pass
  // between its old place and the new one.
  std::string Obstacle(std::size_t offset, std::size_t from, std::size_t to,
                       const std::set<std::size_t>& moving) const {
    for (std::size_t k = 0; k < facts_.directives.size(); ++k) {
      const Directive& d = facts_.directives[k];
      if (d.open == kNone || moving.count(k) != 0) continue;
      if (d.kind == DirectiveKind::kDelimiter && d.open >= from && d.open < to)
        return "a delimiter change lies between its old and new place";
      if (d.kind != DirectiveKind::kField) continue;
      if (d.open >= from && d.open < to) return "another field directive lies on the way";
      if (offset >= d.end && offset <= std::max(d.keptFrom, d.end))
        return "the new place lies in what another field directive drops";
    }
    return std::string();
  }

  // The parameter written right after a closing field directive only to end its drop, when no
  // data line sets it: it goes with the directive. (After an opening one it is the first field.)
  std::size_t SeparatorEnd(std::size_t index) {
    const Directive& d = facts_.directives[index];
    if (!facts_.haveData || index + 1 >= facts_.directives.size()) return d.end;
    const Directive& next = facts_.directives[index + 1];
    if (next.kind != DirectiveKind::kParameter || next.open != d.end || next.name.empty() ||
        facts_.namesSet.count(next.name) != 0) {
      return d.end;
    }
    separators_[index] = next.name;
    return next.end;
  }

  void PlanSections() {
    std::set<std::size_t> faulty;
    for (const SectionFault& f : FindSectionFaults(text_, facts_.directives, facts_.sections))
      faulty.insert(f.directiveIndex);
    for (const SectionEnds& s : facts_.sections) {
      const Directive& o = facts_.directives[s.openIndex];
      const Directive& c = facts_.directives[s.closeIndex];
      if (o.open == kNone || c.open == kNone) continue;
      const bool drops = DropShows(Dropped(o)) || DropShows(Dropped(c));
      if (faulty.count(s.openIndex) == 0 && !drops) continue;
      sectionEnds_.insert(s.openIndex);
      sectionEnds_.insert(s.closeIndex);
      const std::string reason = PlanSection(s, o, c);
      if (!reason.empty()) {
        Note(o.open, false, "section " + std::to_string(s.field) + " is left as it was: " + reason);
      }
    }
  }

  std::string_view Dropped(const Directive& d) const {
    if (d.keptFrom == kNone || d.keptFrom <= d.end) return std::string_view();
    return std::string_view(text_).substr(d.end, d.keptFrom - d.end);
  }

  // Empty when planned; otherwise why not.
  std::string PlanSection(const SectionEnds& s, const Directive& o, const Directive& c) {
    if (o.delimiter != c.delimiter || o.delimiter.find_first_of("{}") != kNone)
      return "its field directives are written with another delimiter";
    const auto& b = units_.boundaries;
    const std::size_t oUnit = UnitOf(o.open);
    const std::size_t cUnit = UnitOf(c.open);
    if (oUnit == kNone || cUnit == kNone)
      return "its field directives lie outside the paragraphs and rows of the body";
    if (VisibleAt(o.open) != b[oUnit].visibleBefore)
      return "text stands before the opening directive in its paragraph or row";
    if (VisibleAt(c.open) != b[cUnit].visibleBefore)
      return "text stands before the closing directive in its paragraph or row";
    std::size_t newOpen = oUnit;
    // A paragraph that holds nothing but the directive stays out of the copies.
    if (oUnit + 1 < b.size() && b[oUnit + 1].visibleBefore == b[oUnit].visibleBefore &&
        oUnit + 1 <= cUnit) {
      newOpen = oUnit + 1;
    }
    if (newOpen >= cUnit) return "it would hold no paragraph or row";
    if (b[newOpen].depth != b[cUnit].depth) return "its new ends would lie in different groups";
    const std::set<std::size_t> moving = {s.openIndex, s.closeIndex, s.openIndex + 1,
                                          s.closeIndex + 1};
    const std::size_t newOpenAt = b[newOpen].offset;
    const std::size_t newCloseAt = b[cUnit].offset;
    std::string why =
        Obstacle(newOpenAt, std::min(newOpenAt, o.open), std::max(newOpenAt, o.end), moving);
    if (why.empty()) why = Obstacle(newCloseAt, newCloseAt, c.open, moving);
    if (!why.empty()) return why;

    const std::size_t closeTo = SeparatorEnd(s.closeIndex);
    edits_.push_back({o.open, o.end, std::string(), 2});
    edits_.push_back({c.open, closeTo, std::string(), 2});
    edits_.push_back({newOpenAt, newOpenAt, FieldDirective(o), 1});
    edits_.push_back({newCloseAt, newCloseAt, FieldDirective(c), 0});

    const std::string n = std::to_string(s.field);
    auto where = [&](std::size_t unit) {
      return std::string(b[unit].beforeRow ? "the table row" : "the paragraph") + " at line " +
             std::to_string(LineOf(b[unit].offset));
    };
    Note(o.open, true, "section " + n + " now begins at the start of " + where(newOpen));
    Note(c.open, true,
         "section " + n + " now ends before " + where(cUnit) + Separator(s.closeIndex));
    return std::string();
  }

  std::string Separator(std::size_t index) const {
    const auto name = separators_.find(index);
    if (name == separators_.end()) return std::string();
    return "; the parameter " + name->second +
           " after the field directive, which no data line sets, is gone with it";
  }

  std::size_t LineOf(std::size_t offset) const { return positions_.Line(offset); }

  void PlanStrayFields() {
    for (std::size_t k = 0; k < facts_.directives.size(); ++k) {
      const Directive& d = facts_.directives[k];
      if (d.kind != DirectiveKind::kField || d.open == kNone || sectionEnds_.count(k) != 0)
        continue;
      if (!DropShows(Dropped(d))) continue;
      if (d.delimiter.find_first_of("{}") != kNone) {
        Note(d.open, false, "this field directive is left as it was: its delimiter holds a brace");
        continue;
      }
      const std::string_view directive = std::string_view(text_).substr(d.open, d.end - d.open);
      edits_.push_back({d.open, d.end, SafeFieldDirective(directive), 2});
      Note(d.open, true,
           "this field directive no longer drops the text after it: it is written as " +
               SafeFieldDirective(directive));
    }
  }

  void PlanNames() {
    for (const Directive& d : facts_.directives) {
      if (d.kind != DirectiveKind::kParameter || d.open == kNone) continue;
      if (d.rawName.find_first_of("\\{}") == kNone) continue;
      std::string name;
      std::string formatting;
      if (!SplitBrokenName(d.rawName, name, formatting) || name.empty() || name == d.name) continue;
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
      edits_.push_back({d.open, d.end, d.delimiter + name + d.delimiter + formatting, 2});
      Note(d.open, true,
           "the name now reads " + name + " (it was read as " + d.name +
               "); the formatting inside it follows the directive");
    }
  }

  std::string Apply() {
    std::stable_sort(edits_.begin(), edits_.end(), [](const Edit& a, const Edit& b) {
      if (a.from != b.from) return a.from < b.from;
      return a.rank < b.rank;
    });
    std::string out;
    out.reserve(text_.size() + edits_.size() * 16);
    std::size_t at = 0;
    for (const Edit& e : edits_) {
      if (e.from < at) continue;  // planned so that this never happens
      out.append(text_, at, e.from - at);
      out += e.insert;
      at = e.to;
    }
    out.append(text_, at, kNone);
    return out;
  }

  const RepairFacts& facts_;
  const std::string& text_;
  const TextPositions positions_;
  std::vector<std::size_t> queries_;
  UnitMap units_;
  std::vector<Edit> edits_;
  std::vector<RepairNote> notes_;
  std::set<std::size_t> sectionEnds_;
  std::map<std::size_t, std::string> separators_;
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

bool SplitBrokenName(std::string_view raw, std::string& name, std::string& formatting) {
  name.clear();
  formatting.clear();
  for (std::size_t i = 0; i < raw.size();) {
    const char c = raw[i];
    std::size_t end = i;
    if (IsDestinationAt(raw, i)) {
      end = DestinationEnd(raw, i);  // a bookmark, say: none of it shows
    } else if (c == '\\' && i + 1 < raw.size()) {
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

bool CollectRepairFacts(const CheckRequest& request, EnginePlatform& platform,
                        RepairFacts& repair) {
  std::string text;
  if (ReadWholeFile(platform, request.templateFile, text) != 0) return false;
  const TemplateFacts facts(request.templateFile, std::move(text), platform);
  Diagnostics diagnostics(facts.positions);
  std::ostringstream discarded;
  std::unique_ptr<DataCheck> data;
  if (!request.dataFile.empty() && !facts.unclosed) {
    data = std::make_unique<DataCheck>(facts, request.dataFile, false, diagnostics, discarded);
    data->Run(platform);
  }
  repair = RepairFactsOf(facts);
  if (data) {
    repair.haveData = true;
    for (const auto& [name, indices] : facts.params) {
      if (data->LineSetting(name) != 0) repair.namesSet.insert(name);
    }
  }
  return true;
}

Repair RepairTemplate(const RepairFacts& facts) {
  return Planner(facts).Plan();
}

bool RunFix(const CheckRequest& request, EnginePlatform& platform, FrontEndPlatform& system,
            std::ostream& out) {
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
  const Repair repair = RepairTemplate(facts);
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
  return true;
}

}  // namespace brindale
