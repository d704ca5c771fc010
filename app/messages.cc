// The texts of the front end's boxes. Their bytes, CR line breaks included, are what callers and
// users have always seen.
#include "app/messages.h"

#include "engine/report_engine.h"

namespace brindale {

// Builds the front end's message texts and shows errors. The box texts break lines with a bare CR,
// while the two cause functions return a single line without a break.
std::string UsageText() {
  return "Run brindale:\r"
         "\r"
         "brindale.exe  dat.txt  pic.rtf  rep.rtf  [pg.exe [/v]]\r"
         "\r"
         "where :\r"
         "  dat.txt\t- data filename;\r"
         "  pic.rtf\t- template filename;\r"
         "  rep.rtf\t- report filename;\r"
         "  pg.exe\t- rtf/htm processing program (or '-');\r"
         "  /v\t- verbose mode for debugging.";
}

std::string FailureText(std::int32_t code, std::int32_t lineNumber) {
  // The two CRs leave a blank line between the engine's message and the line number.
  return EngineErrorText(code) + "\r\rData file's line: " + std::to_string(lineNumber);
}

std::string ViewerErrorText(const std::string& viewerPath) {
  return "Error of program call:\r" + viewerPath;
}

std::string OpenFailureCause(const FailureDetail& detail, FrontEndPlatform& platform) {
  std::string reason;
  // A clash with another file of the run is reported in its own words; the system's error text is
  // looked up only when there is none.
  switch (detail.sameFileAs) {
    case SameFileAs::kTemplate:
      reason = "the same file as the template";
      break;
    case SameFileAs::kDataFile:
      reason = "the same file as the data file";
      break;
    case SameFileAs::kNone:
      reason = platform.ErrorText(detail.osError);
      break;
  }
  return detail.fileName + ": " + reason;
}

std::string ViewerFailureCause(const std::string& tried, const std::string& given,
                               const std::string& reason) {
  std::string line = tried + ": " + reason;
  // Added only when a different path was tried, so the user can recognise the one they gave.
  if (tried != given) line += " (viewer given: " + given + ")";
  return line;
}

void ShowError(FrontEndPlatform& platform, const std::string& text) {
  platform.Beep(kBoxError);
  platform.ShowMessage(text, kBoxError);
}

}  // namespace brindale
