// The data phase: lines offered to the callback, then classified ("#" comments, the code page
// switches, parameter lines, records) and merged.
#include "engine/data_phase.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/data_line_kind.h"
#include "engine/data_line_parser.h"
#include "engine/data_reader.h"
#include "engine/limits.h"

namespace brindale {
namespace {

// The name of the parameter that the next line sets, when the bytes already read show one
// ("|" prefix ":" name ":"), handed to the merge as a hint; nothing else changes.
void PrefetchNextName(const DataReader& reader, const MergeState& merge) {
  constexpr std::size_t kLookAhead = 64;
  std::string_view ahead = reader.Ahead(kLookAhead);
  while (!ahead.empty() && (ahead[0] == '\n' || ahead[0] == '\r')) ahead.remove_prefix(1);
  if (ahead.empty() || ahead[0] != '|') return;
  const std::size_t colon = ahead.find(':', 1);
  if (colon == std::string_view::npos) return;
  const std::size_t nameEnd = ahead.find(':', colon + 1);
  if (nameEnd == std::string_view::npos || nameEnd == colon + 1) return;
  merge.PrefetchParam(ahead.substr(colon + 1, nameEnd - colon - 1));
}

}  // namespace

EngineError RunDataPhase(DataPhase& phase) {
  DataReader reader(phase.platform, phase.dataFile);
  EngineError errorCode = kOk;
  std::string_view line;
  std::string offered;
  DataRecord record;
  while (true) {
    bool atEnd = false;
    if (reader.AtEnd(&atEnd) != 0) {
      phase.endTestFailed = true;
      return kErrFatal;
    }
    if (atEnd) break;
    if (!reader.ReadDataLine(line, phase.lineNumber)) return kErrDataFile;
    if (phase.lineCallback) {
      offered.assign(line);
      errorCode = phase.lineCallback(phase.lineNumber, offered);
      if (errorCode != kOk) return errorCode;
    }
    const DataLineKind kind = KindOfDataLine(line);
    if (kind != DataLineKind::kFields) {
      if (kind == DataLineKind::kOemSwitch) reader.OemMode = true;
      if (kind == DataLineKind::kAnsiSwitch) reader.OemMode = false;
      continue;
    }
    ParseDataRecord(line, record);
    record.freeOfMarkerBytes = reader.LineFreeOfMarkerBytes();
    record.lineKeeper = &reader;
    if (record.fieldNumber < 0 || record.fieldNumber > kMaxFieldNumber) return kErrFieldNumber;
    if (record.fieldNumber == 0) {
      // Parameter lines tend to come in runs, each a lookup in tables too large for the caches:
      // the next line's name is looked for ahead, so its memory is on the way.
      PrefetchNextName(reader, phase.merge);
      phase.merge.MergeParamLine(record);  // it sets the first parameter only
    } else {
      phase.merge.MergeRecordLine(record, errorCode);
      if (errorCode != kOk) return errorCode;
    }
  }
  phase.merge.FinishMerge(errorCode);
  return errorCode;
}

}  // namespace brindale
