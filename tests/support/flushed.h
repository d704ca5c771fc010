// The report bytes that a flush writes of a buffer, for tests of marker stripping and blocks.
#ifndef BRINDALE_TESTS_SUPPORT_FLUSHED_H_
#define BRINDALE_TESTS_SUPPORT_FLUSHED_H_

#include <string>

#include "engine/engine_error.h"
#include "engine/report_writer.h"

namespace brindale {

// Strips reportBuffer and appends it to the report in blocks of at most kReportBlockSize bytes,
// only while errorCode is kOk, as the merge's flush does. A failed write, or one that stores
// nothing, sets errorCode to kErrReportWrite and drops the rest. reportBuffer is empty on return.
void FlushReport(std::string& reportBuffer, EngineError& errorCode, const ReportSink& sink);

// Flushes buffer into a new, empty report on a fake platform and returns what the report holds.
std::string Flushed(std::string buffer);

}  // namespace brindale

#endif  // BRINDALE_TESTS_SUPPORT_FLUSHED_H_
