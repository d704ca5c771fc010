// The merge engine: one forward pass over the WorkTemplate. Parameter lines pull template text
// into the ReportBuffer and fill it; record lines append a filled copy of their section and
// flush. Sections are copied, never consumed; the WorkTemplate only loses its head.
//
// Why filling markers found once gives the bytes of ReplaceAll: when no name and no value holds
// a 0x03 byte, an occurrence of 0x03 name 0x03 is a stretch between two consecutive 0x03 bytes
// that equals the name. The stretches inside the markers are the names themselves; the others
// lie between markers and are template text, or template text around filled values. So filling
// each marker of the name is exact unless a stretch between markers spells the name, which is
// checked: template text by comparison, stretches around a filled value by their length, which
// is at least that of the value and its neighbouring text.
#include "engine/merge.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "engine/byte_scan.h"
#include "engine/directive_compiler.h"
#include "engine/markers.h"
#include "engine/value_encoding.h"

namespace brindale {
namespace {

struct StringOut {
  std::string& text;
  void Append(const char* data, std::size_t size) { text.append(data, size); }
};

struct CountOut {
  std::size_t size = 0;
  void Append(const char*, std::size_t n) { size += n; }
};

std::string_view InnerName(std::string_view marker) {
  return marker.substr(1, marker.size() - 2);
}

}  // namespace

std::uint64_t HashName(std::string_view name) {
  const char* data = name.data();
  std::size_t size = name.size();
  std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ (size * 0xC2B2AE3D27D4EB4Full);
  for (; size >= 8; data += 8, size -= 8) {
    std::uint64_t word;
    std::memcpy(&word, data, sizeof word);
    hash = (hash ^ word) * 0xBF58476D1CE4E5B9ull;
    hash ^= hash >> 31;
  }
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < size; ++i) {
    word |= static_cast<std::uint64_t>(static_cast<unsigned char>(data[i])) << (8 * i);
  }
  hash = (hash ^ word) * 0x94D049BB133111EBull;
  hash ^= hash >> 29;
  hash *= 0xBF58476D1CE4E5B9ull;
  hash ^= hash >> 32;
  return hash;
}

// ---- ParamStore ----

namespace {

constexpr std::uint64_t kHashHalf = 0xFFFFFFFF00000000ull;

// Starts loading the cache line at address; only a hint.
inline void PrefetchAt(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

}  // namespace

void ParamStore::Grow() {
  std::vector<std::uint64_t> table(std::max<std::size_t>(16, 2 * table_.size()), 0);
  const std::size_t mask = table.size() - 1;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    std::size_t place = entries_[i].hash & mask;
    while (table[place] != 0) place = (place + 1) & mask;
    table[place] = (entries_[i].hash & kHashHalf) | (i + 1);
  }
  table_.swap(table);
}

std::string_view ParamStore::Store(std::string_view marker, std::uint64_t hash,
                                   std::string_view value) {
  if (notes_.size() + sizeof(Note) + marker.size() + value.size() > noteLimit_) {
    // Notes never pass their limit: a pair that would is entered at once, after those before.
    Settle();
    return Enter(marker, hash, value);
  }
  if (!noteRoomAsked_) {
    // Room for all the notes at once, so that they are not copied as they grow.
    noteRoomAsked_ = true;
    try {
      notes_.reserve(noteLimit_);
    } catch (const std::bad_alloc&) {
      // Only a hint: the notes grow as they come.
    }
  }
  const Note note{marker.size(), value.size(), hash};
  notes_.append(reinterpret_cast<const char*>(&note), sizeof note);
  notes_.append(marker);
  notes_.append(value);
  return std::string_view(notes_).substr(notes_.size() - value.size());
}

void ParamStore::Settle() {
  const std::string_view text(notes_);
  for (std::size_t at = 0; at < text.size();) {
    Note note;
    std::memcpy(&note, text.data() + at, sizeof note);
    at += sizeof note;
    Enter(text.substr(at, note.nameSize), note.hash,
          text.substr(at + note.nameSize, note.valueSize));
    at += note.nameSize + note.valueSize;
  }
  notes_.clear();
}

