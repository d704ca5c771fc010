// The merge engine: one forward pass over the WorkTemplate. Parameter lines pull template text
// into the ReportBuffer and fill it; record lines append a filled copy of their section and
// flush. Sections are copied, never consumed; the WorkTemplate only loses its head.
#ifndef BRINDALE_ENGINE_MERGE_H_
#define BRINDALE_ENGINE_MERGE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/data_line_parser.h"
#include "engine/engine_error.h"
#include "engine/markers.h"
#include "engine/name_hash.h"
#include "engine/param_store.h"
#include "engine/report_buffer.h"
#include "engine/report_writer.h"
#include "engine/section_layout.h"

namespace brindale {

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

// For tests that compare the merge's two ways: every step on the literal text.
struct MergeOptionsForTesting {
  bool literalOnly = false;
};

// How many merge steps (parameter lines, merged record lines, the finish) took each way.
struct MergePaths {
  std::size_t onePass = 0;  // records written straight from their section's layout
  std::size_t inPlace = 0;  // other steps, all markers filled in place
  std::size_t literal = 0;  // steps that used the literal text
  std::size_t spelled = 0;  // steps where text between markers spelled a name, either way
  std::size_t inLine = 0;   // parameter lines whose large value was encoded in the line's memory
};

// The state of one merge: the WorkTemplate (workTemplate from front on; its head is consumed by
// moving front, never by erasing), the ReportBuffer, and where each field's section lies.
class MergeState {
 public:
  MergeState(std::string compiledTemplate, ParamStore& store, bool rtfMode, ReportSink sink,
             MergeOptionsForTesting options = MergeOptionsForTesting());

  // A hint that a parameter line for name may come soon: starts loading what its lookup reads.
  void PrefetchParam(std::string_view name) const;

  // A parameter line: pulls the template up to the next section start after the parameter's
  // first occurrence (unless the ReportBuffer already holds it), fills it there and stores it. A
  // line without a parameter only sets LastFieldNumber to 0.
  void MergeParamLine(const DataRecord& record);
  // A record line of field record.fieldNumber (1 to 999): appends one copy of the section filled
  // with the record's parameters and flushes; a failed write sets errorCode. A record whose
  // section is missing is ignored.
  void MergeRecordLine(const DataRecord& record, EngineError& errorCode);
  // End of data: the rest of the template, the stored parameters, a last flush.
  void FinishMerge(EngineError& errorCode);

  const MergePaths& Paths() const { return paths_; }

  // Null unless a tool traces the run.
  MergeObserver* observer = nullptr;

 private:
  // The first two copies of field n's marker in the WorkTemplate.
  SectionLayout& FindSection(std::int32_t n);
  // Whether the record's copy can be written in one pass (the invariant is above it in merge.cc).
  bool OnePassApplies(SectionLayout& section, const DataRecord& record, EngineError errorCode);
  // Writes the waiting text and the copy of the section straight from its layout, and flushes.
  void FillSectionFast(const SectionLayout& section, const DataRecord& record,
                       EngineError& errorCode);
  // Encodes a parameter line's large value in the line's memory and stores it; false, with
  // nothing done, where that cannot be.
  bool EncodeLargeInLine(const DataRecord& record, std::string_view marker, std::uint64_t hash,
                         const HeldMarker& heldMarker, std::string_view& stored,
                         std::shared_ptr<const void>& shared);
  // The first occurrence of a parameter marker in the WorkTemplate.
  std::size_t FindParam(std::string_view name);
  // The index of the WorkTemplate's stretches between consecutive 0x03 bytes finds every
  // occurrence of a marker: one of 0x03 name 0x03 begins with two consecutive 0x03 bytes and the
  // name's part before its first 0x03 byte (all of it when it holds none) between them. So the
  // places of that part are the candidates; the index only narrows them by hash, and each is
  // compared byte for byte.
  bool IndexAnswers() const { return !options_.literalOnly; }
  // Moves the WorkTemplate text before position to the end of the ReportBuffer.
  void MoveHeadTo(std::size_t position);
  void Flush(EngineError& errorCode);
  // Around every step: which way it went.
  void BeginStep();
  void EndStep(bool onePass);

  const std::string workTemplate_;
  std::size_t front_ = 0;
  const MergeOptionsForTesting options_;
  ReportBuffer reportBuffer_;
  ParamStore& store_;
  const bool rtfMode_;
  BlockWriter writer_;
  std::int32_t lastFieldNumber_ = 0;
  std::array<SectionLayout, 1000> sections_;
  // Builds the index below.
  void BuildParamIndex();
  // Every stretch between two consecutive 0x03 bytes of the WorkTemplate, as the high half of
  // its HashName and the place of its first 0x03 byte, grouped by the top bits of the hash
  // (paramBuckets_[b] is where group b begins) and sorted in each group: the markers of a name
  // are one range, in the order of the template, found without a search over the whole index.
  // Built once plain searches have read the template's size; about ten bytes a stretch, and a
  // hash that only narrows the places whose bytes are compared.
  bool paramIndexBuilt_ = false;
  std::size_t paramSearched_ = 0;
  int paramBucketShift_ = 64;
  std::vector<std::uint64_t> paramIndex_;
  std::vector<std::uint32_t> paramBuckets_;
  // A parameter line's marker and encoded value, kept to save an allocation per line.
  std::string marker_;
  std::string value_;
  // A record's short encoded values, for the one-pass check and the copy.
  std::string encoded_;
  std::vector<SectionLayout::Value> values_;
  MergePaths paths_;
  std::size_t literalBefore_ = 0;
  std::size_t spelledBefore_ = 0;
};

}  // namespace brindale

#endif  // BRINDALE_ENGINE_MERGE_H_
