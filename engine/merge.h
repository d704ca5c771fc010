#ifndef BRINDALE_ENGINE_MERGE_H_
#define BRINDALE_ENGINE_MERGE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/data_line_parser.h"
#include "engine/replace_all.h"
#include "engine/report_engine.h"
#include "engine/report_writer.h"

namespace brindale {

// A hash of a parameter name (without its marker bytes), computed once per data line and shared
// by every table the line is looked up in.
std::uint64_t HashName(std::string_view name);

// Named parameters: marker (0x03 name 0x03) and latest encoded value, in the order in which the
// names were first stored, each name once. The texts live in one string and a table of their
// positions finds a name in constant time, so many names cost no allocation each.
//
// The store is read only when stored parameters are applied, and most runs apply them to text
// that has nothing left to fill, or never again: so pairs are first only noted, in order, and
// entered when the store is read (Settle) or when the notes outgrow their limit.
class ParamStore {
 public:
  // Whether nothing was ever stored.
  bool Empty() const { return entries_.empty() && notes_.empty(); }
  // Enters the pairs noted since the last call; the readers below see only entered pairs.
  void Settle();
  std::size_t Size() const { return entries_.size(); }
  std::string_view Name(std::size_t i) const {
    return std::string_view(text_).substr(entries_[i].at, entries_[i].nameSize);
  }
  std::string_view Value(std::size_t i) const {
    return std::string_view(text_).substr(entries_[i].valueAt, entries_[i].valueSize);
  }
  // HashName of Name(i) without its marker bytes.
  std::uint64_t Hash(std::size_t i) const { return entries_[i].hash; }

  // Adds the pair, or replaces the value of the entry with the same marker (byte for byte);
  // only noted until the next Settle unless the notes would pass their limit. hash is HashName
  // of the name inside the marker. Returns the stored copy of value, valid until the next call.
  std::string_view Store(std::string_view marker, std::uint64_t hash, std::string_view value);
  // Notes of more than this many bytes are entered at once (the merge allows the size of the
  // template, which it holds anyway).
  void LimitNotes(std::size_t bytes) {
    noteLimit_ = bytes;
    noteRoomAsked_ = false;
  }

 private:
  struct Entry {
    std::size_t at;  // the marker, then room for the value
    std::size_t nameSize;
    std::size_t valueAt;
    std::size_t valueSize;
    std::size_t valueRoom;
    std::uint64_t hash;
  };
  struct Note {
    std::size_t nameSize;
    std::size_t valueSize;
    std::uint64_t hash;
  };
  std::string_view Enter(std::string_view marker, std::uint64_t hash, std::string_view value);
  void Grow();
  void Compact();

  // Pairs not yet entered, one after the other: a Note, the marker, the value.
  std::string notes_;
  std::size_t noteLimit_ = 0;
  bool noteRoomAsked_ = false;

  std::string text_;
  std::vector<Entry> entries_;
  // Open addressing, a power of two in size: the high half of the entry's hash and its index
  // plus one; 0 for a free place.
  std::vector<std::uint64_t> table_;
  // Bytes of text_ left behind by values that outgrew their room.
  std::size_t unused_ = 0;
};

// Adds the pair, or replaces the value of the entry with the same name (byte for byte).
void StoreParam(ParamStore& store, std::string_view name, std::string_view value);

// ReplaceAll of every stored parameter, from the first stored to the last.
void ApplyStoredParams(ParamStore& store, std::string& buffer);

// The ReportBuffer. Its text is views into the WorkTemplate (which never changes) with the
// parameter markers found once and filled in place, so a parameter line costs the markers it
// fills, not the text waiting. Whenever that cannot be shown to give the bytes of the plain
// ReplaceAll (marker bytes in a name or value, a stretch between markers that spells a name),
// the text is flattened into one string and handled literally until the next flush.
class ReportText {
 public:
  bool Empty() const { return flat_ ? flatText_.empty() : views_.empty(); }
  // text must stay valid until the next Flush.
  void Append(std::string_view text);
  // Whether marker (0x03 name 0x03) occurs in the text; hash is HashName of the name.
  bool Contains(std::string_view marker, std::uint64_t hash);
  void ReplaceAll(std::string_view marker, std::uint64_t hash, std::string_view value);
  void ApplyStored(ParamStore& store);
  // Starts loading where a name of this hash would be, so that the lookup waits less.
  void Prefetch(std::uint64_t hash) const;
  // Strips the text into out, finishes the flush and empties the text.
  void Flush(BlockWriter& out);
  // When the text holds no marker byte, and so nothing to strip and nothing a record could fill:
  // writes it to out as it stands (without finishing the flush) and empties it.
  bool WritePlain(BlockWriter& out);

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  struct Slot {
    std::size_t open;     // offset of the opening 0x03
    std::size_t close;    // offset of the closing 0x03
    std::size_t valueAt;  // in values_, kNone until filled
    std::size_t valueSize;
    std::size_t before;        // bytes since the previous 0x03 (or the start)
    std::size_t after;         // bytes to the next 0x03, once one has come
    std::size_t nextSameName;  // the next unfilled slot of the name
  };
  // A name of this flush and its unfilled slots, which chain from first by nextSameName; a
  // place of the table with text null is free.
  struct Name {
    std::uint64_t head;  // the first eight bytes, zero-padded: most names compare from here
    const char* text;
    std::size_t first;  // kNone when every slot of the name is filled
    std::uint32_t size;
    std::uint32_t tag;  // the high half of the name's hash, which also gives its place
  };

