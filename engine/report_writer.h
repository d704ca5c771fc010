#ifndef BRINDALE_ENGINE_REPORT_WRITER_H_
#define BRINDALE_ENGINE_REPORT_WRITER_H_

#include <cstddef>
#include <string>

#include "engine/report_engine.h"
#include "platform/platform.h"

namespace brindale {

// At most this many bytes go to one write call.
inline constexpr std::size_t kReportBlockSize = 4096;

// The open report file that FlushReport appends to.
struct ReportSink {
  Platform& platform;
  FileId file;
};

// Removes, strictly left to right, every marker byte with the text up to the next equal marker
// (a 0x03 byte; for a 0x02 byte the four bytes from it), or the marker alone when none follows.
std::string StripMarkers(const std::string& buffer);

// Strips reportBuffer and appends it to the report in blocks of at most kReportBlockSize bytes,
// only while errorCode is kOk. A failed write, or one that stores nothing, sets errorCode to
// kErrReportWrite and drops the rest. reportBuffer is empty on return.
void FlushReport(std::string& reportBuffer, EngineError& errorCode, const ReportSink& sink);

}  // namespace brindale

#endif  // BRINDALE_ENGINE_REPORT_WRITER_H_
