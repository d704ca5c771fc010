// The template's facts come from one compile by the engine with a recorder attached; sections,
// parameters and broken names are then read off the recorded directives.
#include "app/check/template_facts.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "app/check/diagnostics.h"
#include "app/check/rtf_text.h"

namespace brindale {
namespace {

// What an RTF field directive drops is shown up to this many bytes.
constexpr std::size_t kDropShown = 24;

class DirectiveRecorder : public DirectiveObserver {
 public:
  DirectiveRecorder(const CharsetShift& shift, std::string_view original)
      : directives(original), shift_(shift) {}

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
  // Held by reference, so the CharsetShift must outlive the recorder; in the constructor of
  // TemplateFacts it is a member that is already built.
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
    // The bound keeps the number from overflowing: the last step starts from at most 99999 and
    // gives at most 999999. "1251" runs through 1, 12, 125 and 1251. Without digits the page stays
    // 0, which counts as none declared.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && page < 100000)
      page = page * 10 + (text[i++] - '0');
    facts.declaredCodePage = page;
    facts.declaredCodePageText = "code page " + std::to_string(page);
    facts.declaredCodePageAt = at;
    return;
  }
  // An HTML head declares it near the top.
  std::string lower(text.substr(0, 64 * 1024));
  // Changes bytes in place and keeps the length, so offsets found in lower also fit text, from
  // which the name is later cut in its own letter case.
  for (char& c : lower) c = Lower(c);
  const std::size_t at = lower.find("charset=");
  if (at == kNone) return;
  std::size_t from = at + 8;
  // Steps over an opening quote; the closing one ends the name by itself, as it is neither a name
  // byte nor a hyphen.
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
  // A font directive also has a kind of its own, so the font part is written first and the switch
  // appends the rest. For fields, occurrence counts from 0: the first opens the section, the
  // second closes it and later ones lie outside.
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
  // "12:5" has 4 characters and gets 5 spaces. From 9 characters on a single space remains, and
  // the test avoids an unsigned subtraction below zero.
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

// A directive as it stands in the list's text: its opening delimiter at open, its raw name
// right after it, the delimiter of its run again at its end. extra is the field number of a
// field, the place of a name kept in the store's bytes (its size in the four bytes there
// first), or the index of a directive kept whole.
struct ShortDirective {
  std::uint32_t open;
  std::uint16_t rawSize;
  std::uint16_t dropped;  // keptFrom - end
  std::uint32_t extra;
};
constexpr std::size_t kShortSize = std::numeric_limits<std::uint16_t>::max();

// The byte of flags beside each ShortDirective.
constexpr std::uint8_t kKindMask = 7;
constexpr std::uint8_t kFontFlag = 8;
constexpr std::uint8_t kNameIsRaw = 16;
constexpr std::uint8_t kNameKept = 32;
constexpr std::uint8_t kWhole = 64;  // in narrow or wide; extra is its index there

}  // namespace

struct DirectiveList::Store {
  std::string_view text;              // what ShortDirectives point into
  std::deque<ShortDirective> shorts;  // one per directive; no copy as it grows
  std::size_t count = 0;              // of shorts, asked for in every loop
  std::deque<std::uint8_t> flags;
  std::deque<NarrowDirective> narrow;  // the directives kept whole
  std::deque<WideDirective> wide;      // all of those, once one does not fit narrow
  std::string bytes;                   // delimiters, and the texts of directives kept whole
  std::size_t delimiterAt = kNone;     // the last delimiter, shared while it stays
  std::size_t delimiterSize = 0;
  // Where each delimiter begins to be used: the index of its first directive, its bytes.
  struct Run {
    std::size_t first;
    std::size_t at;
    std::size_t size;
  };
  std::vector<Run> delimiterRuns;

