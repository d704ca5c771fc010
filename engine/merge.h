#ifndef BRINDALE_ENGINE_MERGE_H_
#define BRINDALE_ENGINE_MERGE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/replace_all.h"
#include "engine/report_engine.h"
#include "engine/report_writer.h"

namespace brindale {

// Named parameters: marker (0x03 name 0x03) and latest encoded value, in the order in which the
// names were first stored, each name once.
struct ParamStore {
  std::vector<std::string> names;
  std::vector<std::string> values;
  // Position of each name in the lists, so storing stays constant-time with many names.
  std::unordered_map<std::string, std::size_t> index;
};

// Adds the pair, or replaces the value of the entry with the same name (byte for byte).
void StoreParam(ParamStore& store, const std::string& name, const std::string& value);

// ReplaceAll of every stored parameter, from the first stored to the last.
void ApplyStoredParams(const ParamStore& store, std::string& buffer);

// The state of one merge: the WorkTemplate (workTemplate from front on; its head is consumed by
// moving front, never by erasing), the ReportBuffer, and where each field's section lies.
class MergeState {
 public:
  MergeState(std::string compiledTemplate, ParamStore& store, bool rtfMode, ReportSink sink);

  std::string_view WorkTemplate() const { return std::string_view(workTemplate_).substr(front_); }
  std::string& ReportBuffer() { return reportBuffer_; }
  std::int32_t LastFieldNumber() const { return lastFieldNumber_; }

 private:
  friend void MergeParamLine(MergeState&, const std::string&, const std::string&);
  friend void MergeRecordLine(MergeState&, std::int32_t, const std::string&, const std::string&,
                              const std::string&, std::size_t, EngineError&);
  friend void FinishMerge(MergeState&, EngineError&);

  struct SectionSpot {
    bool known = false;
    std::size_t open = std::string::npos;
    std::size_t close = std::string::npos;
  };
  // The first two copies of field n's marker in the WorkTemplate.
  const SectionSpot& FindSection(std::int32_t n);
  // The first occurrence of a parameter marker in the WorkTemplate.
  std::size_t FindParam(const std::string& name);
  // Moves the WorkTemplate text before position to the end of the ReportBuffer.
  void MoveHeadTo(std::size_t position);

  std::string workTemplate_;
  std::size_t front_ = 0;
  std::string reportBuffer_;
  ParamStore& store_;
  const bool rtfMode_;
  const ReportSink sink_;
  std::int32_t lastFieldNumber_ = 0;
  std::array<SectionSpot, 1000> sections_;
  std::unordered_map<std::string, std::size_t> paramSpots_;
};

// A parameter line: pulls the template up to the next section start after the parameter's first
// occurrence (unless the ReportBuffer already holds it), fills it there and stores it. name is a
// parameter marker or empty (then only LastFieldNumber changes).
void MergeParamLine(MergeState& merge, const std::string& name, const std::string& value);

// A record line of field fieldNumber (1 to 999): name and value are its first parameter, the
// further ones are parsed from line at restPos. Appends one filled copy of the section and
// flushes; a failed write sets errorCode. A record whose section is missing is ignored.
void MergeRecordLine(MergeState& merge, std::int32_t fieldNumber, const std::string& name,
                     const std::string& value, const std::string& line, std::size_t restPos,
                     EngineError& errorCode);

// End of data: the rest of the template, the stored parameters, a last flush.
void FinishMerge(MergeState& merge, EngineError& errorCode);

}  // namespace brindale

#endif  // BRINDALE_ENGINE_MERGE_H_
