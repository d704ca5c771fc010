// The Win32 platform's own entry points, for the Windows programs' main and the Windows tests.
#ifndef BRINDALE_PLATFORM_PLATFORM_WIN32_H_
#define BRINDALE_PLATFORM_PLATFORM_WIN32_H_

#include <string>
#include <vector>

#include "platform/front_end_platform.h"

namespace brindale {

// How a Windows program talks to its user.
enum class MessageStyle {
  kBoxes,    // brindale.exe: message boxes captioned "Brindale"
  kConsole,  // brindalec.exe: standard error, and the step-through prompt on the console
};

// The Win32 front end of that style. RealFrontEndPlatform() is the kBoxes one.
FrontEndPlatform& Win32FrontEndPlatform(MessageStyle style);

// The process command line (GetCommandLineA) split into arguments, without the program's name.
std::vector<std::string> ProcessArguments();

}  // namespace brindale

#endif  // BRINDALE_PLATFORM_PLATFORM_WIN32_H_
