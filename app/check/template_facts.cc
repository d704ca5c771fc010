// The template's facts come from one compile by the engine with a recorder attached; sections,
// parameters and broken names are then read off the recorded directives.
#include "app/check/template_facts.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <new>
#include <utility>

#include "app/check/diagnostics.h"
#include "app/check/rtf_text.h"

namespace brindale {
namespace {

// What an RTF field directive drops is shown up to this many bytes.
constexpr std::size_t kDropShown = 24;

class DirectiveRecorder : public DirectiveObserver {
 public:
  explicit DirectiveRecorder(const CharsetShift& shift) : shift_(shift) {}

  void OnDirective(const DirectiveEvent& event) override {
    Directive d;
    if (event.open != kNone) {
      d.open = shift_.ToOriginal(event.open);
      d.end = shift_.ToOriginal(event.end);
      d.keptFrom = shift_.ToOriginal(event.keptFrom);
      lastAnchor_ = d.open;
    }
    d.anchor = lastAnchor_;
    d.delimiter = std::string(event.delimiter);
    d.rawName = std::string(event.rawName);
    d.kind = event.kind;
    d.font = event.font;
    d.fieldNumber = event.fieldNumber;
    d.name = std::string(event.name);
    directives.push_back(d);
  }

  void OnUnclosed(std::size_t open) override {
    unclosed = true;
    unclosedAt = open != kNone ? shift_.ToOriginal(open) : lastAnchor_;
  }

  DirectiveList directives;
  bool unclosed = false;
  std::size_t unclosedAt = 0;

 private:
  const CharsetShift& shift_;
  std::size_t lastAnchor_ = 0;
};

char Lower(char c) {
  return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

void FindDeclaredCodePage(TemplateFacts& facts) {
  const std::string_view text(facts.original);
  if (facts.inspected.rtfMode) {
    static constexpr std::string_view kAnsiCodePage = "\\ansicpg";
    const std::size_t at = text.find(kAnsiCodePage);
    if (at == kNone) return;
    std::size_t i = at + kAnsiCodePage.size();
    std::int32_t page = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && page < 100000)
      page = page * 10 + (text[i++] - '0');
    facts.declaredCodePage = page;
    facts.declaredCodePageText = "code page " + std::to_string(page);
    facts.declaredCodePageAt = at;
    return;
  }
  // An HTML head declares it near the top.
  std::string lower(text.substr(0, 64 * 1024));
  for (char& c : lower) c = Lower(c);
  const std::size_t at = lower.find("charset=");
  if (at == kNone) return;
  std::size_t from = at + 8;
  if (from < lower.size() && (lower[from] == '"' || lower[from] == '\'')) ++from;
  std::size_t to = from;
  while (to < lower.size() && (IsNameByte(lower[to]) || lower[to] == '-')) ++to;
  const std::string name = lower.substr(from, to - from);
  if (name.empty()) return;
  facts.declaredCodePageAt = at;
  facts.declaredCodePageText = "charset " + std::string(text.substr(from, to - from));
  if (name == "utf-8" || name == "utf8") {
    facts.declaredCodePage = 65001;
  } else if (name == "windows-1251" || name == "cp1251" || name == "x-cp1251") {
    facts.declaredCodePage = 1251;
  } else {
    facts.declaredCodePage = -1;
  }
}

std::string KindText(const Directive& d, std::size_t occurrence) {
  std::string kind;
  if (d.font)
    kind = std::string(kFontPrefix) +
           Shown(std::string_view(d.rawName).substr(kFontPrefix.size())) + ", then ";
  switch (d.kind) {
    case DirectiveKind::kEscape:
      kind += "escaped delimiter";
      break;
    case DirectiveKind::kDelimiter:
      kind += "delimiter change to " + Quoted(d.name);
      break;
    case DirectiveKind::kField:
      if (d.fieldNumber < 1) {
        kind += "field " + std::to_string(d.fieldNumber) + " (no section)";
      } else {
        const std::string n = std::to_string(d.fieldNumber);
        kind += "field " + n +
                (occurrence == 0   ? ", opens section " + n
                 : occurrence == 1 ? ", closes section " + n
                                   : " again, outside section " + n);
      }
      break;
    case DirectiveKind::kDate:
      kind += kDateName;
      break;
    case DirectiveKind::kTime:
      kind += kTimeName;
      break;
    case DirectiveKind::kPageBreak:
      kind += kPageBreakName;
      break;
    case DirectiveKind::kParameter:
      kind += d.name.empty() ? "parameter with an empty name" : "parameter " + Shown(d.name);
      break;
  }
  return kind;
}

// "LINE:COL" padded for the listing's first column.
std::string PlaceColumn(const TextPositions& positions, std::size_t offset) {
  const std::string place =
      std::to_string(positions.Line(offset)) + ":" + std::to_string(positions.Column(offset));
  return place + std::string(place.size() < 9 ? 9 - place.size() : 1, ' ');
}

// The sections whose bodies hold directive i, for i = 0, 1, 2... in turn: one pass over the
// directives, so that nested sections cost what the template's size costs.
class SectionSweep {
 public:
  explicit SectionSweep(const std::map<std::int32_t, SectionSpan>& fields) {
    for (const auto& [n, span] : fields) {
      if (span.count < 2) continue;
      opens_.emplace_back(span.openIndex, n);
      closes_.emplace_back(span.closeIndex, span.openIndex);
    }
    std::sort(opens_.begin(), opens_.end());
    std::sort(closes_.begin(), closes_.end());
  }
  // Moves to directive i, which may not be less than the last one asked for.
  void MoveTo(std::size_t i) {
    for (; nextOpen_ < opens_.size() && opens_[nextOpen_].first < i; ++nextOpen_)
      byPlace_.emplace(opens_[nextOpen_].first, opens_[nextOpen_].second);
    for (; nextClose_ < closes_.size() && closes_[nextClose_].first <= i; ++nextClose_)
      byPlace_.erase(closes_[nextClose_].second);
  }
  // Opening directive -> field, of the sections open there; the innermost last.
  const std::map<std::size_t, std::int32_t>& Open() const { return byPlace_; }

