#ifndef BRINDALE_APP_MESSAGES_H_
#define BRINDALE_APP_MESSAGES_H_

#include <cstdint>
#include <string>

#include "platform/front_end_platform.h"

namespace brindale {

// The ten lines of the usage box, joined by CR, 248 bytes.
std::string UsageText();

// The engine's message, two CR bytes, "Data file's line: " and the line number.
std::string FailureText(std::int32_t code, std::int32_t lineNumber);

// "Error of program call:", one CR byte and the viewer's path.
std::string ViewerErrorText(const std::string& viewerPath);

// The error sound, then the error box; the box's answer is ignored.
void ShowError(FrontEndPlatform& platform, const std::string& text);

}  // namespace brindale

#endif  // BRINDALE_APP_MESSAGES_H_
