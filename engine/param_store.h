#ifndef BRINDALE_ENGINE_PARAM_STORE_H_
#define BRINDALE_ENGINE_PARAM_STORE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/name_hash.h"
#include "engine/text_arena.h"

namespace brindale {

// Where a large marker (longer than kLargeText) lies when the store may refer to it instead of
// copying it: in memory that owner holds or, without an owner, that stays while the store is
// read (the WorkTemplate).
struct HeldMarker {
  bool held = false;
  std::shared_ptr<const void> owner;
};

// Named parameters: marker (0x03 name 0x03) and latest encoded value, in the order in which the
// names were first stored, each name once. Every pair is written once into blocks that never
// move, its marker and then its value, and a table of the entries finds a name in constant time,
// so many names cost no allocation each.
//
// The store is read only when stored parameters are applied, and most runs apply them to text
// that has nothing left to fill, or never again: so pairs are first only noted, as entries in
// order that no table finds, and entered when the store is read (Settle) or when the notes
// outgrow their limit. Entering a note moves no text: a new name keeps its note's bytes, and a
// name stored again takes the note's value and leaves its old bytes behind.
class ParamStore {
 public:
  // Whether nothing was ever stored.
  bool Empty() const { return entries_.Empty(); }
  // Enters the pairs noted since the last call; the readers below see only entered pairs.
  void Settle();
  std::size_t Size() const { return entered_; }
  std::string_view Name(std::size_t i) const {
    const Entry& entry = entries_[i];
    if ((entry.nameSize & kHeldName) != 0) {
      const Shared& held = shared_[static_cast<std::size_t>(entry.at)];
      return std::string_view(held.text, held.size);
    }
    return std::string_view(text_.At(entry.at), entry.nameSize);
  }
  std::string_view Value(std::size_t i) const { return ValueOf(entries_[i]); }
  // HashName of Name(i) without its marker bytes (computed again: the entries keep no hash).
  std::uint64_t Hash(std::size_t i) const;
  // The entered pairs whose name has this hash, in no order: f(index); and, rarely, one whose
  // hash only shares the high half, which changes nothing where it is applied, since applying a
  // stored name looks for its marker.
  template <typename F>
  void EachWithHash(std::uint64_t hash, F f) const;
  // The entered pairs whose name holds a 0x03 byte, in stored order: such a marker can span
  // several markers of the text, so no lookup by hash finds it.
  const std::vector<std::size_t>& NamesWithMarkerByte() const { return namesWithMarkerByte_; }

  // Adds the pair, or replaces the value of the entry with the same marker (byte for byte);
  // only noted until the next Settle unless the notes would pass their limit. hash is HashName
  // of the name inside the marker. Returns the stored copy of value, valid until the next call.
  // A held marker is entered at once, and referred to when the name is new.
  std::string_view Store(std::string_view marker, std::uint64_t hash, std::string_view value,
                         const HeldMarker& heldMarker = HeldMarker());
  // Store for a large value (longer than kLargeText), held in a string of its own that the
  // ReportBuffer then shares instead of copying: entered at once, and not copied again.
  std::shared_ptr<const std::string> StoreShared(std::string_view marker, std::uint64_t hash,
                                                 std::string value,
                                                 const HeldMarker& heldMarker = HeldMarker());
  // The same for a value that lies in memory that owner holds.
  void StoreShared(std::string_view marker, std::uint64_t hash, std::shared_ptr<const void> owner,
                   std::string_view value, const HeldMarker& heldMarker = HeldMarker());
  // Notes of more than this many bytes are entered at once (the merge allows the size of the
  // template, which it holds anyway).
  void LimitNotes(std::size_t bytes) { noteLimit_ = bytes; }