// Values that outgrew their room leave it behind; once that is half the text, the text is
// written afresh, so the store stays proportional to what it holds.
void ParamStore::Compact() {
  std::string text;
  text.reserve(text_.size() - unused_);
  for (Entry& entry : entries_) {
    const std::size_t at = text.size();
    text.append(text_, entry.at, entry.nameSize);
    text.append(text_, entry.valueAt, entry.valueSize);
    entry.at = at;
    entry.valueAt = at + entry.nameSize;
    entry.valueRoom = entry.valueSize;
  }
  text_.swap(text);
  unused_ = 0;
}

std::string_view ParamStore::Enter(std::string_view marker, std::uint64_t hash,
                                   std::string_view value) {
  if (2 * (entries_.size() + 1) > table_.size()) Grow();
  const std::size_t mask = table_.size() - 1;
  std::size_t place = hash & mask;
  for (; table_[place] != 0; place = (place + 1) & mask) {
    if ((table_[place] & kHashHalf) != (hash & kHashHalf)) continue;
    const std::size_t index = static_cast<std::size_t>(table_[place] & ~kHashHalf) - 1;
    Entry& entry = entries_[index];
    if (entry.hash != hash || Name(index) != marker) continue;
    if (value.size() <= entry.valueRoom) {
      std::memmove(text_.data() + entry.valueAt, value.data(), value.size());
    } else {
      unused_ += entry.valueRoom;
      entry.valueAt = text_.size();
      entry.valueRoom = value.size();
      text_.append(value);
    }
    entry.valueSize = value.size();
    if (unused_ > 4096 && unused_ > text_.size() / 2) Compact();
    return Value(index);
  }
  table_[place] = (hash & kHashHalf) | (entries_.size() + 1);
  const std::size_t at = text_.size();
  entries_.push_back(
      Entry{at, marker.size(), at + marker.size(), value.size(), value.size(), hash});
  text_.append(marker);
  text_.append(value);
  return Value(entries_.size() - 1);
}

void StoreParam(ParamStore& store, std::string_view name, std::string_view value) {
  store.Store(name, HashName(name.size() >= 2 ? InnerName(name) : name), value);
}

void ApplyStoredParams(ParamStore& store, std::string& buffer) {
  // Every name is a marker: without a 0x03 byte in the buffer none can occur.
  if (!HasParamMarkerByte(buffer)) return;
  store.Settle();
  for (std::size_t i = 0; i < store.Size(); ++i) {
    ReplaceAll(buffer, store.Name(i), store.Value(i));
  }
}

// ---- ReportText ----

void ReportText::Append(std::string_view text) {
  if (text.empty()) return;
  if (flat_) {
    flatText_.append(text);
    return;
  }
  views_.push_back(text);
  viewStarts_.push_back(size_);
  size_ += text.size();
}

namespace {

// Slots beyond this many, or a name longer than this, would not fit the table's fields.
constexpr std::size_t kMostNames = 0xFFFFFFF0u;

std::uint64_t NameHead(std::string_view name) {
  std::uint64_t head = 0;
  std::memcpy(&head, name.data(), std::min<std::size_t>(name.size(), sizeof head));
  return head;
}

}  // namespace

std::size_t ReportText::Find(std::string_view name, std::uint64_t hash) const {
  const auto tag = static_cast<std::uint32_t>(hash >> 32);
  const std::uint64_t head = NameHead(name);
  const std::size_t size = table_.size();
  for (std::size_t place = PlaceOf(tag);; place = place + 1 == size ? 0 : place + 1) {
    const Name& entry = table_[place];
    if (entry.text == nullptr) return place;
    if (entry.tag == tag && entry.size == name.size() && entry.head == head &&
        (name.size() <= sizeof head ||
         std::memcmp(entry.text + sizeof head, name.data() + sizeof head,
                     name.size() - sizeof head) == 0)) {
      return place;
    }
  }
}

void ReportText::Prefetch(std::uint64_t hash) const {
  if (!table_.empty()) PrefetchAt(&table_[PlaceOf(static_cast<std::uint32_t>(hash >> 32))]);
}

