#ifndef BRINDALE_APP_CONFIRM_LINE_H_
#define BRINDALE_APP_CONFIRM_LINE_H_

#include <cstdint>
#include <string>

#include "platform/front_end_platform.h"

namespace brindale {

// Step-through mode of one run: a Yes/No/Cancel box for each non-empty data line, until the
// user answers Cancel. A run makes one and hands its ConfirmLine to the engine.
class StepThrough {
 public:
  explicit StepThrough(FrontEndPlatform& platform) : platform_(platform) {}

  // The line callback: shows the line and returns 0 to go on or 9 to stop. Empty lines are never
  // shown; after Cancel no line is shown again.
  std::int32_t ConfirmLine(std::int32_t lineNumber, const std::string& lineText);

 private:
  FrontEndPlatform& platform_;
  // The answer of the last box; Cancel silences every later call.
  std::int32_t savedAnswer_ = 0;
};

// The box text for a line.
std::string ConfirmLineText(std::int32_t lineNumber, const std::string& lineText);

}  // namespace brindale

#endif  // BRINDALE_APP_CONFIRM_LINE_H_
