#ifndef BRINDALE_APP_RUN_H_
#define BRINDALE_APP_RUN_H_

#include <string>
#include <vector>

#include "platform/platform.h"

namespace brindale {

// Exit code of a wrong number of arguments: a failure a calling batch file can see.
inline constexpr int kUsageExitCode = 64;

// One run of the program: arguments (without the program's own name) to exit code. Shows the
// usage box, the engine's failure or the viewer's start failure through platform.
int RunBrindale(const std::vector<std::string>& arguments, Platform& platform);

}  // namespace brindale

#endif  // BRINDALE_APP_RUN_H_