  // Whether a literal ReplaceAll of the marker of name would fill exactly the unfilled slots
  // of that name.
  bool Safe(std::string_view name) const;
  bool RangeEquals(std::size_t from, std::string_view text) const;
  std::size_t PlaceOf(std::uint32_t tag) const {
    return static_cast<std::size_t>((std::uint64_t{tag} * table_.size()) >> 32);
  }
  // The place of name in table_, or the free place where it would go.
  std::size_t Find(std::string_view name, std::uint64_t hash) const;
  // Room in table_ for this many more names.
  void Reserve(std::size_t more);
  template <typename Out>
  void EmitRange(std::size_t from, std::size_t to, Out& out) const;
  template <typename Out>
  void Render(Out& out) const;
  // The text as FlushReport would write it: unfilled markers and a last unpaired 0x03 left out.
  // Exact only while no view and no value holds a 0x02 byte.
  template <typename Out>
  void RenderStripped(Out& out) const;
  void Tokenize();
  void Flatten();
  void Clear();

  bool flat_ = false;
  std::string flatText_;
  std::vector<std::string_view> views_;
  std::vector<std::size_t> viewStarts_;
  std::size_t size_ = 0;
  std::vector<Slot> slots_;
  // Filled values, one after the other.
  std::string values_;
  bool valueHasFieldByte_ = false;
  // Open addressing (or empty); only the places in use, listed in used_, are freed at a flush.
  std::vector<Name> table_;
  std::vector<std::size_t> used_;
  // Names whose text spans two views, copied; a deque keeps them in place as it grows.
  std::deque<std::string> spanningNames_;
  std::size_t unfilledCount_ = 0;
  std::size_t filledCount_ = 0;
  std::size_t lastMarker_ = kNone;
  std::size_t pendingOpen_ = kNone;
  std::size_t pendingBefore_ = 0;
  std::size_t lastSlot_ = kNone;
  // Offsets of the stretches between two slots, by length: up to kShortGap bytes by index (the
  // bits of shortGapsUsed_ tell which are not empty), longer ones in a map.
  static constexpr std::size_t kShortGap = 256;
  std::array<std::vector<std::size_t>, kShortGap> shortGaps_;
  std::array<std::uint64_t, kShortGap / 64> shortGapsUsed_ = {};
  std::unordered_map<std::size_t, std::vector<std::size_t>> gapsByLength_;
  void AddGap(std::size_t length, std::size_t from) {
    if (length < kShortGap) {
      shortGaps_[length].push_back(from);
      shortGapsUsed_[length / 64] |= std::uint64_t{1} << (length % 64);
    } else {
      gapsByLength_[length].push_back(from);
    }
  }
  // No stretch holding a filled value is shorter than this.
  std::size_t minFilledGap_ = kNone;
  std::size_t tokenizedViews_ = 0;
  std::string render_;
};

// What one merge step did, for tools that trace a run. Offsets are in the compiled template:
// where the WorkTemplate began before the step and where it begins after it.
struct MergeStep {
  enum class Kind { kParameter, kRecord, kIgnoredRecord, kFinish };
  Kind kind = Kind::kParameter;
  std::int32_t fieldNumber = 0;  // records
  bool nameWaiting = false;      // parameters: the ReportBuffer already held the marker
  std::size_t headFrom = 0;
  std::size_t headTo = 0;
};

// Told about every merge step after it is done; the merge does not look at what it does.
class MergeObserver {
 public:
  virtual void OnMergeStep(const MergeStep& step) = 0;

