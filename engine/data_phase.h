// The data phase: every data line read, offered to the callback, classified and merged.
#ifndef BRINDALE_ENGINE_DATA_PHASE_H_
#define BRINDALE_ENGINE_DATA_PHASE_H_

#include <cstdint>

#include "engine/engine_error.h"
#include "engine/line_callback.h"
#include "engine/merge.h"
#include "platform/engine_platform.h"

namespace brindale {

// What the data phase works on, besides the reader's own state.
struct DataPhase {
  EnginePlatform& platform;
  FileId dataFile;
  const LineCallback& lineCallback;
  std::int32_t& lineNumber;
  MergeState& merge;
  bool rtfMode;
  // Set when the end of the data file could not be tested (the result is then kErrFatal).
  bool endTestFailed = false;
};

// Reads, offers, classifies and merges every data line, then finishes the merge. Returns kOk,
// kErrDataFile (a failed read), kErrFieldNumber, kErrReportWrite, a callback's own nonzero
// result, or kErrFatal when the end of the data file could not be tested.
EngineError RunDataPhase(DataPhase& phase);

}  // namespace brindale

#endif  // BRINDALE_ENGINE_DATA_PHASE_H_
