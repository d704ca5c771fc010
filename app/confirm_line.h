#ifndef BRINDALE_APP_CONFIRM_LINE_H_
#define BRINDALE_APP_CONFIRM_LINE_H_

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace brindale {

// The step-through callback: shows the line in a Yes/No/Cancel box and returns 0 to go on or
// 9 to stop. Empty lines are never shown; after Cancel no line is shown again.
std::int32_t ConfirmLine(std::int32_t lineNumber, const std::string& lineText, Platform& platform);

// The box text for a line.
std::string ConfirmLineText(std::int32_t lineNumber, const std::string& lineText);

// The answer of the last box; 2 (Cancel) silences every later call.
std::int32_t SavedAnswer();
// Back to the state at program start (tests only).
void ResetSavedAnswer();

}  // namespace brindale

#endif  // BRINDALE_APP_CONFIRM_LINE_H_
