// The run sequence: argument check, one engine run, then the failure box or the viewer.
#include "app/run.h"

#include <cstdint>

#include "app/confirm_line.h"
#include "app/messages.h"
#include "engine/report_engine.h"

namespace brindale {

int RunBrindale(const std::vector<std::string>& arguments, FrontEndPlatform& frontEnd,
                EnginePlatform& engine) {
  if (arguments.size() < 3 || arguments.size() > 6) {
    ShowError(frontEnd, UsageText());
    return kUsageExitCode;
  }
  std::vector<std::string> args(
      arguments.begin(),
      arguments.begin() + static_cast<long>(std::min<std::size_t>(arguments.size(), 5)));
  args.resize(5);
  const bool stepThrough = args[4] == "/v" || args[4] == "/V";
  StepThrough steps(frontEnd);
  LineCallback callback;
  if (stepThrough) {
    callback = [&steps](std::int32_t number, const std::string& line) {
      return steps.ConfirmLine(number, line);
    };
  }
  std::int32_t lineNumber = 0;
  FailureDetail detail;
  const EngineError result =
      GenerateReport(args[0], args[1], args[2], callback, lineNumber, engine, &detail);
  if (result == kErrFatal) {
    // Not one of the table's failures: its one line, and the process ends here.
    frontEnd.FatalExit(kErrFatal, detail.fatalText);
    return kErrFatal;
  }
  if (result != kOk) {
    ShowError(frontEnd, FailureText(result, lineNumber));
    // The message says which file; the system says why, which the message's guess may not be.
    if (detail.openFailed) frontEnd.ShowCause(OpenFailureCause(detail, frontEnd));
    return result;
  }
  if (args[3] == "-") return 0;
  const std::string givenPath = args[3].size() > 1 ? args[3] : frontEnd.DefaultViewerPath();
  std::string viewerPath = givenPath;
  if (!frontEnd.FileExists(viewerPath)) {
    const std::string fallback = frontEnd.FallbackViewerPath();
    if (!fallback.empty()) viewerPath = fallback;
  }
  int osError = 0;
  const int started = frontEnd.StartProgram(viewerPath, args[2], &osError);
  if (started >= kStartedOk) return 0;
  ShowError(frontEnd, ViewerErrorText(viewerPath));
  frontEnd.ShowCause(ViewerFailureCause(viewerPath, givenPath, frontEnd.ErrorText(osError)));
  return 100 + started;
}

}  // namespace brindale
