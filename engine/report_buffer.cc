#include "engine/report_buffer.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/byte_scan.h"
#include "engine/markers.h"
#include "engine/replace_all.h"
#include "engine/string_out.h"
#include "engine/text_arena.h"

namespace brindale {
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
  const std::size_t start = size_;
  size_ += text.size();
  if (!pieced_) return;
  Piece& last = pieces_[lastPiece_];
  if (last.endSlot == slots_.size()) {
    last.to = size_;
    return;
  }
  // Slots of a value came after the last piece's: the new text's slots begin a piece of their
  // own, at the last unpaired 0x03 byte, which is to open the first of them.
  const std::size_t from = pendingOpen_ != kNone ? pendingOpen_ : start;
  last.to = from;
  last.next = pieces_.size();
  lastPiece_ = pieces_.size();
  pieces_.push_back(Piece{from, size_, slots_.size(), slots_.size(), kNone});
}

void ReportBuffer::Prefetch(std::uint64_t hash) const {
  names_.Prefetch(hash);
}

std::string_view ReportBuffer::NameText(std::size_t id) const {
  const Slot& slot = slots_[id];
  const std::size_t from = slot.open + 1;
  const std::size_t size = slot.close - from;
  if (from >= kValueBase) {
    const std::size_t at = from - kValueBase;
    const std::size_t v = static_cast<std::size_t>(
        std::upper_bound(valueStarts_.begin(), valueStarts_.end(), at) - valueStarts_.begin() - 1);
    return valueTexts_[v].substr(at - valueStarts_[v], size);
  }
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

template <typename Out>
void ReportBuffer::EmitAfter(std::size_t id, std::size_t stop, Out& out) const {
  std::size_t from = slots_[id].Last() + 1;
  if (!pieced_) {
    // The slots up to the next live one are filled: their values stand in their place.
    const std::size_t to = stop != kNone ? std::size_t{slots_[stop].open} : pendingOpen_;
    for (std::size_t k = id + 1; k < slots_.size() && slots_[k].open < to; ++k) {
      EmitRange(from, slots_[k].open, out);
      const std::string_view value = fills_[slots_[k].fill];
      out.Append(value.data(), value.size());
      from = slots_[k].close + 1;
    }
    EmitRange(from, to, out);
    return;
  }
  std::size_t piece = PieceOf(id);
  std::size_t k = id + 1;
  while (true) {
    const Piece& part = pieces_[piece];
    for (; k < part.endSlot; ++k) {
      const Slot& other = slots_[k];
      if (k == stop) {
        EmitRange(from, other.First(), out);
        return;
      }
      // Slots cut out have no byte in the piece.
      if (!other.InPlace()) continue;
      EmitRange(from, other.open, out);
      const std::string_view value = fills_[other.fill];
      out.Append(value.data(), value.size());
      from = other.close + 1;
    }
    if (stop == kNone && piece == lastPiece_) {
      EmitRange(from, pendingOpen_, out);
      return;
    }
    EmitRange(from, part.to, out);
    piece = part.next;
    k = pieces_[piece].firstSlot;
    from = pieces_[piece].from;
  }
}

void ReportBuffer::HashAfter(std::size_t id, std::size_t stop) {
  if (slots_[id].AfterHashed()) return;
  struct HashOut {
    TextHash hash;
    void Append(const char* data, std::size_t size) { hash.Append(std::string_view(data, size)); }
  } out;
  EmitAfter(id, stop, out);
  slots_[id].SetAfter(out.hash);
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
    const std::size_t count = CountByte(data, end, kParamMarkerByte);
    if (count == 0) {
      ExtendTail(text);
      continue;
    }
    const std::size_t slots = slots_.size() + count / 2 + 1;
    if (slots > NameTable::kMostSlots || size_ >= kValueBase) {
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
    ForEachByte(data, end, kParamMarkerByte, [&](const char* p) {
      ExtendTail(std::string_view(segment, static_cast<std::size_t>(p - segment)));
      segment = p + 1;
      const std::size_t at = base + static_cast<std::size_t>(p - data);
      if (pendingOpen_ == kNone) {
        if (lastLive_ != kNone) {
          Slot& last = slots_[lastLive_];
          last.afterSize = ClampSize(tailSize_);
          last.SetAfterKnown(true);
          pendingOpen_ = at;
          if (Watched(tailSize_)) {
            HashAfter(lastLive_, kNone);
            stretches_.Add(last.AfterKey(), lastLive_);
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
        if (pieced_) {
          // Text appended after a value's slots began a piece of its own (Append), so the slots
          // found here are the last piece's.
          Piece& last = pieces_[lastPiece_];
          if (last.firstSlot == last.endSlot) {
            pieceOfSlot_[static_cast<std::uint32_t>(id)] = static_cast<std::uint32_t>(lastPiece_);
          }
          last.endSlot = slots_.size();
        }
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
    });
    ExtendTail(std::string_view(segment, static_cast<std::size_t>(end - segment)));
    enter();
  }
}

template <typename Out>
void ReportBuffer::EmitRange(std::size_t from, std::size_t to, Out& out) const {
  if (from >= to) return;
  if (from >= kValueBase) {
    // A value's offsets never run into the next value's.
    const std::size_t at = from - kValueBase;
    const std::size_t v = static_cast<std::size_t>(
        std::upper_bound(valueStarts_.begin(), valueStarts_.end(), at) - valueStarts_.begin() - 1);
    out.Append(valueTexts_[v].data() + (at - valueStarts_[v]), to - from);
    return;
  }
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
  if (pieced_) {
    for (std::size_t piece = firstPiece_; piece != kNone; piece = pieces_[piece].next) {
      const Piece& part = pieces_[piece];
      std::size_t from = part.from;
      for (std::size_t k = part.firstSlot; k < part.endSlot; ++k) {
        const Slot& slot = slots_[k];
        if (!slot.InPlace()) continue;
        EmitRange(from, slot.open, out);
        const std::string_view value = fills_[slot.fill];
        out.Append(value.data(), value.size());
        from = slot.close + 1;
      }
      EmitRange(from, part.to, out);
    }
    return;
  }
  ViewCursor text(views_, viewStarts_);
  for (const Slot& slot : slots_) {
    if (!slot.InPlace()) continue;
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
    if (slot.InPlace()) {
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
    if (slot.Live() && slot.AfterKnown() && slot.afterSize == size && !slot.AfterHashed()) {
      HashAfter(id, slot.nextLive);
      stretches_.Add(slots_[id].AfterKey(), id);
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
    NameTable::Name* entry = LookupName(part, hash);
    if (entry != nullptr) PruneHead(*entry);
    if ((entry == nullptr || !entry->Unfilled()) && !StretchSpells(hash)) return true;
  }
  return false;
}

bool ReportBuffer::Contains(std::string_view marker, std::uint64_t hash) {
  const std::string_view name = InnerName(marker);
  if (HasParamMarkerByte(name) && Split() && SpannedMarkerAbsent(name)) return false;
  if (!HasParamMarkerByte(name) && Split()) {
    Watch(name.size());
    NameTable::Name* entry = LookupName(name, hash);
    if (entry != nullptr) PruneHead(*entry);
    if (entry != nullptr && entry->Unfilled()) return true;
    if (!StretchSpells(hash)) return false;
    ++spelledSteps_;
    FindSpelling(name, hash);
    return !spelling_.empty();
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
  HashAfter(previous, id);
  HashAfter(id, next);
  TextHash joined = slots_[previous].After();
  joined.Append(value);
  joined.Append(slot.After());
  before.SetAfter(joined);
  const std::uint64_t key = joined.Key();
  stretches_.Add(key, previous);
  if (applying_ != nullptr) {
    applying_->EachWithHash(key, [this](std::size_t index) { schedule_.Add(index); });
  }
}

void ReportBuffer::SettleAfter(std::size_t id) {
  Slot& slot = slots_[id];
  if (!Watched(slot.afterSize)) {
    slot.SetAfterUnhashed();
    Unwatched(id, slot.afterSize);
    return;
  }
  HashAfter(id, slot.nextLive);
  const std::uint64_t key = slots_[id].AfterKey();
  stretches_.Add(key, id);
  if (applying_ != nullptr) {
    applying_->EachWithHash(key, [this](std::size_t index) { schedule_.Add(index); });
  }
}

std::size_t ReportBuffer::AddValueText(std::string_view value) {
  if (valueSize_ + value.size() >= kValueBase - 1) return kNone;
  valueTexts_.push_back(value);
  valueStarts_.push_back(valueSize_);
  const std::size_t base = kValueBase + valueSize_;
  valueSize_ += value.size();
  return base;
}

void ReportBuffer::StartPieces() {
  pieced_ = true;
  pieces_.assign(1, Piece{0, size_, 0, slots_.size(), kNone});
  firstPiece_ = 0;
  lastPiece_ = 0;
  pieceOfSlot_.clear();
  if (!slots_.empty()) pieceOfSlot_[0] = 0;
}

std::size_t ReportBuffer::PieceOf(std::size_t slot) const {
  return std::prev(pieceOfSlot_.upper_bound(static_cast<std::uint32_t>(slot)))->second;
}

// The value's 0x03 bytes pair up in its own order; an odd last one is a half slot. Which bytes
// pair is only how they are kept: a lookup asks for any two live 0x03 bytes in a row, and the
// flush pairs them afresh.
void ReportBuffer::FillSlotWithMarkers(std::size_t id, std::string_view value, std::size_t base) {
  markersAdded_ = true;
  markerOffsets_.clear();
  for (std::size_t at = value.find(kParamMarkerByte); at != std::string_view::npos;
       at = value.find(kParamMarkerByte, at + 1)) {
    markerOffsets_.push_back(at);
  }
  const std::size_t count = markerOffsets_.size();
  const std::size_t made = (count + 1) / 2;
  const std::size_t first = slots_.size();
  if (first + made > slots_.capacity())
    slots_.reserve(std::max(first + made, 2 * slots_.capacity()));
  if (!pieced_) StartPieces();
  const std::size_t previous = slots_[id].prevLive;
  const std::size_t next = slots_[id].nextLive;
  const bool afterKnown = slots_[id].AfterKnown();
  if (afterKnown && Watched(slots_[id].afterSize)) stretches_.Remove(slots_[id].AfterKey());
  if (previous != kNone && Watched(slots_[previous].afterSize)) {
    stretches_.Remove(slots_[previous].AfterKey());
  }
  slots_[id].fill = kCutFill;
  --unfilledCount_;
  ++filledCount_;

  // The piece is cut around the slot, and the value's piece goes between.
  const std::size_t piece = PieceOf(id);
  const std::size_t valuePiece = pieces_.size();
  const std::size_t rest = valuePiece + 1;
  {
    Piece& part = pieces_[piece];
    const Piece after{slots_[id].close + 1, part.to, id + 1, part.endSlot, part.next};
    part.to = slots_[id].open;
    part.endSlot = id;
    part.next = valuePiece;
    if (part.firstSlot == id) pieceOfSlot_.erase(static_cast<std::uint32_t>(id));
    pieces_.push_back(Piece{base, base + value.size(), first, first + made, rest});
    pieces_.push_back(after);
  }
  if (pieces_[rest].firstSlot != pieces_[rest].endSlot) {
    pieceOfSlot_[static_cast<std::uint32_t>(id + 1)] = static_cast<std::uint32_t>(rest);
  }
  pieceOfSlot_[static_cast<std::uint32_t>(first)] = static_cast<std::uint32_t>(valuePiece);
  if (lastPiece_ == piece) lastPiece_ = rest;

  for (std::size_t k = 0; k < made; ++k) {
    const std::size_t open = base + markerOffsets_[2 * k];
    const std::size_t close = 2 * k + 1 < count ? base + markerOffsets_[2 * k + 1] : kNone;
    const std::size_t slot = first + k;
    slots_.push_back(Slot{open,
                          close,
                          kNone,
                          k == 0 ? previous : slot - 1,
                          k + 1 == made ? next : slot + 1,
                          kNone,
                          0,
                          {0, 0}});
  }
  if (previous != kNone) slots_[previous].nextLive = first;
  if (next != kNone) slots_[next].prevLive = first + made - 1;
  if (lastLive_ == id) lastLive_ = first + made - 1;
  unfilledCount_ += count / 2;
  liveHalves_ += count % 2;
  EnterValueNames(first, count / 2);

  // The stretch before the slot now ends inside the value, the value's own stretches lie between
  // its markers, and the last one runs on into the stretch after the slot.
  if (previous != kNone) {
    Slot& before = slots_[previous];
    const std::size_t size = std::size_t{before.afterSize} + markerOffsets_[0];
    if (before.AfterHashed() && Watched(size)) {
      TextHash joined = before.After();
      joined.Append(value.substr(0, markerOffsets_[0]));
      before.SetAfter(joined);
    } else {
      before.SetAfterUnhashed();
      before.afterSize = ClampSize(size);
    }
    SettleAfter(previous);
  }
  for (std::size_t k = 0; k + 1 < made; ++k) {
    Slot& slot = slots_[first + k];
    const std::size_t from = slot.Last() - base + 1;
    slot.SetAfterKnown(true);
    slot.SetAfter(TextHash::Of(value.substr(from, markerOffsets_[2 * k + 2] - from)));
    SettleAfter(first + k);
  }
  Slot& last = slots_[first + made - 1];
  const std::size_t tail = value.size() - (last.Last() - base + 1);
  if (!afterKnown) {
    // The slot was the last live one and no 0x03 byte follows: the tail grows by the value's.
    last.SetAfterKnown(false);
    last.afterSize = 0;
    tailSize_ += tail;
    return;
  }
  const Slot& cut = slots_[id];
  last.SetAfterKnown(true);
  if (cut.AfterHashed()) {
    TextHash joined = TextHash::Of(value.substr(value.size() - tail));
    joined.Append(cut.After());
    last.SetAfter(joined);
  } else {
    last.SetAfterUnhashed();
    last.afterSize = ClampSize(tail + std::size_t{cut.afterSize});
  }
  SettleAfter(first + made - 1);
}

// Fills the stretch after live slot id, which ends at the first live byte of the next live slot:
// both bytes go, with the text between, and the value takes their place. A whole slot keeps its
// other byte (one of one byte goes), and the stretches on both sides join the value's.
void ReportBuffer::FillStretch(std::size_t id, std::string_view value, std::size_t base) {
  markerOffsets_.clear();
  for (std::size_t at = value.find(kParamMarkerByte); at != std::string_view::npos;
       at = value.find(kParamMarkerByte, at + 1)) {
    markerOffsets_.push_back(at);
  }
  if (!markerOffsets_.empty()) markersAdded_ = true;
  const std::size_t count = markerOffsets_.size();
  const std::size_t made = (count + 1) / 2;
  const std::size_t first = slots_.size();
  if (first + made > slots_.capacity()) {
    slots_.reserve(std::max(first + made, 2 * slots_.capacity()));
  }
  if (!pieced_) StartPieces();
  const std::size_t next = slots_[id].nextLive;
  const bool ownWhole = slots_[id].Whole();
  const bool nextWhole = slots_[next].Whole();
  // The live slots that stay around the value: the one whose last byte begins the joined
  // stretch, and the one whose first byte ends it (kNone: none, or pendingOpen_).
  const std::size_t left = ownWhole ? id : std::size_t{slots_[id].prevLive};
  const std::size_t right = nextWhole ? next : std::size_t{slots_[next].nextLive};
  const std::size_t x = slots_[id].Last();
  const std::size_t y = slots_[next].First();
  // What the joined stretch is made of: before the value, the name of the slot or the stretch
  // before it; after it, the name of the next slot or the stretch after it.
  std::size_t beforeSize = 0;
  TextHash beforeHash;
  bool beforeHashed = false;
  if (ownWhole) {
    const std::string_view name = NameText(id);
    beforeSize = name.size();
    beforeHash = TextHash::Of(name);
    beforeHashed = true;
  } else if (left != kNone) {
    Slot& before = slots_[left];
    if (Watched(before.afterSize)) stretches_.Remove(before.AfterKey());
    beforeSize = before.afterSize;
    beforeHashed = before.AfterHashed();
    if (beforeHashed) beforeHash = before.After();
  }
  if (Watched(slots_[id].afterSize)) stretches_.Remove(slots_[id].AfterKey());
  bool afterKnown = true;
  std::size_t afterSize = 0;
  TextHash afterHash;
  bool afterHashed = false;
  if (nextWhole) {
    const std::string_view name = NameText(next);
    afterSize = name.size();
    afterHash = TextHash::Of(name);
    afterHashed = true;
  } else {
    Slot& after = slots_[next];
    afterKnown = after.AfterKnown();
    if (afterKnown && Watched(after.afterSize)) stretches_.Remove(after.AfterKey());
    afterSize = afterKnown ? std::size_t{after.afterSize} : tailSize_;
    afterHashed = afterKnown && after.AfterHashed();
    if (afterHashed) afterHash = after.After();
  }

  // The two bytes go.
  ++filledCount_;
  if (ownWhole) {
    slots_[id].CutClose();
    --unfilledCount_;
    ++liveHalves_;
  } else {
    slots_[id].fill = kCutFill;
    --liveHalves_;
  }
  if (nextWhole) {
    slots_[next].fill = kOpenCut;
    --unfilledCount_;
    ++liveHalves_;
  } else {
    slots_[next].fill = kCutFill;
    --liveHalves_;
  }

  CutPieces(id, x, next, y, nextWhole, base, value.size(), first, made);

  // The value's markers become slots between left and right.
  const std::size_t lastNew = first + made - 1;
  for (std::size_t k = 0; k < made; ++k) {
    const std::size_t open = base + markerOffsets_[2 * k];
    const std::size_t close = 2 * k + 1 < count ? base + markerOffsets_[2 * k + 1] : kNone;
    const std::size_t slot = first + k;
    slots_.push_back(Slot{open,
                          close,
                          kNone,
                          k == 0 ? left : slot - 1,
                          k + 1 == made ? right : slot + 1,
                          kNone,
                          0,
                          {0, 0}});
  }
  const std::size_t afterLeft = made != 0 ? first : right;
  const std::size_t beforeRight = made != 0 ? lastNew : left;
  if (left != kNone) slots_[left].nextLive = afterLeft;
  if (right != kNone) slots_[right].prevLive = beforeRight;
  if (right == kNone) lastLive_ = made != 0 ? lastNew : left;
  unfilledCount_ += count / 2;
  liveHalves_ += count % 2;
  EnterValueNames(first, count / 2);

  // The joined stretches.
  const std::size_t head = made != 0 ? markerOffsets_[0] : value.size();
  if (left != kNone) {
    Slot& owner = slots_[left];
    if (made == 0 && !afterKnown) {
      // No 0x03 byte follows: the stretch is the tail.
      owner.SetAfterKnown(false);
      owner.SetAfterUnhashed();
      owner.afterSize = 0;
      tailSize_ = beforeSize + value.size() + afterSize;
    } else {
      owner.SetAfterKnown(true);
      const std::size_t size = beforeSize + head + (made == 0 ? afterSize : 0);
      if (beforeHashed && (made != 0 || afterHashed) && Watched(size)) {
        TextHash joined = beforeHash;
        joined.Append(value.substr(0, head));
        if (made == 0) joined.Append(afterHash);
        owner.SetAfter(joined);
      } else {
        owner.SetAfterUnhashed();
        owner.afterSize = ClampSize(size);
      }
      SettleAfter(left);
    }
  } else if (made == 0 && !afterKnown) {
    tailSize_ = 0;
  }
  if (made == 0) return;
  for (std::size_t k = 0; k + 1 < made; ++k) {
    Slot& slot = slots_[first + k];
    const std::size_t from = slot.Last() - base + 1;
    slot.SetAfterKnown(true);
    slot.SetAfter(TextHash::Of(value.substr(from, markerOffsets_[2 * k + 2] - from)));
    SettleAfter(first + k);
  }
  Slot& last = slots_[lastNew];
  const std::size_t tail = value.size() - (last.Last() - base + 1);
  if (!afterKnown) {
    last.SetAfterKnown(false);
    last.afterSize = 0;
    tailSize_ = tail + afterSize;
    return;
  }
  last.SetAfterKnown(true);
  if (afterHashed) {
    TextHash joined = TextHash::Of(value.substr(value.size() - tail));
    joined.Append(afterHash);
    last.SetAfter(joined);
  } else {
    last.SetAfterUnhashed();
    last.afterSize = ClampSize(tail + afterSize);
  }
  SettleAfter(lastNew);
}

void ReportBuffer::EnterValueNames(std::size_t first, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t slot = first + k;
    const std::string_view name = NameText(slot);
    const std::uint64_t hash = HashName(name);
    bool added = false;
    NameTable::Name& entry =
        names_.Enter(name, hash, slot, added, [this](std::size_t n) { return NameText(n); });
    if (!added) {
      slots_[slot].nextSameName = entry.First();
      entry.SetFirst(slot);
    }
    if (applying_ != nullptr) {
      applying_->EachWithHash(hash, [this](std::size_t index) { schedule_.Add(index); });
    }
  }
}

void ReportBuffer::CutPieces(std::size_t id, std::size_t x, std::size_t next, std::size_t y,
                             bool keepNext, std::size_t base, std::size_t size, std::size_t first,
                             std::size_t made) {
  const std::size_t from = PieceOf(id);
  const std::size_t to = PieceOf(next);
  const std::size_t valuePiece = pieces_.size();
  const std::size_t nextFirst = keepNext ? next : next + 1;
  std::size_t rest = to;
  if (from == to) {
    rest = valuePiece + 1;
    const Piece part = pieces_[from];
    pieces_.push_back(Piece{base, base + size, first, first + made, rest});
    pieces_.push_back(Piece{y + 1, part.to, nextFirst, part.endSlot, part.next});
    if (nextFirst < part.endSlot) {
      pieceOfSlot_[static_cast<std::uint32_t>(nextFirst)] = static_cast<std::uint32_t>(rest);
    }
    if (lastPiece_ == from) lastPiece_ = rest;
  } else {
    // The pieces between lie wholly in the cut.
    for (std::size_t piece = pieces_[from].next; piece != to; piece = pieces_[piece].next) {
      if (pieces_[piece].firstSlot != pieces_[piece].endSlot) {
        pieceOfSlot_.erase(static_cast<std::uint32_t>(pieces_[piece].firstSlot));
      }
    }
    Piece& tail = pieces_[to];
    pieceOfSlot_.erase(static_cast<std::uint32_t>(tail.firstSlot));
    tail.from = y + 1;
    tail.firstSlot = nextFirst;
    if (nextFirst < tail.endSlot) {
      pieceOfSlot_[static_cast<std::uint32_t>(nextFirst)] = static_cast<std::uint32_t>(to);
    }
    pieces_.push_back(Piece{base, base + size, first, first + made, to});
  }
  Piece& part = pieces_[from];
  part.to = x;
  part.endSlot = id + 1;
  part.next = valuePiece;
  if (made != 0) {
    pieceOfSlot_[static_cast<std::uint32_t>(first)] = static_cast<std::uint32_t>(valuePiece);
  }
}

void ReportBuffer::PruneHead(NameTable::Name& entry) {
  std::size_t head = entry.First();
  if (head == kNone || slots_[head].Whole()) return;
  const std::size_t bearer = head;
  while (head != kNone && !slots_[head].Whole()) head = slots_[head].nextSameName;
  if (head == kNone) {
    entry.SetFilled(bearer);
  } else {
    entry.SetFirst(head);
  }
}

void ReportBuffer::FindSpelling(std::string_view name, std::uint64_t hash) {
  spelling_.clear();
  stretches_.Slots(
      hash,
      [this, hash](std::size_t id) {
        const Slot& slot = slots_[id];
        return slot.Live() && slot.AfterKnown() && slot.AfterHashed() && slot.AfterKey() == hash;
      },
      [this](std::size_t id) { spelling_.push_back(id); });
  std::sort(spelling_.begin(), spelling_.end());
  spelling_.erase(std::unique(spelling_.begin(), spelling_.end()), spelling_.end());
  // An equal hash only makes a candidate: the bytes decide.
  struct Compare {
    std::string_view want;
    std::size_t at = 0;
    bool same = true;
    void Append(const char* data, std::size_t size) {
      if (!same) return;
      same = at + size <= want.size() && std::memcmp(want.data() + at, data, size) == 0;
      at += size;
    }
  };
  std::size_t kept = 0;
  for (const std::size_t id : spelling_) {
    if (slots_[id].afterSize != name.size()) continue;
    Compare compare{name};
    EmitAfter(id, slots_[id].nextLive, compare);
    if (compare.same && compare.at == name.size()) spelling_[kept++] = id;
  }
  spelling_.resize(kept);
}

std::size_t ReportBuffer::NextGap(std::size_t gap) const {
  const std::size_t id = gap / 2;
  if (gap % 2 == 0) return gap + 1;
  const std::size_t next = slots_[id].nextLive;
  if (next == kNone) return kNoGap;
  return slots_[next].Whole() ? 2 * next : 2 * next + 1;
}

std::size_t ReportBuffer::PrevGap(std::size_t gap) const {
  const std::size_t id = gap / 2;
  if (gap % 2 == 1 && slots_[id].Whole()) return gap - 1;
  const std::size_t previous = slots_[id].prevLive;
  return previous == kNone ? kNoGap : 2 * previous + 1;
}

bool ReportBuffer::FillSpelled(std::string_view name, std::uint64_t hash, std::string_view value,
                               const std::shared_ptr<const void>& keep) {
  FindSpelling(name, hash);
  // A stretch that ends at the last unpaired 0x03 byte is left to the literal text.
  for (const std::size_t id : spelling_) {
    if (slots_[id].nextLive == kNone) return false;
  }
  NameTable::Name* entry = LookupName(name, hash);
  if (entry != nullptr) PruneHead(*entry);
  const std::size_t firstName = entry != nullptr ? entry->First() : kNone;
  gaps_.clear();
  for (std::size_t id = firstName; id != kNone; id = slots_[id].nextSameName) {
    if (slots_[id].Whole()) gaps_.push_back(2 * id);
  }
  for (const std::size_t id : spelling_) gaps_.push_back(2 * id + 1);
  if (gaps_.empty()) return true;
  std::sort(gaps_.begin(), gaps_.end());
  const auto markers =
      static_cast<std::size_t>(std::count(value.begin(), value.end(), kParamMarkerByte));
  if (slots_.size() + gaps_.size() * ((markers + 1) / 2) > NameTable::kMostSlots) return false;
  const std::string_view kept = values_.Keep(value, keep);
  const std::size_t base = AddValueText(kept);
  if (base == kNone) return false;
  fills_.PushBack(kept);
  const std::size_t fill = fills_.Size() - 1;
  valueHasFieldByte_ = valueHasFieldByte_ || HasFieldMarkerByte(value);
  // The literal search takes the first occurrence of a row and goes on after it, so it finds
  // every other one: which, is decided before anything changes.
  const auto occurs = [this](std::size_t gap) {
    return gap != kNoGap && std::binary_search(gaps_.begin(), gaps_.end(), gap);
  };
  toFill_.clear();
  for (const std::size_t gap : gaps_) {
    if (occurs(PrevGap(gap))) continue;
    bool replace = true;
    for (std::size_t at = gap; occurs(at); at = NextGap(at)) {
      if (replace) toFill_.push_back(at);
      replace = !replace;
    }
  }
  // The value's own markers of this name are new ones, which this step does not fill.
  if (firstName != kNone) entry->SetFilled(firstName);
  for (const std::size_t gap : toFill_) {
    const std::size_t id = gap / 2;
    if (gap % 2 == 1) {
      FillStretch(id, kept, base);
    } else if (markers != 0) {
      FillSlotWithMarkers(id, kept, base);
    } else {
      FillSlot(id, fill);
    }
  }
  return true;
}

void ReportBuffer::ReplaceAll(std::string_view marker, std::uint64_t hash, std::string_view value,
                              const std::shared_ptr<const void>& keep) {
  const std::string_view name = InnerName(marker);
  if (HasParamMarkerByte(name) && Split() && SpannedMarkerAbsent(name)) return;
  if (!HasParamMarkerByte(name) && Split()) {
    Watch(name.size());
    NameTable::Name* entry = LookupName(name, hash);
    if (entry != nullptr) PruneHead(*entry);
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
        if (slots_[id].Whole()) FillSlot(id, fill);
        id = next;
      }
      entry->SetFilled(first);
      return;
    }
    if (!spelled) {
      // Each slot gets the value's markers as slots of its own; the bytes are kept once.
      const std::size_t first = entry->First();
      std::size_t filled = 0;
      for (std::size_t id = first; id != kNone; id = slots_[id].nextSameName) {
        if (slots_[id].Whole()) ++filled;
      }
      const auto markers =
          static_cast<std::size_t>(std::count(value.begin(), value.end(), kParamMarkerByte));
      const std::string_view kept = values_.Keep(value, keep);
      const std::size_t base = slots_.size() + filled * ((markers + 1) / 2) <= NameTable::kMostSlots
                                   ? AddValueText(kept)
                                   : kNone;
      if (base != kNone) {
        valueHasFieldByte_ = valueHasFieldByte_ || HasFieldMarkerByte(value);
        // The value's own markers of this name are new ones, which this step does not fill.
        entry->SetFilled(first);
        for (std::size_t id = first; id != kNone;) {
          const std::size_t next = slots_[id].nextSameName;
          if (slots_[id].Whole()) FillSlotWithMarkers(id, kept, base);
          id = next;
        }
        return;
      }
    }
    if (spelled) {
      ++spelledSteps_;
      if (FillSpelled(name, hash, value, keep)) return;
    }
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
  CollectSpanned(store, from);
}

// A marker whose name holds k bytes 0x03 spans k + 2 of the text's live ones.
void ReportBuffer::CollectSpanned(const ParamStore& store, std::size_t from) {
  const std::size_t live = LiveBytes();
  for (const std::size_t index : store.NamesWithMarkerByte()) {
    const std::string_view name = store.Name(index);
    if (index >= from &&
        static_cast<std::size_t>(std::count(name.begin(), name.end(), kParamMarkerByte)) <= live &&
        !SpannedMarkerAbsent(InnerName(name))) {
      schedule_.Add(index);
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
  if (LiveBytes() < 2) return;
  store.Settle();
  CollectStored(store, 0);
  applying_ = &store;
  std::size_t index = 0;
  while (LiveBytes() >= 2 && schedule_.Next(index)) {
    markersAdded_ = false;
    ReplaceAll(store.Name(index), store.Hash(index), store.Value(index));
    // A value's markers may make a later name holding 0x03 occur.
    if (!flat_ && markersAdded_) CollectSpanned(store, index + 1);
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
    // A value's markers may pair otherwise than the slots: those texts are stripped whole.
    bool fieldByte = filledCount_ == 0 || valueHasFieldByte_ || pieced_;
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
  // A value's 0x03 bytes are live slots or half slots.
  if (LiveBytes() != 0 || valueHasFieldByte_) return false;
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
  liveHalves_ = 0;
  filledCount_ = 0;
  valueTexts_.clear();
  valueStarts_.clear();
  valueSize_ = 0;
  pieced_ = false;
  pieces_.clear();
  pieceOfSlot_.clear();
  pendingOpen_ = kNone;
  lastLive_ = kNone;
  tailSize_ = 0;
  stretches_.Clear();
  for (const std::uint32_t size : unwatchedSizes_) unwatchedShort_[size].clear();
  unwatchedSizes_.clear();
  unwatchedLong_.clear();
}

}  // namespace brindale
