// Why the merge is linear on every template shape: the WorkTemplate never changes, so a section
// is split once into its literal runs and parameter slots (SectionLayout) and each record is
// written from that layout straight into the report blocks; text pulled into the ReportBuffer is
// kept as views of the template with its markers found once, so a parameter line fills the
// markers of its name instead of searching the text; the stored parameters are applied only to
// the names that can still occur (StoredSchedule), not by walking the store.
//
// Why the fast ways give the bytes of the literal rules: an occurrence of a marker is two live
// 0x03 bytes in a row with the name between, a marker's own or a stretch of text between two
// markers, and the plain ReplaceAll fills every other one of those in a row, from the first.
// The stretches are hashed with a keyed polynomial (NameHash), so the hash of a stretch that
// grows as the markers around it are filled follows from its parts, and the stretches that may
// spell a name are one lookup among those of the name's size, then compared byte for byte. A
// value's 0x03 bytes become markers of their own. Only a name holding a 0x03 byte that can occur
// runs on the literal text, and the next line splits the text again. A record's copy is checked the
// same way by replaying its fills on the stretches' sizes and hashes. Each fast way has its
// invariant written once above its predicate (ReportBuffer::StretchSpells,
// MergeState::OnePassApplies, MergeState::IndexAnswers); an equal hash of two texts only ever sends
// a step to the literal way.
#include "engine/merge.h"

#include <algorithm>
#include <memory>

#include "engine/byte_scan.h"
#include "engine/markers.h"
#include "engine/string_out.h"
#include "engine/value_encoding.h"