 protected:
  ~MergeObserver() = default;
};

// The state of one merge: the WorkTemplate (workTemplate from front on; its head is consumed by
// moving front, never by erasing), the ReportBuffer, and where each field's section lies.
class MergeState {
 public:
  MergeState(std::string compiledTemplate, ParamStore& store, bool rtfMode, ReportSink sink);

  std::string_view WorkTemplate() const { return std::string_view(workTemplate_).substr(front_); }
  std::int32_t LastFieldNumber() const { return lastFieldNumber_; }
  // A hint that a parameter line for name may come soon: starts loading what its lookup reads.
  void PrefetchParam(std::string_view name) const { reportBuffer_.Prefetch(HashName(name)); }

  // Null unless a tool traces the run.
  MergeObserver* observer = nullptr;

 private:
  friend void MergeParamLine(MergeState&, const DataRecord&);
  friend void MergeRecordLine(MergeState&, const DataRecord&, EngineError&);
  friend void FinishMerge(MergeState&, EngineError&);

  // A section's body split at its parameter markers, for filling a copy in one pass.
  struct SectionLayout {
    bool known = false;
    std::size_t open = std::string::npos;
    std::size_t close = std::string::npos;
    bool built = false;
    bool fast = false;                    // no 0x02 byte, and the 0x03 bytes pair up
    std::vector<std::string_view> runs;   // runs[k] before slot k, runs.back() after the last
    std::vector<std::string_view> names;  // names[k]: slot k's name
    std::unordered_map<std::string_view, std::vector<std::size_t>> slotsByName;
    std::unordered_set<std::string_view> innerRuns;  // runs between two slots
    // The previous record's names and which of its fields fills each slot.
    std::vector<std::string> lastNames;
    std::vector<int> slotField;
    std::size_t maxNameSize = 0;
    bool nameSpellsRun = false;
    // Some filled slot has no more text around it than the longest name.
    bool shortRunsAround = true;
  };
  struct ParamSpots {
    std::vector<std::size_t> at;
    std::size_t next = 0;
  };

  // The first two copies of field n's marker in the WorkTemplate.
  SectionLayout& FindSection(std::int32_t n);
  void BuildLayout(SectionLayout& section, std::size_t bodyStart);
  // Fills and writes a copy of the section straight from its layout when that gives the same
  // bytes as appending it and replacing each parameter; false when it cannot be shown.
  bool FillSectionFast(SectionLayout& section, const DataRecord& record, EngineError& errorCode);
  // The first occurrence of a parameter marker in the WorkTemplate.
  std::size_t FindParam(const std::string& marker);
  // Moves the WorkTemplate text before position to the end of the ReportBuffer.
  void MoveHeadTo(std::size_t position);
  void Flush(EngineError& errorCode);

  const std::string workTemplate_;
  std::size_t front_ = 0;
  ReportText reportBuffer_;
  ParamStore& store_;
  const bool rtfMode_;
  BlockWriter writer_;
  std::int32_t lastFieldNumber_ = 0;
  std::array<SectionLayout, 1000> sections_;
  // Every stretch between two 0x03 bytes of the WorkTemplate: where the marker of that name
  // begins. Built at the first parameter line.
  bool paramIndexBuilt_ = false;
  // Bytes searched by plain finds; the index is built once they exceed the template's size.
  std::size_t paramSearched_ = 0;
  std::unordered_map<std::string_view, ParamSpots> paramIndex_;
  // A parameter line's marker and encoded value, kept to save an allocation per line.
  std::string marker_;
  std::string value_;
};

// A parameter line: pulls the template up to the next section start after the parameter's first
// occurrence (unless the ReportBuffer already holds it), fills it there and stores it. A line
// without a parameter only sets LastFieldNumber to 0.
void MergeParamLine(MergeState& merge, const DataRecord& record);

// A record line of field record.fieldNumber (1 to 999): appends one copy of the section filled
// with the record's parameters and flushes; a failed write sets errorCode. A record whose
// section is missing is ignored.
void MergeRecordLine(MergeState& merge, const DataRecord& record, EngineError& errorCode);

// End of data: the rest of the template, the stored parameters, a last flush.
void FinishMerge(MergeState& merge, EngineError& errorCode);

}  // namespace brindale

#endif  // BRINDALE_ENGINE_MERGE_H_