 private:
  // 24 bytes a name; the table keeps the high half of its hash. A value in text_ is below 4 GB,
  // a marker there below 2 GB.
  struct Entry {
    TextArena::Place at;      // the marker's place in text_, or its index in shared_ when held
    std::uint64_t valueAt;    // the value's place in text_, or its index in shared_
    std::uint32_t nameSize;   // with kHeldName for a held marker
    std::uint32_t valueSize;  // kSharedValue for a value in shared_
  };
  static_assert(sizeof(Entry) == 24);
  static constexpr std::uint32_t kSharedValue = 0xFFFFFFFFu;
  static constexpr std::uint32_t kHeldName = 0x80000000u;
  // A large value, or marker, held by its owner instead of the bytes in text_.
  struct Shared {
    std::shared_ptr<const void> owner;
    const char* text;
    std::size_t size;
  };
  static constexpr std::uint64_t kHashHalf = 0xFFFFFFFF00000000ull;
  // The table's first place for a hash, from its high half.
  std::size_t PlaceOf(std::uint64_t hash) const {
    return static_cast<std::size_t>(((hash >> 32) * table_.size()) >> 32);
  }
  static constexpr std::size_t kSmallTable = std::size_t{1} << 16;
  std::size_t NextPlace(std::size_t place) const {
    return place + 1 == table_.size() ? 0 : place + 1;
  }
  std::string_view ValueOf(const Entry& entry) const {
    if (entry.valueSize == kSharedValue) {
      const Shared& shared = shared_[static_cast<std::size_t>(entry.valueAt)];
      return std::string_view(shared.text, shared.size);
    }
    return std::string_view(text_.At(entry.valueAt), entry.valueSize);
  }
  // The index of the entered entry with this marker (found), or the free place of the table
  // where it would go. The table has a free place.
  std::size_t FindEntered(std::string_view marker, std::uint64_t hash, bool& found) const;
  // Enters a pair that was not noted (there are no notes): appended, or its value given to the
  // entered entry of the same marker. The value is copied into text_ unless owner holds it.
  std::size_t Enter(std::string_view marker, std::uint64_t hash, std::string_view value,
                    const HeldMarker& heldMarker, std::shared_ptr<const void> owner);
  // Frees or leaves behind the entry's value.
  void DropValue(const Entry& entry);
  void Grow();
  // Writes text_ afresh once half of it is left behind, so the store stays proportional to what
  // it holds. Only with no notes.
  void CompactIfSparse();

  std::size_t noteLimit_ = 0;
  // The bytes the notes take: their entries and texts.
  std::size_t notedBytes_ = 0;

  TextArena text_;
  // [0, entered_) are entered, each name once; the rest are notes, in order, with the high
  // halves of their hashes.
  ChunkedList<Entry> entries_;
  std::size_t entered_ = 0;
  std::vector<std::uint32_t> noteTags_;
  std::vector<Shared> shared_;
  // Open addressing: the high half of the entry's hash and its index plus one;
  // 0 for a free place. An entry is found from PlaceOf(its hash) on.
  std::vector<std::uint64_t> table_;
  // Bytes of text_ left behind by values and markers that no entry reads.
  std::size_t unused_ = 0;
  std::vector<std::size_t> namesWithMarkerByte_;
};

template <typename F>
void ParamStore::EachWithHash(std::uint64_t hash, F f) const {
  if (table_.empty()) return;
  for (std::size_t place = PlaceOf(hash); table_[place] != 0; place = NextPlace(place)) {
    if ((table_[place] & kHashHalf) != (hash & kHashHalf)) continue;
    f(static_cast<std::size_t>(table_[place] & ~kHashHalf) - 1);
  }
}

// Adds the pair, or replaces the value of the entry with the same name (byte for byte).
void StoreParamForTesting(ParamStore& store, std::string_view name, std::string_view value);

// ReplaceAll of every stored parameter, from the first stored to the last.
void ApplyStoredParams(ParamStore& store, std::string& buffer);

}  // namespace brindale

#endif  // BRINDALE_ENGINE_PARAM_STORE_H_