// At most seven tenths of the table in use, so that a search ends soon at a free place.
void ReportText::Reserve(std::size_t more) {
  const std::size_t needed = used_.size() + more;
  if (10 * needed <= 7 * table_.size()) return;
  std::vector<Name> old(std::max<std::size_t>(16, 2 * needed), Name{0, nullptr, kNone, 0, 0});
  old.swap(table_);
  const std::size_t size = table_.size();
  for (std::size_t& at : used_) {
    std::size_t place = PlaceOf(old[at].tag);
    while (table_[place].text != nullptr) place = place + 1 == size ? 0 : place + 1;
    table_[place] = old[at];
    at = place;
  }
}

// Markers are found only when a name is first looked for: text that is only written out (the
// rest of the template at the end, with nothing stored) is never searched.
void ReportText::Tokenize() {
  for (; tokenizedViews_ < views_.size(); ++tokenizedViews_) {
    const std::string_view text = views_[tokenizedViews_];
    const std::size_t base = viewStarts_[tokenizedViews_];
    const char* data = text.data();
    const char* end = data + text.size();
    // Room for the slots first: growing the tables as they fill costs as much as filling them.
    std::size_t count = 0;
    for (const char* p = data;
         (p = static_cast<const char*>(std::memchr(p, kParamMarkerByte, end - p))) != nullptr;
         ++p) {
      ++count;
    }
    if (count == 0) continue;
    const std::size_t slots = slots_.size() + count / 2 + 1;
    if (slots > kMostNames || size_ > kMostNames) {
      Flatten();
      return;
    }
    if (slots > slots_.capacity()) slots_.reserve(std::max(slots, 2 * slots_.capacity()));
    Reserve(count / 2 + 1);
    // Names go into the table a few at a time, their places loaded while the next are found.
    constexpr std::size_t kBatch = 16;
    struct Found {
      std::size_t slot;
      std::string_view name;
      std::uint64_t hash;
    };
    Found batch[kBatch];
    std::size_t batched = 0;
    const auto enter = [&] {
      for (std::size_t k = 0; k < batched; ++k) {
        const Found& found = batch[k];
        Name& entry = table_[Find(found.name, found.hash)];
        if (entry.text == nullptr) {
          entry = Name{NameHead(found.name), found.name.data(), found.slot,
                       static_cast<std::uint32_t>(found.name.size()),
                       static_cast<std::uint32_t>(found.hash >> 32)};
          used_.push_back(static_cast<std::size_t>(&entry - table_.data()));
        } else {
          // Filling does not depend on the order of a name's slots: newest first.
          slots_[found.slot].nextSameName = entry.first;
          entry.first = found.slot;
        }
      }
      batched = 0;
    };
    for (const char* p = data;
         (p = static_cast<const char*>(std::memchr(p, kParamMarkerByte, end - p))) != nullptr;
         ++p) {
      const std::size_t at = base + static_cast<std::size_t>(p - data);
      const std::size_t sincePrevious = lastMarker_ == kNone ? at : at - lastMarker_ - 1;
      if (pendingOpen_ == kNone) {
        if (lastMarker_ != kNone) {
          AddGap(sincePrevious, lastMarker_ + 1);
          if (lastSlot_ != kNone) slots_[lastSlot_].after = sincePrevious;
        }
        pendingOpen_ = at;
        pendingBefore_ = sincePrevious;
      } else {
        std::string_view name;
        if (pendingOpen_ >= base) {
          name = std::string_view(data + (pendingOpen_ + 1 - base), at - pendingOpen_ - 1);
        } else {
          std::string& copy = spanningNames_.emplace_back();
          StringOut out{copy};
          EmitRange(pendingOpen_ + 1, at, out);
          name = copy;
        }
        lastSlot_ = slots_.size();
        slots_.push_back(Slot{pendingOpen_, at, kNone, 0, pendingBefore_, 0, kNone});
        const std::uint64_t hash = HashName(name);
        Prefetch(hash);
        batch[batched++] = Found{lastSlot_, name, hash};
        if (batched == kBatch) enter();
        ++unfilledCount_;
        pendingOpen_ = kNone;
      }
      lastMarker_ = at;
    }
    enter();
  }
}