  std::string_view DelimiterOf(std::size_t i) const {
    if (delimiterRuns.size() == 1)
      return std::string_view(bytes).substr(delimiterAt, delimiterSize);
    const auto run = std::upper_bound(delimiterRuns.begin(), delimiterRuns.end(), i,
                                      [](std::size_t k, const Run& r) { return k < r.first; });
    return std::string_view(bytes).substr(std::prev(run)->at, std::prev(run)->size);
  }
  std::size_t WholeCount() const { return wide.empty() ? narrow.size() : wide.size(); }
};

namespace {

constexpr std::size_t kNarrow = std::numeric_limits<std::uint32_t>::max();

// Whether d can be kept as offsets into text, with delimiter as its run's.
bool Stands(const Directive& d, std::string_view text) {
  const std::size_t size = d.delimiter.size();
  if (d.open == kNone || d.anchor != d.open || d.end == kNone || d.keptFrom == kNone ||
      d.keptFrom < d.end || d.keptFrom >= kNarrow ||
      d.end != d.open + 2 * size + d.rawName.size() || d.rawName.size() > kShortSize ||
      d.keptFrom - d.end > kShortSize)
    return false;
  if (d.kind != DirectiveKind::kField && d.fieldNumber != 0) return false;
  if (d.kind == DirectiveKind::kField && !d.name.empty()) return false;
  return d.end <= text.size() && text.substr(d.open + size, d.rawName.size()) == d.rawName;
}

}  // namespace

DirectiveList::DirectiveList(std::string_view text) : store_(std::make_shared<Store>()) {
  store_->text = text;
}

void DirectiveList::push_back(const Directive& d) {
  if (!store_) store_ = std::make_shared<Store>();
  Store& s = *store_;
  const std::size_t index = s.count;
  if (index >= kNarrow) throw std::bad_alloc();  // a list this long could not be held anyway
  const std::string_view bytes(s.bytes);
  if (s.delimiterAt == kNone || bytes.substr(s.delimiterAt, s.delimiterSize) != d.delimiter) {
    s.delimiterAt = s.bytes.size();
    s.delimiterSize = d.delimiter.size();
    s.bytes += d.delimiter;
    s.delimiterRuns.push_back({index, s.delimiterAt, s.delimiterSize});
  }
  std::uint8_t flags =
      static_cast<std::uint8_t>(static_cast<std::uint8_t>(d.kind) | (d.font ? kFontFlag : 0));
  if (Stands(d, s.text) && s.bytes.size() + d.name.size() + 4 < kNarrow) {
    ShortDirective shortForm{
        static_cast<std::uint32_t>(d.open), static_cast<std::uint16_t>(d.rawName.size()),
        static_cast<std::uint16_t>(d.keptFrom - d.end), static_cast<std::uint32_t>(d.fieldNumber)};
    if (d.name == d.rawName) {
      flags |= kNameIsRaw;
    } else if (!d.name.empty()) {
      flags |= kNameKept;
      shortForm.extra = static_cast<std::uint32_t>(s.bytes.size());
      const auto size = static_cast<std::uint32_t>(d.name.size());
      s.bytes.append(reinterpret_cast<const char*>(&size), sizeof size);
      s.bytes += d.name;
    }
    s.shorts.push_back(shortForm);
    s.flags.push_back(flags);
    ++s.count;
    return;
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
  const std::size_t offsets[] = {d.open, d.end, d.keptFrom, d.anchor};
  const bool narrow = s.wide.empty() && s.bytes.size() < kNarrow && d.delimiter.size() <= 0xFFFF &&
                      std::all_of(std::begin(offsets), std::end(offsets),
                                  [](std::size_t v) { return v == kNone || v < kNarrow; });
  s.shorts.push_back({0, 0, 0, static_cast<std::uint32_t>(s.WholeCount())});
  s.flags.push_back(static_cast<std::uint8_t>(flags | kWhole));
  ++s.count;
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
  const std::uint8_t flags = s.flags[i];
  const ShortDirective& p = s.shorts[i];
  if ((flags & kWhole) != 0) {
    return s.wide.empty() ? Unpack(s.narrow[p.extra], s.bytes) : Unpack(s.wide[p.extra], s.bytes);
  }
  Directive d;
  const std::string_view delimiter = s.DelimiterOf(i);
  d.open = p.open;
  d.end = d.open + 2 * delimiter.size() + p.rawSize;
  d.keptFrom = d.end + p.dropped;
  d.anchor = d.open;
  d.delimiter = delimiter;
  d.rawName = s.text.substr(d.open + delimiter.size(), p.rawSize);
  d.kind = static_cast<DirectiveKind>(flags & kKindMask);
  d.font = (flags & kFontFlag) != 0;
  if (d.kind == DirectiveKind::kField) d.fieldNumber = static_cast<std::int32_t>(p.extra);
  if ((flags & kNameIsRaw) != 0) {
    d.name = d.rawName;
  } else if ((flags & kNameKept) != 0) {
    d.name = NameOf(i);
  }
  return d;
}

std::string_view DirectiveList::NameOf(std::size_t i) const {
  const Store& s = *store_;
  const std::uint8_t flags = s.flags[i];
  const ShortDirective& p = s.shorts[i];
  const std::string_view bytes(s.bytes);
  if ((flags & kWhole) != 0) {
    return s.wide.empty() ? bytes.substr(s.narrow[p.extra].nameAt, s.narrow[p.extra].nameSize)
                          : bytes.substr(s.wide[p.extra].nameAt, s.wide[p.extra].nameSize);
  }
  if ((flags & kNameIsRaw) != 0) {
    // Inside the text: it was there when the directive was added.
    return std::string_view(s.text.data() + p.open + s.DelimiterOf(i).size(), p.rawSize);
  }
  if ((flags & kNameKept) == 0) return std::string_view();
  std::uint32_t size = 0;
  std::memcpy(&size, s.bytes.data() + p.extra, sizeof size);
  return bytes.substr(p.extra + sizeof size, size);
}

DirectiveKind DirectiveList::KindOf(std::size_t i) const {
  return static_cast<DirectiveKind>(store_->flags[i] & kKindMask);
}

std::size_t DirectiveList::size() const {
  return store_ ? store_->count : 0;
}

// The names are told apart by a hash keyed for the process (no template is known to make them
// collide) and only then sorted, distinct names alone: a template of one name a million times
// costs no more than its directives.
ParamIndex::ParamIndex(const DirectiveList& directives) : directives_(directives) {
  constexpr std::uint32_t kFree = std::numeric_limits<std::uint32_t>::max();
  std::size_t count = 0;
  for (std::size_t i = 0; i < directives.size(); ++i)
    count += directives.KindOf(i) == DirectiveKind::kParameter ? 1 : 0;
  std::vector<std::uint32_t> nameOf;  // parameter directive, in order -> its name
  nameOf.reserve(count);
  std::vector<std::uint32_t> firstOf;  // name -> its first directive
  // Names at their hash's place; room at once for a name a directive, up to a million names, so
  // that a template of distinct names seldom grows it and one of few names wastes little.
  std::size_t room = 64;
  while (room < 2 * count && room < (std::size_t{1} << 20)) room *= 2;
  std::vector<std::uint32_t> slots(room, kFree);
  const auto place = [&slots](std::string_view name) {
    return static_cast<std::size_t>(HashName(name)) & (slots.size() - 1);
  };
  for (std::size_t i = 0; i < directives.size(); ++i) {
    if (directives.KindOf(i) != DirectiveKind::kParameter) continue;
    const std::string_view name = directives.NameOf(i);
    std::size_t at = place(name);
    while (slots[at] != kFree && directives.NameOf(firstOf[slots[at]]) != name)
      at = (at + 1) & (slots.size() - 1);
    if (slots[at] == kFree) {
      slots[at] = static_cast<std::uint32_t>(firstOf.size());
      firstOf.push_back(static_cast<std::uint32_t>(i));
      if (2 * firstOf.size() > slots.size()) {
        std::vector<std::uint32_t> grown(2 * slots.size(), kFree);
        slots.swap(grown);
        for (const std::uint32_t n : grown) {
          if (n == kFree) continue;
          std::size_t to = place(directives.NameOf(firstOf[n]));
          while (slots[to] != kFree) to = (to + 1) & (slots.size() - 1);
          slots[to] = n;
        }
      }
      nameOf.push_back(static_cast<std::uint32_t>(firstOf.size() - 1));
    } else {
      nameOf.push_back(slots[at]);
    }
  }
  std::vector<std::uint32_t>().swap(slots);
  // A name's first eight bytes, most significant first, order names as their bytes do unless
  // they are equal; only then are the names read.
  std::vector<std::uint64_t> prefix(firstOf.size());
  for (std::size_t n = 0; n < prefix.size(); ++n) {
    const std::string_view name = directives.NameOf(firstOf[n]);
    for (std::size_t k = 0; k < 8; ++k) {
      prefix[n] = prefix[n] << 8 | (k < name.size() ? static_cast<unsigned char>(name[k]) : 0u);
    }
  }
  std::vector<std::uint32_t> rank(firstOf.size());
  for (std::uint32_t n = 0; n < rank.size(); ++n) rank[n] = n;
  std::sort(rank.begin(), rank.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (prefix[a] != prefix[b]) return prefix[a] < prefix[b];
    return directives.NameOf(firstOf[a]) < directives.NameOf(firstOf[b]);
  });
  std::vector<std::uint64_t>().swap(prefix);
  // rank[name] = its place among the names, in firstOf's room.
  for (std::uint32_t r = 0; r < rank.size(); ++r) firstOf[rank[r]] = r;
  firstOf.swap(rank);
  std::vector<std::uint32_t>().swap(firstOf);
  starts_.assign(rank.size() + 1, 0);
  for (const std::uint32_t n : nameOf) ++starts_[rank[n] + 1];
  for (std::size_t r = 1; r < starts_.size(); ++r) starts_[r] += starts_[r - 1];
  order_.resize(nameOf.size());
  std::vector<std::uint32_t> next(starts_.begin(), starts_.end() - 1);
  std::size_t k = 0;
  for (std::size_t i = 0; i < directives.size(); ++i) {
    if (directives.KindOf(i) != DirectiveKind::kParameter) continue;
    order_[next[rank[nameOf[k++]]]++] = static_cast<std::uint32_t>(i);
  }
}

std::string_view ParamIndex::NameAt(std::size_t name) const {
  return directives_.NameOf(order_[starts_[name]]);
}

ParamIndex::Entry ParamIndex::EntryOf(std::size_t name) const {
  return Entry{std::string(NameAt(name)),
               Indices(order_.data() + starts_[name], starts_[name + 1] - starts_[name])};
}

std::size_t ParamIndex::Find(std::string_view name) const {
  std::size_t low = 0;
  std::size_t high = size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (NameAt(middle) < name) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low < size() && NameAt(low) == name ? low : size();
}

ParamIndex::Indices ParamIndex::at(std::string_view name) const {
  const std::size_t found = Find(name);
  if (found == size()) throw std::out_of_range("no such parameter");
  return EntryOf(found).second;
}

TemplateFacts::TemplateFacts(std::string file, std::string text, EnginePlatform& platform,
                             bool keepCompiled)
    : fileName(std::move(file)),
      original(std::move(text)),
      positions(original),
      shift(original, kCharsetFrom, kCharsetTo) {
  DirectiveRecorder recorder(shift, original);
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
  if (!keepCompiled) std::string().swap(inspected.compiled);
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
    }
  }
  params = ParamIndex(directives);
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
    const ParamIndex::Indices indices = params.at(name);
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
  // A field written once has an entry but no closing directive, so the count decides, not the
  // presence.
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
