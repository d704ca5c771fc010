#include "engine/name_table.h"

#include <algorithm>

namespace brindale {

// At most seven tenths of the table in use, so that a search ends soon at a free place.
void NameTable::Reserve(std::size_t more) {
  const std::size_t needed = count_ + more;
  if (10 * needed <= 7 * table_.size()) return;
  // A first table is made for what is asked (the names of a whole text are counted before they
  // are entered); one that grows doubles, so that names entered a few at a time move rarely.
  const std::size_t size = table_.empty() ? needed * 10 / 7 + 1 : 2 * needed;
  Name free;
  free.tag_ = 0;
  free.first_ = Name::kFree;
  std::vector<Name> old(std::max<std::size_t>(16, size), free);
  old.swap(table_);
  const std::size_t places = table_.size();
  for (const Name& entry : old) {
    if (entry.first_ == Name::kFree) continue;
    std::size_t place = PlaceOf(entry.tag_);
    while (table_[place].first_ != Name::kFree) place = place + 1 == places ? 0 : place + 1;
    table_[place] = entry;
  }
}

void NameTable::Clear() {
  if (addedSinceClear_ == 0) return;
  if (table_.size() > 64 && table_.size() > 16 * addedSinceClear_) {
    std::vector<Name>().swap(table_);
  } else {
    for (Name& entry : table_) entry.first_ = Name::kFree;
  }
  count_ = 0;
  addedSinceClear_ = 0;
}

}  // namespace brindale
