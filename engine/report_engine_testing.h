// Entries for tests only: a run whose merge is set up to take one of its two ways, with the
// counts of the ways it took. The programs never include this header.
#ifndef BRINDALE_ENGINE_REPORT_ENGINE_TESTING_H_
#define BRINDALE_ENGINE_REPORT_ENGINE_TESTING_H_

#include <cstdint>
#include <string>

#include "engine/engine_error.h"
#include "engine/line_callback.h"
#include "engine/merge.h"  // MergeOptionsForTesting, MergePaths

namespace brindale {

class EnginePlatform;

// GenerateReport with a merge set up for tests; paths, when not null, receives its counts.
EngineError GenerateReportForTesting(const MergeOptionsForTesting& options, MergePaths* paths,
                                     const std::string& dataFileName,
                                     const std::string& templateFileName,
                                     const std::string& reportFileName,
                                     const LineCallback& lineCallback, std::int32_t& lineNumber,
                                     EnginePlatform& platform, FailureDetail* detail = nullptr);

}  // namespace brindale

#endif  // BRINDALE_ENGINE_REPORT_ENGINE_TESTING_H_
