#ifndef BRINDALE_APP_RUN_H_
#define BRINDALE_APP_RUN_H_

#include <string>
#include <vector>

#include "platform/engine_platform.h"
#include "platform/front_end_platform.h"

namespace brindale {

// Exit code of a wrong number of arguments: a failure a calling batch file can see.
inline constexpr int kUsageExitCode = 64;

// One run of the program: arguments (without the program's own name) to exit code. The engine
// runs on engine; the usage box, the engine's failure, the viewer and its start failure go
// through frontEnd, and so does the end of the process after a failure without a code of its
// own (kErrFatal, which is then also the result).
int RunBrindale(const std::vector<std::string>& arguments, FrontEndPlatform& frontEnd,
                EnginePlatform& engine);

}  // namespace brindale

#endif  // BRINDALE_APP_RUN_H_
