// The merge engine: one forward pass over the WorkTemplate. Parameter lines pull template text
// into the ReportBuffer and fill it; record lines append a filled copy of their section and
// flush. Sections are copied, never consumed; the WorkTemplate only loses its head.
#include "engine/merge.h"

#include "engine/data_line_parser.h"
#include "engine/directive_compiler.h"

namespace brindale {

void StoreParam(ParamStore& store, const std::string& name, const std::string& value) {
  const auto [entry, added] = store.index.try_emplace(name, store.names.size());
  if (added) {
    store.names.push_back(name);
    store.values.push_back(value);
  } else {
    store.values[entry->second] = value;
  }
}

void ApplyStoredParams(const ParamStore& store, std::string& buffer) {
  for (std::size_t i = 0; i < store.names.size(); ++i) {
    ReplaceAll(buffer, store.names[i], store.values[i]);
  }
}

MergeState::MergeState(std::string compiledTemplate, ParamStore& store, bool rtfMode,
                       ReportSink sink)
    : workTemplate_(std::move(compiledTemplate)), store_(store), rtfMode_(rtfMode), sink_(sink) {}

// The WorkTemplate only loses its head, so an answer stays right until the head passes its first
// marker; a missing marker stays missing. Records of an absent section then cost nothing.
const MergeState::SectionSpot& MergeState::FindSection(std::int32_t n) {
  SectionSpot& spot = sections_[static_cast<std::size_t>(n)];
  if (!spot.known || (spot.open != std::string::npos && spot.open < front_)) {
    const std::string marker = FieldMarkerText(n);
    spot.known = true;
    spot.open = workTemplate_.find(marker, front_);
    spot.close = spot.open == std::string::npos
                     ? std::string::npos
                     : workTemplate_.find(marker, spot.open + marker.size());
  }
  return spot;
}

// As for sections: a name absent from the WorkTemplate stays absent, so parameter lines for
// names the template lacks do not each search the whole template again.
std::size_t MergeState::FindParam(const std::string& name) {
  const auto [spot, added] = paramSpots_.try_emplace(name, std::string::npos);
  if (added || (spot->second != std::string::npos && spot->second < front_)) {
    spot->second = workTemplate_.find(name, front_);
  }
  return spot->second;
}

void MergeState::MoveHeadTo(std::size_t position) {
  reportBuffer_.append(workTemplate_, front_, position - front_);
  front_ = position;
}

void MergeParamLine(MergeState& merge, const std::string& name, const std::string& value) {
  merge.lastFieldNumber_ = 0;
  if (name.empty()) return;
  if (merge.reportBuffer_.find(name) == std::string::npos) {
    const std::size_t at = merge.FindParam(name);
    if (at != std::string::npos) {
      std::size_t sectionStart = merge.workTemplate_.find('\x02', at);
      if (sectionStart == std::string::npos) sectionStart = merge.workTemplate_.size();
      merge.MoveHeadTo(sectionStart);
    }
  }
  ReplaceAll(merge.reportBuffer_, name, value);
  StoreParam(merge.store_, name, value);
}

void MergeRecordLine(MergeState& merge, std::int32_t fieldNumber, const std::string& name,
                     const std::string& value, const std::string& line, std::size_t restPos,
                     EngineError& errorCode) {
  const MergeState::SectionSpot section = merge.FindSection(fieldNumber);
  if (section.close == std::string::npos) return;
  const std::size_t bodyStart = section.open + FieldMarkerText(fieldNumber).size();
  if (merge.lastFieldNumber_ == 0) {
    const std::size_t firstField = merge.FindSection(1).open;
    if (firstField != std::string::npos && firstField != merge.front_) {
      merge.MoveHeadTo(firstField);
    }
    ApplyStoredParams(merge.store_, merge.reportBuffer_);
  }
  // The head step may have taken this very section along; the text itself stays in place.
  merge.reportBuffer_.append(merge.workTemplate_, bodyStart, section.close - bodyStart);
  if (!name.empty()) {
    ReplaceAll(merge.reportBuffer_, name, value);
    std::string paramName;
    std::string paramValue;
    std::int32_t unusedFieldNumber = 0;
    std::size_t pos = restPos;
    while (true) {
      ParseDataLineAt(line, pos, paramName, paramValue, unusedFieldNumber, merge.rtfMode_);
      if (paramName.empty()) break;
      ReplaceAll(merge.reportBuffer_, paramName, paramValue);
    }
  }
  FlushReport(merge.reportBuffer_, errorCode, merge.sink_);
  if (errorCode != kOk) return;
  merge.lastFieldNumber_ = fieldNumber;
}

void FinishMerge(MergeState& merge, EngineError& errorCode) {
  merge.MoveHeadTo(merge.workTemplate_.size());
  ApplyStoredParams(merge.store_, merge.reportBuffer_);
  FlushReport(merge.reportBuffer_, errorCode, merge.sink_);
}

}  // namespace brindale
