#include "engine/report_buffer.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/markers.h"
#include "engine/replace_all.h"
#include "engine/string_out.h"
#include "engine/text_arena.h"

namespace brindale {
namespace {

// Slots beyond this many, a text longer than this, or a name longer than this, would not fit the
// tables' fields.
constexpr std::size_t kMostNames = 0xFFFFFFF0u;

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

void Release(std::string& text) {
  if (text.capacity() > kLargeText) {
    std::string().swap(text);
  } else {
    text.clear();
  }
}

}  // namespace

// ---- ReportBuffer ----

ReportBuffer::ReportBuffer(bool literalOnly)
    : literalOnly_(literalOnly), flat_(literalOnly), mayUnflatten_(!literalOnly) {}

void ReportBuffer::Append(std::string_view text) {
  if (text.empty()) return;
  if (flat_) {
    flatText_.append(text);
    return;
  }
  views_.push_back(text);
  viewStarts_.push_back(size_);
  size_ += text.size();
}

void ReportBuffer::Prefetch(std::uint64_t hash) const {
  names_.Prefetch(hash);
}

std::string_view ReportBuffer::NameText(std::size_t id) const {
  const Slot& slot = slots_[id];
  const std::size_t from = slot.open + 1;
  const std::size_t size = slot.close - from;
  std::size_t v = 0;
  if (views_.size() > 1) {
    v = static_cast<std::size_t>(std::upper_bound(viewStarts_.begin(), viewStarts_.end(), from) -
                                 viewStarts_.begin() - 1);
  }
  const std::size_t offset = from - viewStarts_[v];
  if (offset + size <= views_[v].size()) return views_[v].substr(offset, size);
  return spanningNames_.find(static_cast<std::uint32_t>(id))->second;
}

void ReportBuffer::ExtendTail(std::string_view text) {
  if (lastLive_ != kNone && pendingOpen_ == kNone) tailSize_ += text.size();
}

void ReportBuffer::HashAfter(std::size_t id, std::size_t to) {
  Slot& slot = slots_[id];
  if (slot.AfterHashed()) return;
  struct HashOut {
    TextHash hash;
    void Append(const char* data, std::size_t size) { hash.Append(std::string_view(data, size)); }
  } out;
  // The slots up to the next live one are filled: their values stand in their place.
  std::size_t from = slot.close + 1;
  for (std::size_t k = id + 1; k < slots_.size() && slots_[k].open < to; ++k) {
    EmitRange(from, slots_[k].open, out);
    const std::string_view value = fills_[slots_[k].fill];
    out.Append(value.data(), value.size());
    from = slots_[k].close + 1;
  }
  EmitRange(from, to, out);
  slot.SetAfter(out.hash);
}

// Markers are found only when a name is first looked for: text that is only written out (the
// rest of the template at the end, with nothing stored) is never searched.
void ReportBuffer::Tokenize() {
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
    if (count == 0) {
      ExtendTail(text);
      continue;
    }
    const std::size_t slots = slots_.size() + count / 2 + 1;
    if (slots > NameTable::kMostSlots || size_ > kMostNames) {
      Flatten();
      return;
    }
    if (slots > slots_.capacity()) slots_.reserve(std::max(slots, 2 * slots_.capacity()));
    names_.Reserve(count / 2 + 1);
    // Names go into the table a few at a time, their places loaded while the next are found.
    constexpr std::size_t kBatch = 16;
    struct Found {
      std::size_t slot;
      std::string_view name;
      std::uint64_t hash;
    };
    Found batch[kBatch];
    std::size_t batched = 0;
    const auto nameOf = [this](std::size_t slot) { return NameText(slot); };
    const auto enter = [&] {
      for (std::size_t k = 0; k < batched; ++k) {
        const Found& found = batch[k];
        bool added = false;
        NameTable::Name& entry = names_.Enter(found.name, found.hash, found.slot, added, nameOf);
        if (!added) {
          // Filling does not depend on the order of a name's slots: newest first.
          slots_[found.slot].nextSameName = entry.First();
          entry.SetFirst(found.slot);
        }
      }
      batched = 0;
    };
    const char* segment = data;
    for (const char* p = data;
         (p = static_cast<const char*>(std::memchr(p, kParamMarkerByte, end - p))) != nullptr;
         ++p) {
      ExtendTail(std::string_view(segment, static_cast<std::size_t>(p - segment)));
      segment = p + 1;
      const std::size_t at = base + static_cast<std::size_t>(p - data);
      if (pendingOpen_ == kNone) {
        if (lastLive_ != kNone) {
          Slot& last = slots_[lastLive_];
          last.afterSize = ClampSize(tailSize_);
          last.SetAfterKnown(true);
          if (Watched(tailSize_)) {
            HashAfter(lastLive_, at);
            stretches_.Add(last.AfterKey());
          } else {
            Unwatched(lastLive_, tailSize_);
          }
        }
        tailSize_ = 0;
        pendingOpen_ = at;
      } else {
        std::string_view name;
        const std::size_t id = slots_.size();
        if (pendingOpen_ >= base) {
          name = std::string_view(data + (pendingOpen_ + 1 - base), at - pendingOpen_ - 1);
        } else {
          std::string& copy = spanningNames_[static_cast<std::uint32_t>(id)];
          StringOut out{copy};
          EmitRange(pendingOpen_ + 1, at, out);
          name = copy;
        }
        slots_.push_back(Slot{pendingOpen_, at, kNone, lastLive_, kNone, kNone, 0, {0, 0}});
        if (lastLive_ != kNone) slots_[lastLive_].nextLive = id;
        lastLive_ = id;
        tailSize_ = 0;
        const std::uint64_t hash = HashName(name);
        Prefetch(hash);
        batch[batched++] = Found{id, name, hash};
        if (batched == kBatch) enter();
        ++unfilledCount_;
        pendingOpen_ = kNone;
      }
    }
    ExtendTail(std::string_view(segment, static_cast<std::size_t>(end - segment)));
    enter();
  }
}