bool ReportText::RangeEquals(std::size_t from, std::string_view text) const {
  std::size_t v = static_cast<std::size_t>(
      std::upper_bound(viewStarts_.begin(), viewStarts_.end(), from) - viewStarts_.begin() - 1);
  std::size_t done = 0;
  while (done < text.size()) {
    if (v >= views_.size()) return false;
    const std::size_t offset = from + done - viewStarts_[v];
    const std::size_t take = std::min(views_[v].size() - offset, text.size() - done);
    if (std::memcmp(views_[v].data() + offset, text.data() + done, take) != 0) return false;
    done += take;
    ++v;
  }
  return true;
}

template <typename Out>
void ReportText::EmitRange(std::size_t from, std::size_t to, Out& out) const {
  if (from >= to) return;
  std::size_t v = static_cast<std::size_t>(
      std::upper_bound(viewStarts_.begin(), viewStarts_.end(), from) - viewStarts_.begin() - 1);
  while (from < to) {
    const std::size_t offset = from - viewStarts_[v];
    const std::size_t take = std::min(views_[v].size() - offset, to - from);
    out.Append(views_[v].data() + offset, take);
    from += take;
    ++v;
  }
}

namespace {

// Emits the views' text from position on, in order; positions only grow.
class ViewCursor {
 public:
  ViewCursor(const std::vector<std::string_view>& views, const std::vector<std::size_t>& starts)
      : views_(views), starts_(starts) {}

  template <typename Out>
  void EmitTo(std::size_t to, Out& out) {
    while (done_ < to) {
      while (starts_[v_] + views_[v_].size() <= done_) ++v_;
      const std::size_t offset = done_ - starts_[v_];
      const std::size_t take = std::min(views_[v_].size() - offset, to - done_);
      out.Append(views_[v_].data() + offset, take);
      done_ += take;
    }
  }
  void SkipTo(std::size_t position) { done_ = position; }

 private:
  const std::vector<std::string_view>& views_;
  const std::vector<std::size_t>& starts_;
  std::size_t v_ = 0;
  std::size_t done_ = 0;
};

}  // namespace

template <typename Out>
void ReportText::Render(Out& out) const {
  ViewCursor text(views_, viewStarts_);
  for (const Slot& slot : slots_) {
    if (slot.valueAt == kNone) continue;
    text.EmitTo(slot.open, out);
    out.Append(values_.data() + slot.valueAt, slot.valueSize);
    text.SkipTo(slot.close + 1);
  }
  text.EmitTo(size_, out);
}

// Stripping pairs each 0x03 with the next one. Every 0x03 of the text is an unfilled slot's or
// the last unpaired one, so the pairs are the unfilled slots, and the last one goes alone.
template <typename Out>
void ReportText::RenderStripped(Out& out) const {
  ViewCursor text(views_, viewStarts_);
  for (const Slot& slot : slots_) {
    text.EmitTo(slot.open, out);
    if (slot.valueAt != kNone) out.Append(values_.data() + slot.valueAt, slot.valueSize);
    text.SkipTo(slot.close + 1);
  }
  if (pendingOpen_ != kNone) {
    text.EmitTo(pendingOpen_, out);
    text.SkipTo(pendingOpen_ + 1);
  }
  text.EmitTo(size_, out);
}

bool ReportText::Safe(std::string_view name) const {
  if (HasParamMarkerByte(name) || name.size() >= minFilledGap_) return false;
  const std::vector<std::size_t>* gaps = nullptr;
  if (name.size() < kShortGap) {
    gaps = &shortGaps_[name.size()];
  } else if (const auto found = gapsByLength_.find(name.size()); found != gapsByLength_.end()) {
    gaps = &found->second;
  }
  if (gaps == nullptr) return true;
  for (const std::size_t from : *gaps) {
    if (RangeEquals(from, name)) return false;
  }
  return true;
}

