// The names of the ReportBuffer's unfilled markers between two flushes: each name once, with the
// first of its unfilled slots. Open addressing by the high half of the name's hash, eight bytes a
// place: the name's bytes are not kept here but read from the text of a slot that bears it
// (nameOf), so a hash that is equal for two names only costs a comparison, and a table of a
// million names costs about 11 MB.
#ifndef BRINDALE_ENGINE_NAME_TABLE_H_
#define BRINDALE_ENGINE_NAME_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace brindale {

class NameTable {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // Slot numbers must stay below this.
  static constexpr std::size_t kMostSlots = 0x7FFFFFF0u;

  class Name {
   public:
    // The first unfilled slot of the name; kNone when all are filled.
    std::size_t First() const { return (first_ & kFilledBit) != 0 ? kNone : first_; }
    bool Unfilled() const { return (first_ & kFilledBit) == 0; }
    void SetFirst(std::size_t slot) { first_ = static_cast<std::uint32_t>(slot); }
    // Every slot of the name is filled; slot, one of them, still gives its bytes.
    void SetFilled(std::size_t slot) { first_ = kFilledBit | static_cast<std::uint32_t>(slot); }

   private:
    friend class NameTable;
    std::uint32_t Bearer() const { return first_ & ~kFilledBit; }
    static constexpr std::uint32_t kFilledBit = 0x80000000u;
    static constexpr std::uint32_t kFree = 0xFFFFFFFFu;
    std::uint32_t tag_;    // the high half of the name's hash, which also gives its place
    std::uint32_t first_;  // a slot, with kFilledBit when all are filled; kFree for a free place
  };
  static_assert(sizeof(Name) == 8);

  bool Empty() const { return count_ == 0; }
  std::size_t Count() const { return count_; }
  // The entry of name (hash is its HashName), or null. nameOf(slot) gives the bytes of the name
  // a slot entered bears; they must stay readable until the next Clear.
  template <typename NameOf>
  Name* Lookup(std::string_view name, std::uint64_t hash, const NameOf& nameOf) {
    if (count_ == 0) return nullptr;
    Name& entry = table_[Find(name, hash, nameOf)];
    return entry.first_ == Name::kFree ? nullptr : &entry;
  }
  // The entry of name, which slot bears; a new one has First() == slot, and added tells which.
  template <typename NameOf>
  Name& Enter(std::string_view name, std::uint64_t hash, std::size_t slot, bool& added,
              const NameOf& nameOf) {
    Reserve(1);
    Name& entry = table_[Find(name, hash, nameOf)];
    added = entry.first_ == Name::kFree;
    if (added) {
      entry.tag_ = Tag(hash);
      entry.first_ = static_cast<std::uint32_t>(slot);
      ++count_;
      ++addedSinceClear_;
    }
    return entry;
  }
  // Room for this many more names, so that the places found stay until then.
  void Reserve(std::size_t more);
  // Starts loading where a name of this hash would be; only a hint.
  void Prefetch(std::uint64_t hash) const {
#if defined(__GNUC__) || defined(__clang__)
    if (!table_.empty()) __builtin_prefetch(&table_[PlaceOf(Tag(hash))]);
#else
    (void)hash;
#endif
  }
  // f(name's bytes, entry) for every name, in no order.
  template <typename NameOf, typename F>
  void EachName(const NameOf& nameOf, F f) const {
    if (count_ == 0) return;
    for (const Name& entry : table_) {
      if (entry.first_ != Name::kFree) f(nameOf(entry.Bearer()), entry);
    }
  }
  // Empties the table; its size follows what one flush entered, not the largest.
  void Clear();

 private:
  static std::uint32_t Tag(std::uint64_t hash) {
    return static_cast<std::uint32_t>(hash >> 32);
  }
  std::size_t PlaceOf(std::uint32_t tag) const {
    return static_cast<std::size_t>((std::uint64_t{tag} * table_.size()) >> 32);
  }
  // The place of name, or the free place where it would go.
  template <typename NameOf>
  std::size_t Find(std::string_view name, std::uint64_t hash, const NameOf& nameOf) const {
    const std::uint32_t tag = Tag(hash);
    const std::size_t size = table_.size();
    for (std::size_t place = PlaceOf(tag);; place = place + 1 == size ? 0 : place + 1) {
      const Name& entry = table_[place];
      if (entry.first_ == Name::kFree) return place;
      if (entry.tag_ == tag && nameOf(entry.Bearer()) == name) return place;
    }
  }

  std::vector<Name> table_;
  std::size_t count_ = 0;
  std::size_t addedSinceClear_ = 0;
};

}  // namespace brindale

#endif  // BRINDALE_ENGINE_NAME_TABLE_H_