template <typename Out>
void ReportBuffer::EmitRange(std::size_t from, std::size_t to, Out& out) const {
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

template <typename Out>
void ReportBuffer::Render(Out& out) const {
  ViewCursor text(views_, viewStarts_);
  for (const Slot& slot : slots_) {
    if (!slot.Filled()) continue;
    text.EmitTo(slot.open, out);
    const std::string_view value = fills_[slot.fill];
    out.Append(value.data(), value.size());
    text.SkipTo(slot.close + 1);
  }
  text.EmitTo(size_, out);
}

// Stripping pairs each 0x03 with the next one. Every 0x03 of the text is an unfilled slot's or
// the last unpaired one, so the pairs are the unfilled slots, and the last one goes alone.
template <typename Out>
void ReportBuffer::RenderStripped(Out& out) const {
  ViewCursor text(views_, viewStarts_);
  for (const Slot& slot : slots_) {
    text.EmitTo(slot.open, out);
    if (slot.Filled()) {
      const std::string_view value = fills_[slot.fill];
      out.Append(value.data(), value.size());
    }
    text.SkipTo(slot.close + 1);
  }
  if (pendingOpen_ != kNone) {
    text.EmitTo(pendingOpen_, out);
    text.SkipTo(pendingOpen_ + 1);
  }
  text.EmitTo(size_, out);
}

void ReportBuffer::Flatten() {
  std::string text;
  text.reserve(size_);
  StringOut out{text};
  Render(out);
  Clear();
  Release(ownText_);
  flat_ = true;
  mayUnflatten_ = false;
  flatText_.swap(text);
}

bool ReportBuffer::Split() {
  if (flat_) {
    if (!mayUnflatten_) return false;
    // The literal text of the line before becomes the one view of a split text.
    ownText_.swap(flatText_);
    Release(flatText_);
    flat_ = false;
    Append(ownText_);
  }
  Tokenize();
  return !flat_;
}

void ReportBuffer::Watch(std::size_t size) {
  if (Watched(size)) return;
  if (size < kWatchedSizes) {
    watched_[size] = true;
  } else {
    longWatched_.insert(size);
  }
  std::vector<std::uint32_t>* bucket = nullptr;
  if (size < kWatchedSizes) {
    if (size < unwatchedShort_.size()) bucket = &unwatchedShort_[size];
  } else {
    const auto found = unwatchedLong_.find(size);
    if (found != unwatchedLong_.end()) bucket = &found->second;
  }
  if (bucket == nullptr) return;
  // A slot's stretch may have grown or been filled since it was listed here.
  for (const std::uint32_t id : *bucket) {
    const Slot& slot = slots_[id];
    if (!slot.Filled() && slot.AfterKnown() && slot.afterSize == size && !slot.AfterHashed()) {
      HashAfter(id, StretchEnd(slot));
      stretches_.Add(slots_[id].AfterKey());
    }
  }
  std::vector<std::uint32_t>().swap(*bucket);
}

void ReportBuffer::Unwatched(std::size_t id, std::size_t size) {
  if (size >= kWatchedSizes) {
    unwatchedLong_[size].push_back(static_cast<std::uint32_t>(id));
    return;
  }
  if (size >= unwatchedShort_.size())
    unwatchedShort_.resize(std::min(kWatchedSizes, 2 * size + 16));
  std::vector<std::uint32_t>& bucket = unwatchedShort_[size];
  if (bucket.empty()) unwatchedSizes_.push_back(static_cast<std::uint32_t>(size));
  bucket.push_back(static_cast<std::uint32_t>(id));
}

// A marker whose name holds 0x03 spans several of the text's markers, so it cannot be filled in
// place; but it can occur only where its first and its last part between 0x03 bytes are each an
// unfilled marker's name or a stretch between two: when one of them is neither, it does not.
bool ReportBuffer::SpannedMarkerAbsent(std::string_view name) {
  const std::string_view first = name.substr(0, name.find(kParamMarkerByte));
  const std::string_view last = name.substr(name.rfind(kParamMarkerByte) + 1);
  for (const std::string_view part : {first, last}) {
    Watch(part.size());
    const std::uint64_t hash = HashName(part);
    const NameTable::Name* entry = LookupName(part, hash);
    if ((entry == nullptr || !entry->Unfilled()) && !StretchSpells(hash)) return true;
  }
  return false;
}

bool ReportBuffer::Contains(std::string_view marker, std::uint64_t hash) {
  const std::string_view name = InnerName(marker);
  if (HasParamMarkerByte(name) && Split() && SpannedMarkerAbsent(name)) return false;
  if (!HasParamMarkerByte(name) && Split()) {
    Watch(name.size());
    if (!StretchSpells(hash)) {
      const NameTable::Name* entry = LookupName(name, hash);
      return entry != nullptr && entry->Unfilled();
    }
    ++spelledSteps_;
  }
  if (!flat_) Flatten();
  ++literalSteps_;
  return flatText_.find(marker) != std::string::npos;
}

void ReportBuffer::FillSlot(std::size_t id, std::size_t fill) {
  Slot& slot = slots_[id];
  const std::string_view value = fills_[fill];
  const std::size_t previous = slot.prevLive;
  const std::size_t next = slot.nextLive;
  const bool afterKnown = slot.AfterKnown();
  const std::size_t end = afterKnown ? StretchEnd(slot) : kNone;
  slot.fill = fill;
  --unfilledCount_;
  ++filledCount_;
  if (previous != kNone) slots_[previous].nextLive = next;
  if (next != kNone) slots_[next].prevLive = previous;
  if (lastLive_ == id) lastLive_ = previous;
  if (afterKnown && Watched(slot.afterSize)) stretches_.Remove(slot.AfterKey());
  if (previous == kNone) {
    if (!afterKnown) tailSize_ = 0;
    return;
  }
  // The stretch before the slot, its value and the stretch after it are now one stretch.
  Slot& before = slots_[previous];
  if (Watched(before.afterSize)) stretches_.Remove(before.AfterKey());
  const std::size_t size = std::size_t{before.afterSize} + value.size() +
                           (afterKnown ? std::size_t{slot.afterSize} : tailSize_);
  if (!afterKnown) {
    tailSize_ = size;
    before.SetAfterKnown(false);
    before.SetAfterUnhashed();
    return;
  }
  if (!Watched(size)) {
    before.afterSize = ClampSize(size);
    before.SetAfterUnhashed();
    Unwatched(previous, size);
    return;
  }
  // Each part hashed once, then joined: a long stretch is not read again at every fill.
  HashAfter(previous, slot.open);
  HashAfter(id, end);
  TextHash joined = slots_[previous].After();
  joined.Append(value);
  joined.Append(slot.After());
  before.SetAfter(joined);
  const std::uint64_t key = joined.Key();
  stretches_.Add(key);
  if (applying_ != nullptr) {
    applying_->EachWithHash(key, [this](std::size_t index) { schedule_.Add(index); });
  }
}

void ReportBuffer::ReplaceAll(std::string_view marker, std::uint64_t hash, std::string_view value,
                              const std::shared_ptr<const void>& keep) {
  const std::string_view name = InnerName(marker);
  if (HasParamMarkerByte(name) && Split() && SpannedMarkerAbsent(name)) return;
  if (!HasParamMarkerByte(name) && Split()) {
    Watch(name.size());
    NameTable::Name* entry = LookupName(name, hash);
    const bool unfilled = entry != nullptr && entry->Unfilled();
    const bool spelled = StretchSpells(hash);
    if (!spelled && !unfilled) return;
    if (!spelled && !HasParamMarkerByte(value)) {
      fills_.PushBack(values_.Keep(value, keep));
      const std::size_t fill = fills_.Size() - 1;
      valueHasFieldByte_ = valueHasFieldByte_ || HasFieldMarkerByte(value);
      const std::size_t first = entry->First();
      for (std::size_t id = first; id != kNone;) {
        const std::size_t next = slots_[id].nextSameName;
        FillSlot(id, fill);
        id = next;
      }
      entry->SetFilled(first);
      return;
    }
    if (spelled) ++spelledSteps_;
  }
  if (!flat_) Flatten();
  ++literalSteps_;
  brindale::ReplaceAll(flatText_, marker, value);
}

void ReportBuffer::CollectStored(const ParamStore& store, std::size_t from) {
  if (from == 0) {
    schedule_.Start();
  } else {
    schedule_.DropBefore(from);
  }
  const auto add = [this](std::size_t index) { schedule_.Add(index); };
  // From the smaller side: each stored name looked up among the text's names and stretches, or
  // each of those among the stored names.
  if (store.Size() - std::min(from, store.Size()) <= names_.Count() + stretches_.Count()) {
    for (std::size_t index = from; index < store.Size(); ++index) {
      const std::uint64_t hash = store.Hash(index);
      const NameTable::Name* entry = LookupName(InnerName(store.Name(index)), hash);
      if ((entry != nullptr && entry->Unfilled()) || StretchSpells(hash)) add(index);
    }
  } else {
    names_.EachName([this](std::size_t slot) { return NameText(slot); },
                    [&store, &add](std::string_view name, const NameTable::Name& entry) {
                      if (entry.Unfilled()) store.EachWithHash(HashName(name), add);
                    });
    stretches_.Each([&store, &add](std::uint64_t key) { store.EachWithHash(key, add); });
  }
  // A marker whose name holds k bytes 0x03 spans k + 2 of the text's; the split text has two
  // for each unfilled slot and a last unpaired one.
  const std::size_t live = 2 * unfilledCount_ + (pendingOpen_ != kNone ? 1 : 0);
  for (const std::size_t index : store.NamesWithMarkerByte()) {
    const std::string_view name = store.Name(index);
    if (index >= from &&
        static_cast<std::size_t>(std::count(name.begin(), name.end(), kParamMarkerByte)) <= live &&
        !SpannedMarkerAbsent(InnerName(name))) {
      add(index);
    }
  }
}

// Only the stored names that can occur are applied, in stored order: those of unfilled markers,
// those a stretch spells, and those a stretch comes to spell as markers are filled. The others
// would change nothing.
void ReportBuffer::ApplyStored(ParamStore& store) {
  if (store.Empty()) return;
  if (!Split()) {
    ++literalSteps_;
    ApplyStoredParams(store, flatText_);
    return;
  }
  // With at most one 0x03 byte left unfilled no marker can occur.
  if (unfilledCount_ == 0) return;
  store.Settle();
  CollectStored(store, 0);
  applying_ = &store;
  std::size_t index = 0;
  while (unfilledCount_ != 0 && schedule_.Next(index)) {
    ReplaceAll(store.Name(index), store.Hash(index), store.Value(index));
    if (!flat_) continue;
    // A literal step: the text is split again and looked at afresh for the entries after it.
    mayUnflatten_ = true;
    if (!Split()) {
      for (std::size_t i = index + 1; i < store.Size(); ++i) {
        brindale::ReplaceAll(flatText_, store.Name(i), store.Value(i));
      }
      break;
    }
    CollectStored(store, index + 1);
  }
  applying_ = nullptr;
  schedule_.Start();
}

void ReportBuffer::Flush(BlockWriter& out) {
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

bool ReportBuffer::IsPlain() {
  if (flat_) return !HasMarkerByte(flatText_);
  Tokenize();
  if (flat_) return IsPlain();
  // Values hold no 0x03 byte here: one would have made the text literal.
  if (unfilledCount_ != 0 || pendingOpen_ != kNone || valueHasFieldByte_) return false;
  for (const std::string_view view : views_) {
    if (HasFieldMarkerByte(view)) return false;
  }
  return true;
}

void ReportBuffer::WritePlain(BlockWriter& out) {
  if (flat_) {
    out.Append(flatText_);
  } else {
    Render(out);
  }
  Clear();
}

void ReportBuffer::Clear() {
  flat_ = literalOnly_;
  tokenizedViews_ = 0;
  Release(flatText_);
  Release(ownText_);
  views_.clear();
  viewStarts_.clear();
  size_ = 0;
  slots_.clear();
  fills_.Clear();
  values_.Clear();
  valueHasFieldByte_ = false;
  names_.Clear();
  spanningNames_.clear();
  unfilledCount_ = 0;
  filledCount_ = 0;
  pendingOpen_ = kNone;
  lastLive_ = kNone;
  tailSize_ = 0;
  stretches_.Clear();
  for (const std::uint32_t size : unwatchedSizes_) unwatchedShort_[size].clear();
  unwatchedSizes_.clear();
  unwatchedLong_.clear();
}

}  // namespace brindale
