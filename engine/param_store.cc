#include "engine/param_store.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/markers.h"
#include "engine/replace_all.h"

namespace brindale {

// At most three quarters of the table in use, so that a search ends soon at a free place.
void ParamStore::Grow() {
  std::vector<std::uint64_t>().swap(table_);
  std::size_t size = 16;
  while (4 * (entries_.Size() + 1) > 3 * size) size *= 2;
  table_.assign(size, 0);
  const std::size_t mask = table_.size() - 1;
  for (std::size_t i = 0; i < entries_.Size(); ++i) {
    std::size_t place = entries_[i].hash & mask;
    while (table_[place] != 0) place = (place + 1) & mask;
    table_[place] = (entries_[i].hash & kHashHalf) | (i + 1);
  }
}

std::string_view ParamStore::Store(std::string_view marker, std::uint64_t hash,
                                   std::string_view value, const HeldMarker& heldMarker) {
  if (heldMarker.held || notes_.size() + sizeof(Note) + marker.size() + value.size() > noteLimit_) {
    // Notes never pass their limit: a pair that would is entered at once, after those before.
    Settle();
    return Value(Enter(marker, hash, value, heldMarker));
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
          text.substr(at + note.nameSize, note.valueSize), HeldMarker());
    at += note.nameSize + note.valueSize;
  }
  notes_.clear();
}

// Values that outgrew their room leave it behind; once that is half the text, the text is
// written afresh, so the store stays proportional to what it holds.
void ParamStore::Compact() {
  TextArena text;
  for (std::size_t i = 0; i < entries_.Size(); ++i) {
    Entry& entry = entries_[i];
    if ((entry.nameSize & kHeldName) == 0) {
      entry.at = text.Add(std::string_view(text_.At(entry.at), entry.nameSize));
    }
    if (entry.valueRoom != kSharedRoom) {
      entry.valueAt = text.Add(std::string_view(text_.At(entry.valueAt), entry.valueSize));
      entry.valueRoom = entry.valueSize;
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
  EnterShared(marker, hash, std::move(owner), value, heldMarker);
}

std::size_t ParamStore::EnterShared(std::string_view marker, std::uint64_t hash,
                                    std::shared_ptr<const void> owner, std::string_view value,
                                    const HeldMarker& heldMarker) {
  const std::size_t index = Enter(marker, hash, std::string_view(), heldMarker);
  Entry& entry = entries_[index];
  unused_ += entry.valueRoom;
  entry.valueRoom = kSharedRoom;
  entry.valueAt = shared_.size();
  entry.valueSize = 0;
  shared_.push_back(Shared{std::move(owner), value.data(), value.size()});
  return index;
}

std::size_t ParamStore::Enter(std::string_view marker, std::uint64_t hash, std::string_view value,
                              const HeldMarker& heldMarker) {
  if (value.size() >= kSharedRoom) {
    // Larger than any room: held as a copy of its own.
    auto copy = std::make_shared<const std::string>(value);
    const std::string_view view(*copy);
    return EnterShared(marker, hash, std::move(copy), view, heldMarker);
  }
  if (4 * (entries_.Size() + 1) > 3 * table_.size()) Grow();
  const std::size_t mask = table_.size() - 1;
  std::size_t place = hash & mask;
  for (; table_[place] != 0; place = (place + 1) & mask) {
    if ((table_[place] & kHashHalf) != (hash & kHashHalf)) continue;
    const std::size_t index = static_cast<std::size_t>(table_[place] & ~kHashHalf) - 1;
    Entry& entry = entries_[index];
    if (entry.hash != hash || Name(index) != marker) continue;
    if (entry.valueRoom == kSharedRoom) {
      // The new value ends the sharing: the old one is freed now.
      shared_[static_cast<std::size_t>(entry.valueAt)] = Shared{nullptr, nullptr, 0};
      entry.valueRoom = 0;
    }
    if (value.size() <= entry.valueRoom) {
      if (!value.empty()) std::memmove(text_.At(entry.valueAt), value.data(), value.size());
    } else {
      unused_ += entry.valueRoom;
      entry.valueAt = text_.Add(value);
      entry.valueRoom = static_cast<std::uint32_t>(value.size());
    }
    entry.valueSize = static_cast<std::uint32_t>(value.size());
    if (unused_ > 4096 && unused_ > text_.Held() / 2) Compact();
    return index;
  }
  table_[place] = (hash & kHashHalf) | (entries_.Size() + 1);
  if (marker.size() > 2 && HasParamMarkerByte(InnerName(marker))) {
    namesWithMarkerByte_.push_back(entries_.Size());
  }
  TextArena::Place at = 0;
  std::size_t nameSize = marker.size();
  if (heldMarker.held) {
    // A large name is not copied: its marker stays where it lies.
    at = shared_.size();
    nameSize |= kHeldName;
    shared_.push_back(Shared{heldMarker.owner, marker.data(), marker.size()});
  } else {
    at = text_.Add(marker);
  }
  const TextArena::Place valueAt = text_.Add(value);
  entries_.PushBack(Entry{at, valueAt, hash, nameSize, static_cast<std::uint32_t>(value.size()),
                          static_cast<std::uint32_t>(value.size())});
  return entries_.Size() - 1;
}

void StoreParamForTesting(ParamStore& store, std::string_view name, std::string_view value) {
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

}  // namespace brindale