void ReportText::Flatten() {
  std::string text;
  text.reserve(size_);
  StringOut out{text};
  Render(out);
  Clear();
  flat_ = true;
  flatText_.swap(text);
}

bool ReportText::Contains(std::string_view marker, std::uint64_t hash) {
  const std::string_view name = InnerName(marker);
  if (!flat_) Tokenize();
  if (!flat_ && !Safe(name)) Flatten();
  if (flat_) return flatText_.find(marker) != std::string::npos;
  if (used_.empty()) return false;
  const Name& entry = table_[Find(name, hash)];
  if (entry.text == nullptr || entry.first == kNone) return false;
  PrefetchAt(&slots_[entry.first]);  // the fill that follows writes there
  return true;
}

void ReportText::ReplaceAll(std::string_view marker, std::uint64_t hash, std::string_view value) {
  const std::string_view name = InnerName(marker);
  if (!flat_) Tokenize();
  if (!flat_ && (!Safe(name) || HasParamMarkerByte(value))) Flatten();
  if (flat_) {
    brindale::ReplaceAll(flatText_, marker, value);
    return;
  }
  if (used_.empty()) return;
  Name& entry = table_[Find(name, hash)];
  if (entry.text == nullptr || entry.first == kNone) return;
  const std::size_t valueAt = values_.size();
  values_.append(value);
  valueHasFieldByte_ = valueHasFieldByte_ || HasFieldMarkerByte(value);
  for (std::size_t id = entry.first; id != kNone;) {
    Slot& slot = slots_[id];
    slot.valueAt = valueAt;
    slot.valueSize = value.size();
    minFilledGap_ = std::min(minFilledGap_, slot.before + value.size() + slot.after);
    --unfilledCount_;
    ++filledCount_;
    id = slot.nextSameName;
  }
  entry.first = kNone;
}

void ReportText::ApplyStored(ParamStore& store) {
  if (flat_) {
    ApplyStoredParams(store, flatText_);
    return;
  }
  if (store.Empty()) return;
  Tokenize();
  if (!flat_ && unfilledCount_ == 0) return;
  store.Settle();
  for (std::size_t i = 0; i < store.Size(); ++i) {
    // With at most one 0x03 byte left unfilled no marker can occur.
    if (!flat_ && unfilledCount_ == 0) return;
    ReplaceAll(store.Name(i), store.Hash(i), store.Value(i));
  }
}

void ReportText::Flush(BlockWriter& out) {
  if (flat_) {
    StripMarkersInto(flatText_, out);
  } else if (filledCount_ == 0 && views_.size() == 1) {
    StripMarkersInto(views_[0], out);
  } else if (!views_.empty() && !out.Failed()) {
    bool fieldByte = filledCount_ == 0 || valueHasFieldByte_;
    for (std::size_t v = 0; v < views_.size() && !fieldByte; ++v) {
      fieldByte = HasFieldMarkerByte(views_[v]);
    }
    if (!fieldByte) Tokenize();
    if (flat_) {
      StripMarkersInto(flatText_, out);
    } else if (!fieldByte) {
      RenderStripped(out);
    } else {
      render_.clear();
      StringOut text{render_};
      Render(text);
      StripMarkersInto(render_, out);
    }
  }
  out.Finish();
  Clear();
}

bool ReportText::WritePlain(BlockWriter& out) {
  if (flat_) {
    if (HasMarkerByte(flatText_)) return false;
    out.Append(flatText_);
    Clear();
    return true;
  }
  Tokenize();
  if (flat_) return WritePlain(out);
  // Values hold no 0x03 byte here: one would have flattened the text.
  if (unfilledCount_ != 0 || pendingOpen_ != kNone || valueHasFieldByte_) return false;
  for (const std::string_view view : views_) {
    if (HasFieldMarkerByte(view)) return false;
  }
  Render(out);
  Clear();
  return true;
}

