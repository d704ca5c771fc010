// GenerateReport: the run state, the three files opened in their fixed order, the template read
// whole, the compile and data steps, and the finish. Every step returns its code and the first
// nonzero code goes straight to the finish.
#include "engine/report_engine.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "engine/data_phase.h"
#include "engine/directive_compiler.h"
#include "engine/limits.h"
#include "engine/merge.h"
#include "engine/read_whole.h"
#include "engine/report_engine_testing.h"
#include "engine/template_prep.h"
#include "platform/engine_platform.h"

namespace brindale {
namespace {

// The per-run state; a new one for every call.
struct RunState {
  explicit RunState(EnginePlatform& p) : platform(p) {}
  EnginePlatform& platform;
  std::string directiveDelimiter{kFirstDelimiter};
  bool rtfMode = false;
  ParamStore paramStore;
  FileId inputFile = kNoFile;
  FileId reportFile = kNoFile;
  // What a failed run tells beyond its code.
  FailureDetail detail;
};

// The texts of kErrFatal.
constexpr char kTemplateEndText[] = "The end of the template file could not be tested.";
constexpr char kTemplateCloseText[] = "The template file could not be closed.";
constexpr char kDataEndText[] = "The end of the data file could not be tested.";

// Notes which file could not be opened and why, and returns code.
EngineError OpenFailure(RunState& run, EngineError code, const std::string& fileName, int osError,
                        SameFileAs sameFileAs = SameFileAs::kNone) {
  run.detail.openFailed = true;
  run.detail.fileName = fileName;
  run.detail.osError = osError;
  run.detail.sameFileAs = sameFileAs;
  return code;
}

void CloseQuietly(EnginePlatform& platform, FileId& file) {
  if (file != kNoFile) platform.CloseFile(file);
  file = kNoFile;
}

// Reads the open template whole. A failed read is kErrTemplateFile: a silently shortened
// template would give a wrong report that looks right.
EngineError ReadTemplate(RunState& run, std::string& templateText) {
  templateText.clear();
  const WholeRead read = ReadWhole(run.platform, run.inputFile, templateText, kCompileRoom);
  if (read.endTestError != 0) {
    run.detail.fatalText = kTemplateEndText;
    return kErrFatal;
  }
  return read.readError != 0 ? kErrTemplateFile : kOk;
}

EngineError OpenFilesAndRead(RunState& run, const std::string& dataFileName,
                             const std::string& templateFileName, const std::string& reportFileName,
                             std::string& templateText) {
  EnginePlatform& platform = run.platform;
  FileKey templateKey;
  if (const int error = platform.OpenFile(templateFileName, FileMode::kReadExisting, &run.inputFile,
                                          &templateKey);
      error != 0) {
    run.inputFile = kNoFile;
    return OpenFailure(run, kErrTemplateFile, templateFileName, error);
  }
  if (const EngineError code = ReadTemplate(run, templateText); code != kOk) return code;
  const FileId templateFile = run.inputFile;
  run.inputFile = kNoFile;
  if (platform.CloseFile(templateFile) != 0) {
    run.detail.fatalText = kTemplateCloseText;
    return kErrFatal;
  }
  FileKey dataKey;
  if (const int error =
          platform.OpenFile(dataFileName, FileMode::kReadExisting, &run.inputFile, &dataKey);
      error != 0) {
    run.inputFile = kNoFile;
    return OpenFailure(run, kErrDataFile, dataFileName, error);
  }
  FileKey reportKey;
  if (const int error =
          platform.OpenFile(reportFileName, FileMode::kReport, &run.reportFile, &reportKey);
      error != 0) {
    run.reportFile = kNoFile;
    CloseQuietly(platform, run.inputFile);
    return OpenFailure(run, kErrReportFile, reportFileName, error);
  }
  // Emptying a report that is one of the inputs under another name would destroy that input.
  SameFileAs sameFileAs = SameFileAs::kNone;
  if (SameFile(reportKey, templateKey)) sameFileAs = SameFileAs::kTemplate;
  if (SameFile(reportKey, dataKey)) sameFileAs = SameFileAs::kDataFile;
  const int error = sameFileAs != SameFileAs::kNone ? 0 : platform.TruncateFile(run.reportFile);
  if (sameFileAs != SameFileAs::kNone || error != 0) {
    CloseQuietly(platform, run.reportFile);
    CloseQuietly(platform, run.inputFile);
    return OpenFailure(run, kErrReportFile, reportFileName, error, sameFileAs);
  }
  return kOk;
}

EngineError RunSteps(RunState& run, const std::string& dataFileName,
                     const std::string& templateFileName, const std::string& reportFileName,
                     const LineCallback& lineCallback, std::int32_t& lineNumber,
                     const MergeOptionsForTesting& options, MergePaths* paths) {
  std::string templateText;
  EngineError errorCode =
      OpenFilesAndRead(run, dataFileName, templateFileName, reportFileName, templateText);
  if (errorCode == kOk) {
    PrepareTemplate(templateText, run.directiveDelimiter, run.rtfMode);
    errorCode = CompileDirectives(templateText, run.rtfMode, run.directiveDelimiter, run.platform);
  }
  if (errorCode == kOk) {
    // On the heap: its section table is hundreds of kilobytes, more than a stack may grow by
    // under a memory limit (a crash there; here out of memory is a fatal error like any other).
    const auto merge =
        std::make_unique<MergeState>(std::move(templateText), run.paramStore, run.rtfMode,
                                     ReportSink{run.platform, run.reportFile}, options);
    DataPhase phase{run.platform, run.inputFile, lineCallback, lineNumber, *merge, run.rtfMode};
    errorCode = RunDataPhase(phase);
    if (paths != nullptr) *paths = merge->Paths();
    if (phase.endTestFailed) run.detail.fatalText = kDataEndText;
  }
  return errorCode;
}

}  // namespace

EngineError GenerateReport(const std::string& dataFileName, const std::string& templateFileName,
                           const std::string& reportFileName, const LineCallback& lineCallback,
                           std::int32_t& lineNumber, EnginePlatform& platform,
                           FailureDetail* detail) {
  return GenerateReportForTesting(MergeOptionsForTesting(), nullptr, dataFileName, templateFileName,
                                  reportFileName, lineCallback, lineNumber, platform, detail);
}

EngineError GenerateReportForTesting(const MergeOptionsForTesting& options, MergePaths* paths,
                                     const std::string& dataFileName,
                                     const std::string& templateFileName,
                                     const std::string& reportFileName,
                                     const LineCallback& lineCallback, std::int32_t& lineNumber,
                                     EnginePlatform& platform, FailureDetail* detail) {
  RunState run(platform);
  lineNumber = 0;
  EngineError errorCode = kOk;
  try {
    errorCode = RunSteps(run, dataFileName, templateFileName, reportFileName, lineCallback,
                         lineNumber, options, paths);
  } catch (const std::bad_alloc&) {
    // No code of its own: the run ends as a failed operation without one does.
    run.detail.fatalText = kOutOfMemoryText;
  } catch (...) {
    run.detail.fatalText = kUnexpectedText;
  }
  CloseQuietly(run.platform, run.inputFile);
  CloseQuietly(run.platform, run.reportFile);
  if (!run.detail.fatalText.empty()) errorCode = kErrFatal;
  // Moved, not copied: nothing here may allocate.
  if (detail != nullptr) *detail = std::move(run.detail);
  return errorCode;
}

}  // namespace brindale
