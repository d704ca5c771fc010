#include "engine/param_store.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/markers.h"
#include "engine/replace_all.h"

namespace brindale {

namespace {

std::string_view InnerName(std::string_view marker) {
  return marker.substr(1, marker.size() - 2);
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
    return Value(Enter(marker, hash, value));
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
    if (entry.shared == nullptr) text.append(text_, entry.valueAt, entry.valueSize);
    entry.at = at;
    entry.valueAt = at + entry.nameSize;
    entry.valueRoom = entry.shared == nullptr ? entry.valueSize : 0;
  }
  text_.swap(text);
  unused_ = 0;
}

std::shared_ptr<const std::string> ParamStore::StoreShared(std::string_view marker,
                                                           std::uint64_t hash, std::string value) {
  auto text = std::make_shared<const std::string>(std::move(value));
  const std::string_view view(*text);
  StoreShared(marker, hash, text, view);
  return text;
}

void ParamStore::StoreShared(std::string_view marker, std::uint64_t hash,
                             std::shared_ptr<const void> owner, std::string_view value) {
  Settle();
  const std::size_t index = Enter(marker, hash, std::string_view());
  Entry& entry = entries_[index];
  entry.shared = std::move(owner);
  entry.sharedText = value.data();
  entry.valueSize = value.size();
}

std::size_t ParamStore::Enter(std::string_view marker, std::uint64_t hash, std::string_view value) {
  if (2 * (entries_.size() + 1) > table_.size()) Grow();
  const std::size_t mask = table_.size() - 1;
  std::size_t place = hash & mask;
  for (; table_[place] != 0; place = (place + 1) & mask) {
    if ((table_[place] & kHashHalf) != (hash & kHashHalf)) continue;
    const std::size_t index = static_cast<std::size_t>(table_[place] & ~kHashHalf) - 1;
    Entry& entry = entries_[index];
    if (entry.hash != hash || Name(index) != marker) continue;
    entry.shared.reset();
    if (value.size() <= entry.valueRoom) {
      if (!value.empty()) std::memmove(text_.data() + entry.valueAt, value.data(), value.size());
    } else {
      unused_ += entry.valueRoom;
      entry.valueAt = text_.size();
      entry.valueRoom = value.size();
      text_.append(value);
    }
    entry.valueSize = value.size();
    if (unused_ > 4096 && unused_ > text_.size() / 2) Compact();
    return index;
  }
  table_[place] = (hash & kHashHalf) | (entries_.size() + 1);
  if (marker.size() > 2 && HasParamMarkerByte(InnerName(marker))) {
    namesWithMarkerByte_.push_back(entries_.size());
  }
  const std::size_t at = text_.size();
  entries_.push_back(Entry{at, marker.size(), at + marker.size(), value.size(), value.size(), hash,
                           nullptr, nullptr});
  text_.append(marker);
  text_.append(value);
  return entries_.size() - 1;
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