void ReportText::Clear() {
  flat_ = false;
  tokenizedViews_ = 0;
  flatText_.clear();
  views_.clear();
  viewStarts_.clear();
  size_ = 0;
  slots_.clear();
  values_.clear();
  valueHasFieldByte_ = false;
  for (const std::size_t place : used_) table_[place].text = nullptr;
  used_.clear();
  spanningNames_.clear();
  unfilledCount_ = 0;
  filledCount_ = 0;
  lastMarker_ = kNone;
  pendingOpen_ = kNone;
  pendingBefore_ = 0;
  lastSlot_ = kNone;
  for (std::size_t word = 0; word < shortGapsUsed_.size(); ++word) {
    for (std::uint64_t bits = shortGapsUsed_[word]; bits != 0; bits &= bits - 1) {
      shortGaps_[64 * word + static_cast<std::size_t>(std::countr_zero(bits))].clear();
    }
    shortGapsUsed_[word] = 0;
  }
  gapsByLength_.clear();
  minFilledGap_ = kNone;
}

// ---- MergeState ----

namespace {

// A parameter line's encoding of a value larger than this is not kept for the next line.
constexpr std::size_t kLargeValue = std::size_t{1} << 20;

}  // namespace

MergeState::MergeState(std::string compiledTemplate, ParamStore& store, bool rtfMode,
                       ReportSink sink)
    : workTemplate_(std::move(compiledTemplate)), store_(store), rtfMode_(rtfMode), writer_(sink) {
  // Notes of the size of the template add at most what is held anyway.
  store_.LimitNotes(std::max<std::size_t>(std::size_t{1} << 16, workTemplate_.size()));
}

// The WorkTemplate only loses its head, so an answer stays right until the head passes its first
// marker; a missing marker stays missing. Records of an absent section then cost nothing.
MergeState::SectionLayout& MergeState::FindSection(std::int32_t n) {
  SectionLayout& section = sections_[static_cast<std::size_t>(n)];
  if (!section.known || (section.open != std::string::npos && section.open < front_)) {
    const std::string marker = FieldMarkerText(n);
    section = SectionLayout();
    section.known = true;
    section.open = workTemplate_.find(marker, front_);
    section.close = section.open == std::string::npos
                        ? std::string::npos
                        : workTemplate_.find(marker, section.open + marker.size());
  }
  return section;
}

void MergeState::BuildLayout(SectionLayout& section, std::size_t bodyStart) {
  section.built = true;
  const std::string_view body =
      std::string_view(workTemplate_).substr(bodyStart, section.close - bodyStart);
  if (HasFieldMarkerByte(body)) return;
  std::size_t done = 0;
  while (true) {
    const std::size_t open = body.find(kParamMarkerByte, done);
    if (open == std::string_view::npos) break;
    const std::size_t close = body.find(kParamMarkerByte, open + 1);
    if (close == std::string_view::npos) return;  // an unpaired 0x03: not for the fast fill
    section.runs.push_back(body.substr(done, open - done));
    section.names.push_back(body.substr(open + 1, close - open - 1));
    done = close + 1;
  }
  section.runs.push_back(body.substr(done));
  for (std::size_t k = 0; k < section.names.size(); ++k) {
    section.slotsByName[section.names[k]].push_back(k);
    if (k > 0) section.innerRuns.insert(section.runs[k]);
  }
  section.slotField.assign(section.names.size(), -1);  // a record without parameters
  section.fast = true;
}

