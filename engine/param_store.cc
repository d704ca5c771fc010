#include "engine/param_store.h"

#include <algorithm>
#include <cstring>

#include "engine/markers.h"
#include "engine/replace_all.h"

namespace brindale {

// At most three quarters of the table in use, so that a search ends soon at a free place. A
// small table doubles, which makes it afresh less often; a large one grows by half, so that at
// least half of it is in use.
// The places come from the high halves the table keeps, so no name is read or hashed again.
void ParamStore::Grow() {
  std::size_t size = 16;
  while (4 * (entered_ + 1) > 3 * size) size += size < kSmallTable ? size : size / 2;
  std::vector<std::uint64_t> old(size, 0);
  old.swap(table_);
  for (const std::uint64_t item : old) {
    if (item == 0) continue;
    std::size_t place = PlaceOf(item);
    while (table_[place] != 0) place = NextPlace(place);
    table_[place] = item;
  }
}

std::uint64_t ParamStore::Hash(std::size_t i) const {
  const std::string_view marker = Name(i);
  return HashName(marker.size() >= 2 ? InnerName(marker) : marker);
}

std::size_t ParamStore::FindEntered(std::string_view marker, std::uint64_t hash,
                                    bool& found) const {
  std::size_t place = PlaceOf(hash);
  for (; table_[place] != 0; place = NextPlace(place)) {
    if ((table_[place] & kHashHalf) != (hash & kHashHalf)) continue;
    const std::size_t index = static_cast<std::size_t>(table_[place] & ~kHashHalf) - 1;
    if (Name(index) == marker) {
      found = true;
      return index;
    }
  }
  found = false;
  return place;
}

std::string_view ParamStore::Store(std::string_view marker, std::uint64_t hash,
                                   std::string_view value, const HeldMarker& heldMarker) {
  const std::size_t bytes = sizeof(Entry) + marker.size() + value.size();
  if (heldMarker.held || marker.size() >= kHeldName || value.size() >= kSharedValue ||
      notedBytes_ + bytes > noteLimit_) {
    // Notes never pass their limit: a pair that would is entered at once, after those before.
    Settle();
    return Value(Enter(marker, hash, value, heldMarker, nullptr));
  }
  Entry note{text_.Add(marker), 0, static_cast<std::uint32_t>(marker.size()),
             static_cast<std::uint32_t>(value.size())};
  note.valueAt = text_.Add(value);
  entries_.PushBack(note);
  noteTags_.push_back(static_cast<std::uint32_t>(hash >> 32));
  notedBytes_ += bytes;
  return std::string_view(text_.At(note.valueAt), value.size());
}

void ParamStore::DropValue(const Entry& entry) {
  if (entry.valueSize == kSharedValue) {
    // A new value ends the sharing: the old one is freed now.
    shared_[static_cast<std::size_t>(entry.valueAt)] = Shared{nullptr, nullptr, 0};
  } else {
    unused_ += entry.valueSize;
  }
}

void ParamStore::Settle() {
  const std::size_t count = entries_.Size();
  if (count == entered_) return;
  const std::size_t first = entered_;
  for (std::size_t i = first; i < count; ++i) {
    const Entry note = entries_[i];
    // The table reads only the high half.
    const std::uint64_t hash = std::uint64_t{noteTags_[i - first]} << 32;
    if (4 * (entered_ + 1) > 3 * table_.size()) Grow();
    const std::string_view marker(text_.At(note.at), note.nameSize);
    bool found = false;
    const std::size_t at = FindEntered(marker, hash, found);
    if (found) {
      // The note's value, where it lies, replaces the entry's; its marker is left behind.
      Entry& entry = entries_[at];
      DropValue(entry);
      entry.valueAt = note.valueAt;
      entry.valueSize = note.valueSize;
      unused_ += note.nameSize;
      continue;
    }
    table_[at] = (hash & kHashHalf) | (entered_ + 1);
    if (marker.size() > 2 && HasParamMarkerByte(InnerName(marker))) {
      namesWithMarkerByte_.push_back(entered_);
    }
    entries_[entered_++] = note;
  }
  entries_.Truncate(entered_);
  noteTags_.clear();
  notedBytes_ = 0;
  CompactIfSparse();
}

void ParamStore::CompactIfSparse() {
  if (unused_ <= 4096 || unused_ <= text_.Held() / 2) return;
  TextArena text;
  for (std::size_t i = 0; i < entered_; ++i) {
    Entry& entry = entries_[i];
    if ((entry.nameSize & kHeldName) == 0) {
      entry.at = text.Add(std::string_view(text_.At(entry.at), entry.nameSize));
    }
    if (entry.valueSize != kSharedValue) {
      entry.valueAt = text.Add(std::string_view(text_.At(entry.valueAt), entry.valueSize));
    }
  }
  text_ = std::move(text);
  unused_ = 0;
}

std::shared_ptr<const std::string> ParamStore::StoreShared(std::string_view marker,
                                                           std::uint64_t hash, std::string value,
                                                           const HeldMarker& heldMarker) {
  auto text = std::make_shared<const std::string>(std::move(value));
  const std::string_view view(*text);
  StoreShared(marker, hash, text, view, heldMarker);
  return text;
}

void ParamStore::StoreShared(std::string_view marker, std::uint64_t hash,
                             std::shared_ptr<const void> owner, std::string_view value,
                             const HeldMarker& heldMarker) {
  Settle();
  Enter(marker, hash, value, heldMarker, std::move(owner));
}

std::size_t ParamStore::Enter(std::string_view marker, std::uint64_t hash, std::string_view value,
                              const HeldMarker& heldMarker, std::shared_ptr<const void> owner) {
  if (owner == nullptr && value.size() >= kSharedValue) {
    // Larger than a value in text_ may be: held as a copy of its own.
    auto copy = std::make_shared<const std::string>(value);
    value = *copy;
    owner = std::move(copy);
  }
  if (4 * (entered_ + 1) > 3 * table_.size()) Grow();
  bool found = false;
  const std::size_t at = FindEntered(marker, hash, found);
  Entry entry{0, 0, 0, 0};
  const std::size_t index = found ? at : entered_;
  if (found) {
    entry = entries_[at];
    if (owner == nullptr && entry.valueSize != kSharedValue && value.size() <= entry.valueSize) {
      // Written over the old value, whose end is left behind.
      if (!value.empty()) std::memmove(text_.At(entry.valueAt), value.data(), value.size());
      unused_ += entry.valueSize - value.size();
      entries_[at].valueSize = static_cast<std::uint32_t>(value.size());
      CompactIfSparse();
      return at;
    }
    DropValue(entry);
  } else if (heldMarker.held || marker.size() >= kHeldName) {
    // A large name is not copied: its marker stays where it lies (a name too long for text_
    // without a holder is held as a copy of its own).
    std::shared_ptr<const void> holder = heldMarker.owner;
    if (!heldMarker.held) {
      auto copy = std::make_shared<const std::string>(marker);
      marker = *copy;
      holder = std::move(copy);
    }
    entry.at = shared_.size();
    entry.nameSize = kHeldName;
    shared_.push_back(Shared{std::move(holder), marker.data(), marker.size()});
  } else {
    entry.at = text_.Add(marker);
    entry.nameSize = static_cast<std::uint32_t>(marker.size());
  }
  if (owner != nullptr) {
    entry.valueAt = shared_.size();
    entry.valueSize = kSharedValue;
    shared_.push_back(Shared{std::move(owner), value.data(), value.size()});
  } else {
    entry.valueAt = text_.Add(value);
    entry.valueSize = static_cast<std::uint32_t>(value.size());
  }
  if (found) {
    entries_[at] = entry;
    CompactIfSparse();
    return at;
  }
  table_[at] = (hash & kHashHalf) | (entered_ + 1);
  if (marker.size() > 2 && HasParamMarkerByte(InnerName(marker))) {
    namesWithMarkerByte_.push_back(entered_);
  }
  entries_.PushBack(entry);
  ++entered_;
  return index;
}

void StoreParamForTesting(ParamStore& store, std::string_view name, std::string_view value) {
  store.Store(name, HashName(name.size() >= 2 ? InnerName(name) : name), value);
}

void ApplyStoredParams(ParamStore& store, std::string& buffer) {
  // Every name is a marker: without a 0x03 byte in the buffer none can occur.
  if (!HasParamMarkerByte(buffer)) return;
  store.Settle();
  // A value that contains the marker of a later entry is filled in by that later pass; one that
  // contains an earlier entry's marker keeps it.
  for (std::size_t i = 0; i < store.Size(); ++i) {
    ReplaceAll(buffer, store.Name(i), store.Value(i));
  }
}

}  // namespace brindale
