// The run sequence: argument check, one engine run, then the failure box or the viewer.
#include "app/run.h"

#include <cstdint>

#include "app/confirm_line.h"
#include "app/messages.h"
#include "engine/report_engine.h"

namespace brindale {

int RunBrindale(const std::vector<std::string>& arguments, Platform& platform) {
  if (arguments.size() < 3 || arguments.size() > 6) {
    ShowError(platform, UsageText());
    return kUsageExitCode;
  }
  std::vector<std::string> args(
      arguments.begin(),
      arguments.begin() + static_cast<long>(std::min<std::size_t>(arguments.size(), 5)));
  args.resize(5);
  const bool stepThrough = args[4] == "/v" || args[4] == "/V";
  LineCallback callback;
  if (stepThrough) {
    callback = [&platform](std::int32_t number, const std::string& line) {
      return ConfirmLine(number, line, platform);
    };
  }
  std::int32_t lineNumber = 0;
  const EngineError result =
      GenerateReport(args[0], args[1], args[2], callback, lineNumber, platform);
  if (result != kOk) {
    ShowError(platform, FailureText(result, lineNumber));
    return result;
  }
  if (args[3] == "-") return 0;
  std::string viewerPath = args[3].size() > 1 ? args[3] : platform.DefaultViewerPath();
  if (!platform.FileExists(viewerPath)) {
    const std::string fallback = platform.FallbackViewerPath();
    if (!fallback.empty()) viewerPath = fallback;
  }
  const int started = platform.StartProgram(viewerPath, args[2]);
  if (started >= kStartedOk) return 0;
  ShowError(platform, ViewerErrorText(viewerPath));
  return 100 + started;
}

}  // namespace brindale
