#include "engine/name_table.h"

#include <algorithm>
#include <cstring>

namespace brindale {
namespace {

std::uint64_t NameHead(std::string_view name) {
  std::uint64_t head = 0;
  std::memcpy(&head, name.data(), std::min<std::size_t>(name.size(), sizeof head));
  return head;
}

}  // namespace

std::size_t NameTable::Find(std::string_view name, std::uint64_t hash) const {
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

NameTable::Name& NameTable::Enter(std::string_view name, std::uint64_t hash, std::size_t slot,
                                  bool& added) {
  Reserve(1);
  Name& entry = table_[Find(name, hash)];
  added = entry.text == nullptr;
  if (added) {
    entry = Name{NameHead(name), name.data(), slot, static_cast<std::uint32_t>(name.size()),
                 static_cast<std::uint32_t>(hash >> 32)};
    used_.push_back(static_cast<std::uint32_t>(&entry - table_.data()));
  }
  return entry;
}

// At most seven tenths of the table in use, so that a search ends soon at a free place.
void NameTable::Reserve(std::size_t more) {
  const std::size_t needed = used_.size() + more;
  if (10 * needed <= 7 * table_.size()) return;
  // A first table is made for what is asked (the names of a whole text are counted before they
  // are entered); one that grows doubles, so that names entered a few at a time move rarely.
  const std::size_t size = table_.empty() ? needed * 10 / 7 + 1 : 2 * needed;
  std::vector<Name> old(std::max<std::size_t>(16, size), Name{0, nullptr, kNone, 0, 0});
  old.swap(table_);
  const std::size_t places = table_.size();
  for (std::uint32_t& at : used_) {
    std::size_t place = PlaceOf(old[at].tag);
    while (table_[place].text != nullptr) place = place + 1 == places ? 0 : place + 1;
    table_[place] = old[at];
    at = static_cast<std::uint32_t>(place);
  }
}

void NameTable::Clear() {
  for (const std::uint32_t place : used_) table_[place].text = nullptr;
  used_.clear();
}

}  // namespace brindale