bool MergeState::FillSectionFast(SectionLayout& section, const DataRecord& record,
                                 EngineError& errorCode) {
  const std::vector<DataField>& fields = record.fields;
  if (!record.freeOfMarkerBytes && HasMarkerByte(record.line)) return false;
  // Which field fills each slot depends only on the names, which repeat from record to record.
  bool sameNames = section.lastNames.size() == fields.size();
  for (std::size_t r = 0; sameNames && r < fields.size(); ++r) {
    sameNames = SameBytes(section.lastNames[r], fields[r].name);
  }
  const std::size_t slotCount = section.names.size();
  if (!sameNames) {
    section.lastNames.assign(fields.size(), std::string());
    section.slotField.assign(slotCount, -1);
    section.maxNameSize = 0;
    section.nameSpellsRun = false;
    for (std::size_t r = 0; r < fields.size(); ++r) {
      const std::string_view name = fields[r].name;
      section.lastNames[r] = name;
      section.maxNameSize = std::max(section.maxNameSize, name.size());
      section.nameSpellsRun = section.nameSpellsRun || section.innerRuns.count(name) != 0;
      const auto slots = section.slotsByName.find(name);
      if (slots == section.slotsByName.end()) continue;
      for (const std::size_t k : slots->second) {
        if (section.slotField[k] < 0) section.slotField[k] = static_cast<int>(r);
      }
    }
    section.shortRunsAround = false;
    for (std::size_t k = 0; k < slotCount; ++k) {
      section.shortRunsAround =
          section.shortRunsAround ||
          (section.slotField[k] >= 0 &&
           section.runs[k].size() + section.runs[k + 1].size() <= section.maxNameSize);
    }
  }
  if (section.nameSpellsRun) return false;
  // A filled value with the text around it must be longer than any name, or the stretch could
  // spell a later name. Encoding shrinks a value at most fivefold ("|EOP:" to one byte).
  for (std::size_t k = 0; section.shortRunsAround && k < slotCount; ++k) {
    const int r = section.slotField[k];
    if (r < 0) continue;
    const DataField& field = fields[static_cast<std::size_t>(r)];
    const std::size_t around = section.runs[k].size() + section.runs[k + 1].size();
    if (around + field.rawValue.size() / 5 > section.maxNameSize) continue;
    CountOut count;
    EncodeValueTo(field.rawValue, field.symbolName, rtfMode_, count);
    if (around + count.size <= section.maxNameSize) return false;
  }
  // Text waiting in the buffer comes first; without marker bytes it neither strips nor pairs
  // with the copy, and no record value can fill it.
  writer_.Start(errorCode);
  if (!reportBuffer_.Empty() && !reportBuffer_.WritePlain(writer_)) return false;
  // Unfilled markers would be stripped with their names; nothing else holds a marker byte.
  for (std::size_t k = 0; k < slotCount; ++k) {
    writer_.Append(section.runs[k]);
    const int r = section.slotField[k];
    if (r >= 0) {
      const DataField& field = fields[static_cast<std::size_t>(r)];
      if (field.plain && !field.symbolName) {
        writer_.Append(field.rawValue);
      } else {
        EncodeValueTo(field.rawValue, field.symbolName, rtfMode_, writer_);
      }
    }
  }
  writer_.Append(section.runs[slotCount]);
  writer_.Finish();
  return true;
}

std::size_t MergeState::FindParam(const std::string& marker) {
  const std::string_view name = InnerName(marker);
  if (HasParamMarkerByte(name) ||
      (!paramIndexBuilt_ && paramSearched_ <= workTemplate_.size() - front_)) {
    const std::size_t at = workTemplate_.find(marker, front_);
    paramSearched_ += (at == std::string::npos ? workTemplate_.size() : at) - front_;
    return at;
  }
  if (!paramIndexBuilt_) {
    paramIndexBuilt_ = true;
    const std::string_view text(workTemplate_);
    std::size_t previous = text.find(kParamMarkerByte, front_);
    while (previous != std::string_view::npos) {
      const std::size_t next = text.find(kParamMarkerByte, previous + 1);
      if (next == std::string_view::npos) break;
      paramIndex_[text.substr(previous + 1, next - previous - 1)].at.push_back(previous);
      previous = next;
    }
  }
  const auto found = paramIndex_.find(name);
  if (found == paramIndex_.end()) return std::string::npos;
  ParamSpots& spots = found->second;
  while (spots.next < spots.at.size() && spots.at[spots.next] < front_) ++spots.next;
  return spots.next < spots.at.size() ? spots.at[spots.next] : std::string::npos;
}

void MergeState::MoveHeadTo(std::size_t position) {
  reportBuffer_.Append(std::string_view(workTemplate_).substr(front_, position - front_));
  front_ = position;
}

void MergeState::Flush(EngineError& errorCode) {
  writer_.Start(errorCode);
  reportBuffer_.Flush(writer_);
}

