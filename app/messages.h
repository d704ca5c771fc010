#ifndef BRINDALE_APP_MESSAGES_H_
#define BRINDALE_APP_MESSAGES_H_

#include <cstdint>
#include <string>

#include "engine/report_engine.h"
#include "platform/front_end_platform.h"

namespace brindale {

// The ten lines of the usage box, joined by CR, 248 bytes.
std::string UsageText();

// The engine's message, two CR bytes, "Data file's line: " and the line number.
std::string FailureText(std::int32_t code, std::int32_t lineNumber);

// "Error of program call:", one CR byte and the viewer's path.
std::string ViewerErrorText(const std::string& viewerPath);

// The line after a failed open's message: the file's name, ": " and why it could not be opened.
std::string OpenFailureCause(const FailureDetail& detail, FrontEndPlatform& platform);

// The line after a failed viewer start's message: the path tried, ": " and why, then the path
// given on the command line (or the default) when the path tried is the fallback for it.
std::string ViewerFailureCause(const std::string& tried, const std::string& given,
                               const std::string& reason);

// The error sound, then the error box; the box's answer is ignored.
void ShowError(FrontEndPlatform& platform, const std::string& text);

}  // namespace brindale

#endif  // BRINDALE_APP_MESSAGES_H_