namespace brindale {
namespace {

constexpr std::uint64_t kHashHalf = 0xFFFFFFFF00000000ull;

// Whether text holds the marker of name (0x03 name 0x03) at place.
bool MarkerAt(std::string_view text, std::size_t place, std::string_view name) {
  return place < text.size() && text.size() - place >= name.size() + 2 &&
         text[place] == kParamMarkerByte && text[place + 1 + name.size()] == kParamMarkerByte &&
         text.compare(place + 1, name.size(), name) == 0;
}

// The first place from from on where text holds the marker of name, without making the marker.
std::size_t FindMarker(std::string_view text, std::string_view name, std::size_t from) {
  return FindFramed(text, kParamMarkerByte, name, kParamMarkerByte, from);
}

}  // namespace

MergeState::MergeState(std::string compiledTemplate, ParamStore& store, bool rtfMode,
                       ReportSink sink, MergeOptionsForTesting options)
    : workTemplate_(std::move(compiledTemplate)),
      options_(options),
      reportBuffer_(options.literalOnly),
      store_(store),
      rtfMode_(rtfMode),
      writer_(sink) {
  // Notes of the size of the template add at most what is held anyway.
  store_.LimitNotes(std::max<std::size_t>(std::size_t{1} << 16, workTemplate_.size()));
}

void MergeState::BeginStep() {
  reportBuffer_.BeginLine();
  literalBefore_ = reportBuffer_.LiteralSteps();
  spelledBefore_ = reportBuffer_.SpelledSteps();
}

void MergeState::EndStep(bool onePass) {
  if (reportBuffer_.SpelledSteps() != spelledBefore_) ++paths_.spelled;
  if (options_.literalOnly || reportBuffer_.LiteralSteps() != literalBefore_) {
    ++paths_.literal;
  } else if (onePass) {
    ++paths_.onePass;
  } else {
    ++paths_.inPlace;
  }
}

// The WorkTemplate only loses its head, so an answer stays right until the head passes its first
// marker; a missing marker stays missing. Records of an absent section then cost nothing.
SectionLayout& MergeState::FindSection(std::int32_t n) {
  SectionLayout& section = sections_[static_cast<std::size_t>(n)];
  if (!section.known || (section.open != std::string::npos && section.open < front_)) {
    const std::string marker = FieldMarkerText(n);
    section = SectionLayout();
    section.known = true;
    section.open = FindText(workTemplate_, marker, front_);
    section.close = section.open == std::string::npos
                        ? std::string::npos
                        : FindText(workTemplate_, marker, section.open + marker.size());
  }
  return section;
}

// The one-pass record fill writes the text waiting in the ReportBuffer and then the record's
// copy straight from its section's layout. That gives the bytes of appending the body and
// replacing each of the record's parameters in turn, then stripping, when all of these hold:
// - the body holds no 0x02 byte and its 0x03 bytes pair up as markers (SectionLayout::OnePass);
// - the record's names and values hold no marker byte, so every 0x03 of the copy is a marker's
//   and an unfilled one goes with its name;
// - no stretch between two unfilled markers of the copy comes to spell a name that a later
//   parameter of the record fills (SectionLayout::NameSpelled);
// - the waiting text holds no marker byte (ReportBuffer::IsPlain): it neither strips nor pairs
//   with the copy, and no record value can fill it.
// Two texts of equal hash can only make NameSpelled say yes: the step then takes the literal
// way, so a collision never changes a byte. Leaves the encoded short values in values_.
bool MergeState::OnePassApplies(SectionLayout& section, const DataRecord& record,
                                EngineError errorCode) {
  if (options_.literalOnly || errorCode != kOk || !section.OnePass()) return false;
  const std::vector<DataField>& fields = record.fields;
  if (!record.freeOfMarkerBytes && HasMarkerByte(record.line)) return false;
  section.PlanFor(fields);
  // The encoded values where they matter: short enough to join a stretch a name could spell.
  // Encoding shrinks a value at most fivefold ("|EOP:" to one byte).
  values_.clear();
  if (section.MayJoin()) {
    encoded_.clear();
    const std::size_t longest = section.MaxNameSize();
    std::vector<std::size_t> encodedAt(fields.size(), std::string::npos);
    for (std::size_t r = 0; r < fields.size(); ++r) {
      const DataField& field = fields[r];
      if (field.plain && !field.symbolName) {
        values_.push_back({field.rawValue, field.rawValue.size()});
      } else if (field.rawValue.size() / 5 > longest) {
        values_.push_back({std::string_view(), longest + 1});
      } else {
        encodedAt[r] = encoded_.size();
        StringOut out{encoded_};
        EncodeValueTo(field.rawValue, field.symbolName, rtfMode_, out);
        values_.push_back({std::string_view(), encoded_.size() - encodedAt[r]});
      }
    }
    for (std::size_t r = 0; r < fields.size(); ++r) {
      if (encodedAt[r] != std::string::npos) {
        values_[r].bytes = std::string_view(encoded_).substr(encodedAt[r], values_[r].size);
      }
    }
    if (section.NameSpelled(values_)) return false;
  }
  return reportBuffer_.Empty() || reportBuffer_.IsPlain();
}

void MergeState::FillSectionFast(const SectionLayout& section, const DataRecord& record,
                                 EngineError& errorCode) {
  const std::vector<DataField>& fields = record.fields;
  writer_.Start(errorCode);
  if (!reportBuffer_.Empty()) reportBuffer_.WritePlain(writer_);
  const std::size_t slotCount = section.names.size();
  // Unfilled markers would be stripped with their names; nothing else holds a marker byte.
  for (std::size_t k = 0; k < slotCount; ++k) {
    writer_.Append(section.runs[k]);
    const int r = section.slotField[k];
    if (r < 0) continue;
    const DataField& field = fields[static_cast<std::size_t>(r)];
    if (field.plain && !field.symbolName) {
      writer_.Append(field.rawValue);
    } else if (!values_.empty() && values_[static_cast<std::size_t>(r)].bytes.data() != nullptr) {
      writer_.Append(values_[static_cast<std::size_t>(r)].bytes);
    } else {
      EncodeValueTo(field.rawValue, field.symbolName, rtfMode_, writer_);
    }
  }
  writer_.Append(section.runs[slotCount]);
  writer_.Finish();
}

// Sorted once, then the start of each group noted in one pass: a lookup reads one group of a
// few stretches instead of searching the whole index, whose places miss the caches.
void MergeState::BuildParamIndex() {
  paramIndexBuilt_ = true;
  const std::string_view text(workTemplate_);
  // Counted first, so that the index is made in memory of its size.
  const std::size_t stretches = static_cast<std::size_t>(
      std::count(text.begin() + static_cast<std::ptrdiff_t>(front_), text.end(), kParamMarkerByte));
  paramIndex_.reserve(stretches == 0 ? 0 : stretches - 1);
  std::size_t previous = text.find(kParamMarkerByte, front_);
  while (previous != std::string_view::npos) {
    const std::size_t next = text.find(kParamMarkerByte, previous + 1);
    if (next == std::string_view::npos) break;
    const std::uint64_t hash = HashName(text.substr(previous + 1, next - previous - 1));
    paramIndex_.push_back((hash & kHashHalf) | previous);
    previous = next;
  }
  std::sort(paramIndex_.begin(), paramIndex_.end());
  // Two to four stretches a group.
  int bits = 1;
  while (bits < 31 && (std::size_t{1} << (bits + 1)) <= paramIndex_.size()) ++bits;
  paramBucketShift_ = 64 - bits;
  const std::size_t groups = std::size_t{1} << bits;
  paramBuckets_.assign(groups + 1, 0);
  std::size_t at = 0;
  for (std::size_t g = 0; g <= groups; ++g) {
    while (at < paramIndex_.size() && (paramIndex_[at] >> paramBucketShift_) < g) ++at;
    paramBuckets_[g] = static_cast<std::uint32_t>(at);
  }
}

std::size_t MergeState::FindParam(std::string_view name) {
  // Places are kept in 32 bits; a larger template is searched plainly.
  const bool indexFits = workTemplate_.size() < (std::uint64_t{1} << 32);
  if (!IndexAnswers() || !indexFits ||
      (!paramIndexBuilt_ && paramSearched_ <= workTemplate_.size() - front_)) {
    const std::size_t at = FindMarker(workTemplate_, name, front_);
    paramSearched_ += (at == std::string::npos ? workTemplate_.size() : at) - front_;
    return at;
  }
  const std::string_view text(workTemplate_);
  if (!paramIndexBuilt_) BuildParamIndex();
  if (paramIndex_.empty()) return std::string::npos;
  const std::string_view first = name.substr(0, name.find(kParamMarkerByte));
  const std::uint64_t tag = HashName(first) & kHashHalf;
  const auto groupBegin =
      paramIndex_.begin() + paramBuckets_[static_cast<std::size_t>(tag >> paramBucketShift_)];
  const auto groupEnd =
      paramIndex_.begin() + paramBuckets_[static_cast<std::size_t>(tag >> paramBucketShift_) + 1];
  // Candidates that begin like the marker but differ later cost their comparison; past the
  // plain search's cost the rest is searched plainly.
  std::size_t compared = 0;
  for (auto at = std::lower_bound(groupBegin, groupEnd, tag | front_);
       at != groupEnd && (*at & kHashHalf) == tag; ++at) {
    const std::size_t place = static_cast<std::size_t>(*at & ~kHashHalf);
    if (MarkerAt(text, place, name)) return place;
    compared += name.size() + 2;
    if (compared > text.size() - front_) return FindMarker(text, name, place + 1);
  }
  return std::string::npos;
}

void MergeState::PrefetchParam(std::string_view name) const {
  const std::uint64_t hash = HashName(name);
  reportBuffer_.Prefetch(hash);
#if defined(__GNUC__) || defined(__clang__)
  if (!paramBuckets_.empty()) {
    __builtin_prefetch(&paramBuckets_[static_cast<std::size_t>(hash >> paramBucketShift_)]);
  }
#endif
}

void MergeState::MoveHeadTo(std::size_t position) {
  reportBuffer_.Append(std::string_view(workTemplate_).substr(front_, position - front_));
  front_ = position;
}

void MergeState::Flush(EngineError& errorCode) {
  writer_.Start(errorCode);
  reportBuffer_.Flush(writer_);
}

// A large value that encoding changes is encoded in the line's own memory, grown to hold it,
// when the reader hands that over and the encoding can be made there: the store then keeps that
// memory, so the value is held once, not as the line and its encoding side by side.
bool MergeState::EncodeLargeInLine(const DataRecord& record, std::string_view marker,
                                   std::uint64_t hash, const HeldMarker& heldMarker,
                                   std::string_view& stored, std::shared_ptr<const void>& shared) {
  const DataField& field = record.fields.front();
  if (field.rawValue.size() <= kLargeText || record.lineKeeper == nullptr) return false;
  const InPlaceEncoding plan =
      PlanEncodingInPlace(field.rawValue, field.symbolName, rtfMode_, kLargeText);
  if (!plan.possible) return false;
  char* at = nullptr;
  std::shared_ptr<const void> kept =
      record.lineKeeper->KeepLineToRewrite(field.rawValue, plan.size, at);
  if (kept == nullptr) return false;
  // The record's views are no longer valid from here on.
  EncodeInPlace(at, plan, field.symbolName, rtfMode_);
  stored = std::string_view(at, plan.size);
  store_.StoreShared(marker, hash, kept, stored, heldMarker);
  shared = std::move(kept);
  ++paths_.inLine;
  return true;
}

void MergeState::MergeParamLine(const DataRecord& record) {
  lastFieldNumber_ = 0;
  if (record.fields.empty()) return;
  BeginStep();
  const DataField& field = record.fields.front();
  const std::uint64_t hash = HashName(field.name);
  reportBuffer_.Prefetch(hash);
  const std::size_t headFrom = front_;
  // A large name is not copied into a marker of its own when the rest of the template holds its
  // marker: that one stands for it, and the store refers to it, since the WorkTemplate outlives
  // every use of the store. Otherwise a large marker made here is handed to the store.
  std::size_t at = std::string::npos;
  bool looked = false;
  std::string_view marker;
  HeldMarker heldMarker;
  if (field.name.size() > kLargeText) {
    at = FindParam(field.name);
    looked = true;
    if (at != std::string::npos) {
      marker = std::string_view(workTemplate_).substr(at, field.name.size() + 2);
      heldMarker.held = true;
    }
  }
  std::shared_ptr<const std::string> largeMarker;
  if (marker.empty()) {
    std::string& made = marker_;
    made.assign(1, kParamMarkerByte);
    made.append(field.name);
    made.push_back(kParamMarkerByte);
    marker = made;
    if (made.size() > kLargeText) {
      largeMarker = std::make_shared<const std::string>(std::move(made));
      made = std::string();
      marker = *largeMarker;
      heldMarker.held = true;
      heldMarker.owner = largeMarker;
    }
  }
  const bool waiting = reportBuffer_.Contains(marker, hash);
  if (!waiting) {
    if (!looked) at = FindParam(field.name);
    if (at != std::string::npos) {
      std::size_t sectionStart = workTemplate_.find(kFieldMarkerByte, at);
      if (sectionStart == std::string::npos) sectionStart = workTemplate_.size();
      MoveHeadTo(sectionStart);
    }
  }
  // The value is held once besides the line it comes from (or, when large, instead of it): in the
  // store, which the ReportBuffer shares when the value is large, and copies when it is small.
  std::string_view stored;
  std::shared_ptr<const void> shared;
  if (field.plain && !field.symbolName) {
    if (field.rawValue.size() > kLargeText) {
      // A line that is mostly one long value is kept instead of copied, so the value is held once.
      stored = field.rawValue;
      if (record.lineKeeper != nullptr) shared = record.lineKeeper->KeepLine(stored);
      if (shared != nullptr) {
        store_.StoreShared(marker, hash, shared, stored, heldMarker);
      } else {
        const auto copy = store_.StoreShared(marker, hash, std::string(stored), heldMarker);
        stored = *copy;
        shared = copy;
      }
    } else {
      stored = store_.Store(marker, hash, field.rawValue, heldMarker);
    }
  } else if (!EncodeLargeInLine(record, marker, hash, heldMarker, stored, shared)) {
    std::string& value = value_;
    value.clear();
    if (field.rawValue.size() > kLargeText) {
      // Counted first, so that a large encoding is made once in memory of its size instead of
      // growing by doubling, which held its old copy beside a new one of twice the size.
      struct Count {
        std::size_t size = 0;
        void Append(const char*, std::size_t n) { size += n; }
      } count;
      EncodeValueTo(field.rawValue, field.symbolName, rtfMode_, count);
      std::string().swap(value);
      value.reserve(count.size);
    }
    StringOut out{value};
    EncodeValueTo(field.rawValue, field.symbolName, rtfMode_, out);
    if (value.size() > kLargeText) {
      const auto copy = store_.StoreShared(marker, hash, std::move(value), heldMarker);
      stored = *copy;
      shared = copy;
      value = std::string();
    } else {
      stored = store_.Store(marker, hash, value, heldMarker);
      if (value.capacity() > kLargeText) std::string().swap(value);
    }
  }
  reportBuffer_.ReplaceAll(marker, hash, stored, shared);
  EndStep(false);
  if (observer) {
    observer->OnMergeStep({MergeStep::Kind::kParameter, 0, waiting, headFrom, front_});
  }
}

void MergeState::MergeRecordLine(const DataRecord& record, EngineError& errorCode) {
  const std::int32_t fieldNumber = record.fieldNumber;
  SectionLayout& section = FindSection(fieldNumber);
  if (section.close == std::string::npos) {
    if (observer) {
      observer->OnMergeStep({MergeStep::Kind::kIgnoredRecord, fieldNumber, false, front_, front_});
    }
    return;
  }
  BeginStep();
  const std::size_t headFrom = front_;
  // Fields 1 to 999 have markers of kFieldMarkerSize bytes.
  const std::size_t bodyStart = section.open + kFieldMarkerSize;
  const std::string_view body =
      std::string_view(workTemplate_).substr(bodyStart, section.close - bodyStart);
  if (lastFieldNumber_ == 0) {
    const std::size_t firstField = FindSection(1).open;
    if (firstField != std::string::npos && firstField != front_) MoveHeadTo(firstField);
    reportBuffer_.ApplyStored(store_);
  }
  if (!section.built) section.Build(body);
  const bool onePass = OnePassApplies(section, record, errorCode);
  if (onePass) {
    FillSectionFast(section, record, errorCode);
  } else {
    // The head step may have taken this very section along; the text itself stays in place.
    reportBuffer_.Append(body);
    for (const DataField& field : record.fields) {
      reportBuffer_.ReplaceAll(ParamMarkerText(field.name), HashName(field.name),
                               EncodeValue(field.rawValue, field.symbolName, rtfMode_));
    }
    Flush(errorCode);
  }
  EndStep(onePass);
  if (errorCode != kOk) return;
  lastFieldNumber_ = fieldNumber;
  if (observer) {
    observer->OnMergeStep({MergeStep::Kind::kRecord, fieldNumber, false, headFrom, front_});
  }
}

void MergeState::FinishMerge(EngineError& errorCode) {
  BeginStep();
  const std::size_t headFrom = front_;
  MoveHeadTo(workTemplate_.size());
  reportBuffer_.ApplyStored(store_);
  Flush(errorCode);
  EndStep(false);
  if (observer) {
    observer->OnMergeStep({MergeStep::Kind::kFinish, 0, false, headFrom, front_});
  }
}

}  // namespace brindale