 private:
  std::vector<std::pair<std::size_t, std::int32_t>> opens_;  // opening index, field
  std::vector<std::pair<std::size_t, std::size_t>> closes_;  // closing index, opening index
  std::map<std::size_t, std::int32_t> byPlace_;
  std::size_t nextOpen_ = 0;
  std::size_t nextClose_ = 0;
};

}  // namespace

namespace {

// Offsets, places in the store's bytes and sizes, in 32 bits while they fit (every template under
// 4 GiB), else in 64.
template <typename Offset, typename Small>
struct PackedDirective {
  Offset open;
  Offset end;
  Offset keptFrom;
  Offset anchor;
  Offset delimiterAt;
  Offset rawAt;
  Offset rawSize;
  Offset nameAt;
  Offset nameSize;
  Small delimiterSize;
  std::uint8_t kind;
  bool font;
  std::int32_t fieldNumber;
};

using NarrowDirective = PackedDirective<std::uint32_t, std::uint16_t>;
using WideDirective = PackedDirective<std::uint64_t, std::uint64_t>;

template <typename P>
P Pack(const Directive& d, std::size_t delimiterAt, std::size_t rawAt, std::size_t nameAt) {
  using Offset = decltype(P::open);
  constexpr Offset kPackedNone = std::numeric_limits<Offset>::max();
  const auto offset = [](std::size_t v) {
    return v == kNone ? kPackedNone : static_cast<Offset>(v);
  };
  return P{offset(d.open),
           offset(d.end),
           offset(d.keptFrom),
           offset(d.anchor),
           static_cast<Offset>(delimiterAt),
           static_cast<Offset>(rawAt),
           static_cast<Offset>(d.rawName.size()),
           static_cast<Offset>(nameAt),
           static_cast<Offset>(d.name.size()),
           static_cast<decltype(P::delimiterSize)>(d.delimiter.size()),
           static_cast<std::uint8_t>(d.kind),
           d.font,
           d.fieldNumber};
}

template <typename P>
Directive Unpack(const P& p, std::string_view bytes) {
  using Offset = decltype(P::open);
  constexpr Offset kPackedNone = std::numeric_limits<Offset>::max();
  const auto offset = [](Offset v) { return v == kPackedNone ? kNone : std::size_t{v}; };
  Directive d;
  d.open = offset(p.open);
  d.end = offset(p.end);
  d.keptFrom = offset(p.keptFrom);
  d.anchor = offset(p.anchor);
  d.delimiter = bytes.substr(p.delimiterAt, p.delimiterSize);
  d.rawName = bytes.substr(p.rawAt, p.rawSize);
  d.kind = static_cast<DirectiveKind>(p.kind);
  d.font = p.font;
  d.fieldNumber = p.fieldNumber;
  d.name = bytes.substr(p.nameAt, p.nameSize);
  return d;
}

}  // namespace

struct DirectiveList::Store {
  std::deque<NarrowDirective> narrow;  // no copy as it grows
  std::deque<WideDirective> wide;      // all of them, once one does not fit narrow
  std::string bytes;                   // delimiters, raw names, the names that differ from them
  std::size_t delimiterAt = kNone;     // the last delimiter, shared while it stays
  std::size_t delimiterSize = 0;
};

void DirectiveList::push_back(const Directive& d) {
  if (!store_) store_ = std::make_shared<Store>();
  Store& s = *store_;
  const std::string_view bytes(s.bytes);
  if (s.delimiterAt == kNone || bytes.substr(s.delimiterAt, s.delimiterSize) != d.delimiter) {
    s.delimiterAt = s.bytes.size();
    s.delimiterSize = d.delimiter.size();
    s.bytes += d.delimiter;
  }
  const std::size_t rawAt = s.bytes.size();
  s.bytes += d.rawName;
  // The name is mostly the raw name or a part of it.
  std::size_t nameAt = std::string_view(d.rawName).find(d.name);
  if (nameAt == kNone) {
    nameAt = s.bytes.size();
    s.bytes += d.name;
  } else {
    nameAt += rawAt;
  }
  constexpr std::size_t kNarrow = std::numeric_limits<std::uint32_t>::max();
  const std::size_t offsets[] = {d.open, d.end, d.keptFrom, d.anchor};
  const bool narrow = s.wide.empty() && s.bytes.size() < kNarrow && d.delimiter.size() <= 0xFFFF &&
                      std::all_of(std::begin(offsets), std::end(offsets),
                                  [](std::size_t v) { return v == kNone || v < kNarrow; });
  if (narrow) {
    s.narrow.push_back(Pack<NarrowDirective>(d, s.delimiterAt, rawAt, nameAt));
    return;
  }
  if (s.wide.empty()) {
    for (const NarrowDirective& p : s.narrow)
      s.wide.push_back(Pack<WideDirective>(Unpack(p, s.bytes), p.delimiterAt, p.rawAt, p.nameAt));
    s.narrow.clear();
  }
  s.wide.push_back(Pack<WideDirective>(d, s.delimiterAt, rawAt, nameAt));
}

Directive DirectiveList::operator[](std::size_t i) const {
  const Store& s = *store_;
  return s.wide.empty() ? Unpack(s.narrow[i], s.bytes) : Unpack(s.wide[i], s.bytes);
}

std::size_t DirectiveList::size() const {
  if (!store_) return 0;
  return store_->wide.empty() ? store_->narrow.size() : store_->wide.size();
}

TemplateFacts::TemplateFacts(std::string file, std::string text, EnginePlatform& platform)
    : fileName(std::move(file)),
      original(std::move(text)),
      positions(original),
      shift(original, kCharsetFrom, kCharsetTo) {
  DirectiveRecorder recorder(shift);
  // The engine's copy, with room for what preparing and compiling add: given none, it would be
  // copied again as it grows. Memory asked for and never written costs nothing resident.
  std::string work;
  try {
    work.reserve(original.size() + original.size() / 2 + kCompileRoom);
  } catch (const std::bad_alloc&) {
    // Only a hint: the copy grows as it must.
  }
  work.assign(original);
  inspected = InspectTemplate(std::move(work), platform, recorder);
  directives = std::move(recorder.directives);
  unclosed = inspected.code == kErrStructure && recorder.unclosed;
  unclosedAt = recorder.unclosedAt;
  FindDeclaredCodePage(*this);

  for (std::size_t i = 0; i < directives.size(); ++i) {
    const Directive& d = directives[i];
    if (d.kind == DirectiveKind::kField && d.fieldNumber >= 1) {
      SectionSpan& span = fields[d.fieldNumber];
      span.field = d.fieldNumber;
      if (span.count == 0) span.openIndex = i;
      if (span.count == 1) span.closeIndex = i;
      ++span.count;
    } else if (d.kind == DirectiveKind::kParameter) {
      params[d.name].push_back(i);
    }
  }
  SectionSweep sweep(fields);
  std::vector<bool> outside(directives.size(), false);
  for (std::size_t i = 0; i < directives.size(); ++i) {
    if (directives[i].kind != DirectiveKind::kParameter) continue;
    sweep.MoveTo(i);
    if (sweep.Open().empty()) {
      outside[i] = true;
    } else {
      std::set<std::int32_t>& in = paramSections[directives[i].name];
      for (const auto& [at, n] : sweep.Open()) in.insert(n);
    }
  }
  // Only names inside a section are asked about; a set of every name would cost many times a
  // template of distinct names.
  for (const auto& [name, in] : paramSections) {
    const std::vector<std::size_t>& indices = params.at(name);
    if (std::any_of(indices.begin(), indices.end(),
                    [&outside](std::size_t i) { return outside[i]; }))
      outsideSections_.insert(name);
  }
  for (const auto& [name, indices] : params) {
    const bool separates = std::all_of(indices.begin(), indices.end(), [this](std::size_t i) {
      if (i == 0 || directives[i].open == kNone) return false;
      const Directive& before = directives[i - 1];
      return before.kind == DirectiveKind::kField && before.keptFrom == directives[i].open;
    });
    // Inside a section a name is the records' to set; after the closing directive it separates.
    if (separates && paramSections.count(name) == 0) separators.insert(name);
  }
  if (inspected.rtfMode) {
    // In the directives' order, so that the scan reads the template once.
    DestinationScan scan(original);
    std::vector<std::size_t> hidden(directives.size(), kNone);  // the destination's brace
    for (std::size_t i = 0; i < directives.size(); ++i) {
      const Directive& d = directives[i];
      if (d.kind == DirectiveKind::kParameter && d.open != kNone && scan.Inside(d.open, d.end))
        hidden[i] = scan.group();
    }
    for (const auto& [name, indices] : params) {
      if (!name.empty() && std::all_of(indices.begin(), indices.end(),
                                       [&hidden](std::size_t i) { return hidden[i] != kNone; }))
        hiddenNames[name] = hidden[indices.front()];
    }
  }
  for (const auto& [name, indices] : params) {
    const Directive& d = directives[indices.front()];
    if (name.empty()) continue;
    if (d.rawName.find('\\') == kNone && d.rawName.find('{') == kNone) continue;
    if (d.rawName.find("\\'") != kNone) continue;  // the engine keeps such a name as written
    const std::string stripped = StripControlWords(d.rawName);
    if (!stripped.empty() && stripped != name) brokenNames[name] = stripped;
  }
}

std::string TemplateFacts::Place(std::size_t offset) const {
  return fileName + ":" + std::to_string(positions.Line(offset)) + ":" +
         std::to_string(positions.Column(offset));
}

bool TemplateFacts::HasSection(std::int32_t field) const {
  const auto section = fields.find(field);
  return section != fields.end() && section->second.count >= 2;
}

bool TemplateFacts::OnlyInsideSections(const std::string& name) const {
  return paramSections.count(name) != 0 && outsideSections_.count(name) == 0;
}

namespace {

// A parameter inside more sections than this names the innermost and counts the others.
constexpr std::size_t kListedSections = 4;

}  // namespace

void ListDirectives(const TemplateFacts& facts, std::ostream& out) {
  const DirectiveList& directives = facts.directives;
  const bool rtfMode = facts.inspected.rtfMode;
  out << facts.fileName << ": " << (rtfMode ? "RTF" : "plain") << " template, " << directives.size()
      << (directives.size() == 1 ? " directive" : " directives") << "\n";
  std::map<std::int32_t, std::size_t> seen;
  SectionSweep sweep(facts.fields);
  for (std::size_t i = 0; i < directives.size(); ++i) {
    const Directive& d = directives[i];
    sweep.MoveTo(i);
    std::size_t occurrence = 0;
    if (d.kind == DirectiveKind::kField && d.fieldNumber >= 1) occurrence = seen[d.fieldNumber]++;
    std::string raw;
    if (d.open != kNone) {
      raw = Shown(std::string_view(facts.original).substr(d.open, d.end - d.open));
    } else {
      raw = Shown(d.delimiter + d.rawName + d.delimiter) + " (from the text before it)";
    }
    std::string kind = KindText(d, occurrence);
    const auto& open = sweep.Open();
    if (d.kind == DirectiveKind::kParameter && open.size() <= kListedSections) {
      std::set<std::int32_t> byField;
      for (const auto& [at, n] : open) byField.insert(n);
      for (const std::int32_t n : byField) kind += ", in section " + std::to_string(n);
    } else if (d.kind == DirectiveKind::kParameter) {
      // Deep nesting would make the listing grow with the square of the template.
      kind += ", in section " + std::to_string(open.rbegin()->second) + " and " +
              std::to_string(open.size() - 1) + " sections around it";
    }
    out << "  " << PlaceColumn(facts.positions, d.anchor) << kind
        << std::string(kind.size() < 32 ? 32 - kind.size() : 1, ' ') << raw;
    if (d.kind == DirectiveKind::kField && rtfMode && d.open != kNone && d.keptFrom > d.end) {
      out << "  drops \""
          << Shown(std::string_view(facts.original).substr(d.end, d.keptFrom - d.end), kDropShown)
          << "\"";
    }
    out << "\n";
  }
  if (facts.unclosed) {
    const std::string kind = "never closed";
    const std::string_view rest = std::string_view(facts.original).substr(facts.unclosedAt);
    out << "  " << PlaceColumn(facts.positions, facts.unclosedAt) << kind
        << std::string(32 - kind.size(), ' ') << Shown(rest.substr(0, rest.find('\n'))) << "\n";
  }
}

}  // namespace brindale
