// The report engine: one entry, GenerateReport, that merges a data file into a template and
// writes the report. Everything else in engine/ is internal.
#ifndef BRINDALE_ENGINE_REPORT_ENGINE_H_
#define BRINDALE_ENGINE_REPORT_ENGINE_H_

#include <cstdint>
#include <string>

#include "engine/engine_error.h"   // EngineError, the codes, FailureDetail, EngineErrorText
#include "engine/line_callback.h"  // LineCallback

namespace brindale {

class EnginePlatform;

// Reads templateFileName, opens dataFileName, creates reportFileName and merges the data into
// the report. lineNumber is set to 0 first and then counts data lines; after a failure it names
// the line being handled (0 when no data line had been read). On kOk the report is complete and
// closed. A failed run leaves in the report what was written before the failure, and leaves the
// template, the data file and (for codes 1 to 3) an existing report untouched; detail, when
// given, receives what a kErrFatal run failed at. Every file, clock and font call goes through
// platform.
EngineError GenerateReport(const std::string& dataFileName, const std::string& templateFileName,
                           const std::string& reportFileName, const LineCallback& lineCallback,
                           std::int32_t& lineNumber, EnginePlatform& platform,
                           FailureDetail* detail = nullptr);

}  // namespace brindale

#endif  // BRINDALE_ENGINE_REPORT_ENGINE_H_