void MergeParamLine(MergeState& merge, const DataRecord& record) {
  merge.lastFieldNumber_ = 0;
  if (record.fields.empty()) return;
  const DataField& field = record.fields.front();
  std::string& marker = merge.marker_;
  marker.assign(1, kParamMarkerByte);
  marker.append(field.name);
  marker.push_back(kParamMarkerByte);
  const std::uint64_t hash = HashName(field.name);
  merge.reportBuffer_.Prefetch(hash);
  const std::size_t headFrom = merge.front_;
  const bool waiting = merge.reportBuffer_.Contains(marker, hash);
  if (!waiting) {
    const std::size_t at = merge.FindParam(marker);
    if (at != std::string::npos) {
      std::size_t sectionStart = merge.workTemplate_.find(kFieldMarkerByte, at);
      if (sectionStart == std::string::npos) sectionStart = merge.workTemplate_.size();
      merge.MoveHeadTo(sectionStart);
    }
  }
  std::string& value = merge.value_;
  value.clear();
  StringOut out{value};
  EncodeValueTo(field.rawValue, field.symbolName, merge.rtfMode_, out);
  // Stored first, so that a large value is held twice at most while it fills the buffer: by the
  // store and by the buffer.
  const std::string_view stored = merge.store_.Store(marker, hash, value);
  if (value.capacity() > kLargeValue) std::string().swap(value);
  merge.reportBuffer_.ReplaceAll(marker, hash, stored);
  if (merge.observer) {
    merge.observer->OnMergeStep({MergeStep::Kind::kParameter, 0, waiting, headFrom, merge.front_});
  }
}

void MergeRecordLine(MergeState& merge, const DataRecord& record, EngineError& errorCode) {
  const std::int32_t fieldNumber = record.fieldNumber;
  MergeState::SectionLayout& section = merge.FindSection(fieldNumber);
  if (section.close == std::string::npos) {
    if (merge.observer) {
      merge.observer->OnMergeStep(
          {MergeStep::Kind::kIgnoredRecord, fieldNumber, false, merge.front_, merge.front_});
    }
    return;
  }
  const std::size_t headFrom = merge.front_;
  // Fields 1 to 999 have markers of kFieldMarkerSize bytes.
  const std::size_t bodyStart = section.open + kFieldMarkerSize;
  if (merge.lastFieldNumber_ == 0) {
    const std::size_t firstField = merge.FindSection(1).open;
    if (firstField != std::string::npos && firstField != merge.front_) {
      merge.MoveHeadTo(firstField);
    }
    merge.reportBuffer_.ApplyStored(merge.store_);
  }
  if (!section.built) merge.BuildLayout(section, bodyStart);
  if (!(section.fast && errorCode == kOk && merge.FillSectionFast(section, record, errorCode))) {
    // The head step may have taken this very section along; the text itself stays in place.
    merge.reportBuffer_.Append(
        std::string_view(merge.workTemplate_).substr(bodyStart, section.close - bodyStart));
    for (const DataField& field : record.fields) {
      merge.reportBuffer_.ReplaceAll(ParamMarkerText(field.name), HashName(field.name),
                                     EncodeValue(field.rawValue, field.symbolName, merge.rtfMode_));
    }
    merge.Flush(errorCode);
  }
  if (errorCode != kOk) return;
  merge.lastFieldNumber_ = fieldNumber;
  if (merge.observer) {
    merge.observer->OnMergeStep(
        {MergeStep::Kind::kRecord, fieldNumber, false, headFrom, merge.front_});
  }
}

void FinishMerge(MergeState& merge, EngineError& errorCode) {
  const std::size_t headFrom = merge.front_;
  merge.MoveHeadTo(merge.workTemplate_.size());
  merge.reportBuffer_.ApplyStored(merge.store_);
  merge.Flush(errorCode);
  if (merge.observer) {
    merge.observer->OnMergeStep({MergeStep::Kind::kFinish, 0, false, headFrom, merge.front_});
  }
}

}  // namespace brindale
