// The order in which stored parameters are applied to the ReportBuffer: stored order, each entry
// once, only the entries that can occur. Applying one may make a stretch spell a later name,
// which is then added; an entry at or before the one being applied is never added again.
#ifndef BRINDALE_ENGINE_STORED_SCHEDULE_H_
#define BRINDALE_ENGINE_STORED_SCHEDULE_H_

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

namespace brindale {

class StoredSchedule {
 public:
  // Starts a new application: nothing applied, nothing to come.
  void Start() {
    heap_.clear();
    started_ = false;
  }
  // Entries from this index on may be added; the ones before it are done.
  void DropBefore(std::size_t index) {
    heap_.clear();
    started_ = index != 0;
    current_ = index - (index != 0 ? 1 : 0);
  }
  // Adds a store index to apply, unless it is at or before the one being applied.
  void Add(std::size_t index) {
    if (started_ && index <= current_) return;
    heap_.push_back(index);
    std::push_heap(heap_.begin(), heap_.end(), std::greater<>());
  }
  // The next index to apply, in stored order and each once; false when none is left.
  bool Next(std::size_t& index) {
    while (!heap_.empty()) {
      std::pop_heap(heap_.begin(), heap_.end(), std::greater<>());
      const std::size_t next = heap_.back();
      heap_.pop_back();
      if (started_ && next <= current_) continue;
      started_ = true;
      current_ = next;
      index = next;
      return true;
    }
    return false;
  }
  // The index being applied (after a Next).
  std::size_t Current() const { return current_; }
  bool Empty() const { return heap_.empty(); }

 private:
  std::vector<std::size_t> heap_;  // a min-heap, duplicates allowed
  bool started_ = false;
  std::size_t current_ = 0;
};

}  // namespace brindale

#endif  // BRINDALE_ENGINE_STORED_SCHEDULE_H_
