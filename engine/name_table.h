// The names of the ReportBuffer's unfilled markers between two flushes: each name once, with the
// first of its unfilled slots. Open addressing by the high half of the name's hash; the first
// eight bytes of a name are kept in its place, so a short name is compared without reading the
// text it lies in, and a hash that is equal for two names only costs a comparison.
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
  struct Name {
    std::uint64_t head;  // the first eight bytes, zero-padded
    const char* text;    // null for a free place
    std::size_t first;   // the first unfilled slot of the name; kNone when all are filled
    std::uint32_t size;
    std::uint32_t tag;  // the high half of the name's hash, which also gives its place
  };

  bool Empty() const { return used_.empty(); }
  std::size_t Count() const { return used_.size(); }
  // The entry of name (hash is its HashName), or null. The text of a name entered must stay
  // in place until the next Clear.
  Name* Lookup(std::string_view name, std::uint64_t hash) {
    if (used_.empty()) return nullptr;
    Name& entry = table_[Find(name, hash)];
    return entry.text == nullptr ? nullptr : &entry;
  }
  // The entry of name; a new one has first = slot, and added tells which.
  Name& Enter(std::string_view name, std::uint64_t hash, std::size_t slot, bool& added);
  // Room for this many more names, so that the places found stay until then.
  void Reserve(std::size_t more);
  // Starts loading where a name of this hash would be; only a hint.
  void Prefetch(std::uint64_t hash) const {
#if defined(__GNUC__) || defined(__clang__)
    if (!table_.empty()) {
      __builtin_prefetch(&table_[PlaceOf(static_cast<std::uint32_t>(hash >> 32))]);
    }
#else
    (void)hash;
#endif
  }
  template <typename F>
  void EachName(F f) const {
    for (const std::uint32_t place : used_) f(table_[place]);
  }
  // Frees only the places in use.
  void Clear();

 private:
  std::size_t PlaceOf(std::uint32_t tag) const {
    return static_cast<std::size_t>((std::uint64_t{tag} * table_.size()) >> 32);
  }
  // The place of name, or the free place where it would go.
  std::size_t Find(std::string_view name, std::uint64_t hash) const;

  std::vector<Name> table_;
  std::vector<std::uint32_t> used_;
};

}  // namespace brindale

#endif  // BRINDALE_ENGINE_NAME_TABLE_H_
