#include "engine/section_layout.h"

#include <algorithm>
#include <climits>

#include "engine/byte_scan.h"
#include "engine/markers.h"

namespace brindale {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr int kNever = INT_MAX;

}  // namespace

void SectionLayout::Build(std::string_view body) {
  built = true;
  if (HasFieldMarkerByte(body)) return;
  std::size_t done = 0;
  while (true) {
    const std::size_t at = body.find(kParamMarkerByte, done);
    if (at == std::string_view::npos) break;
    const std::size_t end = body.find(kParamMarkerByte, at + 1);
    if (end == std::string_view::npos) return;  // an unpaired 0x03
    runs.push_back(body.substr(done, at - done));
    names.push_back(body.substr(at + 1, end - at - 1));
    done = end + 1;
  }
  runs.push_back(body.substr(done));
  for (std::size_t k = 0; k < names.size(); ++k) slotsByName_[names[k]].push_back(k);
  for (const std::string_view run : runs) runHashes_.push_back(TextHash::Of(run));
  slotField.assign(names.size(), -1);  // a record without parameters
  onePass_ = true;
}

int SectionLayout::StepOf(std::size_t slot) const {
  return slot == kNone || slotField[slot] < 0 ? kNever : slotField[slot];
}

bool SectionLayout::FieldSpells(std::uint64_t key, int created, int dies) const {
  auto at = std::lower_bound(nameKeys_.begin(), nameKeys_.end(), std::make_pair(key, created + 1));
  return at != nameKeys_.end() && at->first == key && at->second <= dies;
}

void SectionLayout::PlanFor(const std::vector<DataField>& fields) {
  bool same = planned_ && lastNames_.size() == fields.size();
  for (std::size_t r = 0; same && r < fields.size(); ++r) {
    same = SameBytes(lastNames_[r], fields[r].name);
  }
  if (same) return;
  planned_ = true;
  const std::size_t slotCount = names.size();
  lastNames_.assign(fields.size(), std::string());
  slotField.assign(slotCount, -1);
  nameKeys_.clear();
  maxNameSize_ = 0;
  for (std::size_t r = 0; r < fields.size(); ++r) {
    const std::string_view name = fields[r].name;
    lastNames_[r] = name;
    maxNameSize_ = std::max(maxNameSize_, name.size());
    nameKeys_.emplace_back(HashName(name), static_cast<int>(r));
    // The first field of a name fills all its slots; a later one finds none left.
    const auto slots = slotsByName_.find(name);
    if (slots == slotsByName_.end()) continue;
    for (const std::size_t k : slots->second) {
      if (slotField[k] < 0) slotField[k] = static_cast<int>(r);
    }
  }
  std::sort(nameKeys_.begin(), nameKeys_.end());
  nameSizeUsed_.assign(maxNameSize_ + 1, false);
  for (const auto& field : fields) nameSizeUsed_[field.name.size()] = true;
  fillOrder_.clear();
  for (std::size_t k = 0; k < slotCount; ++k) {
    if (slotField[k] >= 0) fillOrder_.push_back(k);
  }
  std::stable_sort(fillOrder_.begin(), fillOrder_.end(),
                   [this](std::size_t a, std::size_t b) { return slotField[a] < slotField[b]; });
  // A stretch between markers holds at least one body text between two slots.
  mayJoin_ = false;
  runSpelled_ = false;
  for (std::size_t k = 1; k < slotCount; ++k) {
    if (runs[k].size() > maxNameSize_) continue;
    mayJoin_ = true;
    // The text between slots k - 1 and k stands until the first of them fills.
    if (nameSizeUsed_[runs[k].size()] &&
        FieldSpells(runHashes_[k].Key(), -1, std::min(StepOf(k - 1), StepOf(k)))) {
      runSpelled_ = true;
    }
  }
}

// Replays the fills on the stretches' sizes and hashes: a slot that fills joins the stretches on
// both sides with its value into one, which may then spell a name until one of its two ends
// fills. Stretches longer than every name are followed by their size alone.
bool SectionLayout::NameSpelled(const std::vector<Value>& values) {
  if (runSpelled_) return true;
  if (!mayJoin_) return false;
  const std::size_t slotCount = names.size();
  prev_.resize(slotCount);
  next_.resize(slotCount);
  after_.resize(slotCount);
  for (std::size_t k = 0; k < slotCount; ++k) {
    prev_[k] = k == 0 ? kNone : k - 1;
    next_[k] = k + 1 == slotCount ? kNone : k + 1;
    if (k + 1 < slotCount) after_[k] = runHashes_[k + 1];
  }
  for (const std::size_t k : fillOrder_) {
    const std::size_t before = prev_[k];
    const std::size_t later = next_[k];
    if (before != kNone) next_[before] = later;
    if (later != kNone) prev_[later] = before;
    // At either end of the copy no 0x03 byte lies beyond, so nothing there is a stretch.
    if (before == kNone || later == kNone) continue;
    const int step = slotField[k];
    const Value& value = values[static_cast<std::size_t>(step)];
    TextHash& joined = after_[before];
    const std::size_t size = joined.size + value.size + after_[k].size;
    if (size > maxNameSize_) {
      joined.size = size;
      continue;
    }
    joined.Append(value.bytes);
    joined.Append(after_[k]);
    if (nameSizeUsed_[size] &&
        FieldSpells(joined.Key(), step, std::min(StepOf(before), StepOf(later)))) {
      return true;
    }
  }
  return false;
}

}  // namespace brindale
