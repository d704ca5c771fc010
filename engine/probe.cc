// The engine's steps run for a tool that explains them: the same calls a run makes, with the
// observers attached and the report sent nowhere.
#include "engine/probe.h"

#include <string>

#include "engine/data_line_parser.h"
#include "engine/data_phase.h"

namespace brindale {

InspectedTemplate InspectTemplate(std::string templateText, EnginePlatform& platform,
                                  DirectiveObserver& observer) {
  InspectedTemplate result;
  std::string delimiter{kFirstDelimiter};
  PrepareTemplate(templateText, delimiter, result.rtfMode);
  result.code = CompileDirectives(templateText, result.rtfMode, delimiter, platform, &observer);
  result.compiled = std::move(templateText);
  return result;
}

EngineError InspectData(EnginePlatform& platform, FileId dataFile,
                        const InspectedTemplate& compiled, const LineCallback& lineCallback,
                        MergeObserver& observer, std::int32_t& lineNumber) {
  ParamStore store;
  MergeState merge(compiled.compiled, store, compiled.rtfMode, ReportSink{platform, kNoFile});
  merge.observer = &observer;
  DataPhase phase{platform, dataFile, lineCallback, lineNumber, merge, compiled.rtfMode};
  return RunDataPhase(phase);
}

InspectedLine InspectDataLine(std::string_view line) {
  DataRecord record;
  ParseDataRecord(line, record);
  InspectedLine result;
  result.fieldNumber = record.fieldNumber;
  for (const DataField& field : record.fields) result.names.emplace_back(field.name);
  return result;
}

std::int32_t FieldNumberAt(std::string_view compiled, std::size_t offset) {
  if (offset + kFieldMarkerSize > compiled.size() || compiled[offset] != kFieldMarkerByte) return 0;
  std::int32_t n = 0;
  for (std::size_t i = offset + 1; i < offset + kFieldMarkerSize; ++i) {
    const char* digit = std::char_traits<char>::find(kUpperHexDigits, 16, compiled[i]);
    if (digit == nullptr) return 0;
    n = n * 16 + static_cast<std::int32_t>(digit - kUpperHexDigits);
  }
  // Only the marker text the engine writes for n counts.
  if (n < 1) return 0;
  return compiled.compare(offset, kFieldMarkerSize, FieldMarkerText(n)) == 0 ? n : 0;
}

}  // namespace brindale
