// The Windows programs: brindale.exe shows message boxes; brindalec.exe, the same source built
// with BRINDALE_CONSOLE, writes its messages to standard error and asks on the console, for
// schedulers and services that have no desktop.
#include <string_view>

#include "app/guarded_main.h"
#include "app/run.h"
#include "engine/report_engine.h"
#include "platform/engine_platform.h"
#include "platform/platform_win32.h"

namespace {

#ifdef BRINDALE_CONSOLE
constexpr brindale::MessageStyle kStyle = brindale::MessageStyle::kConsole;
#else
constexpr brindale::MessageStyle kStyle = brindale::MessageStyle::kBoxes;
#endif

// A crash, or an exception that escapes after all, ends like any other failure without a code
// of its own, never in a system dialog.
void EndAfterCrash() {
  brindale::Win32FrontEndPlatform(kStyle).FatalExit(brindale::kErrFatal,
                                                    "Internal error: the program stopped.");
}

}  // namespace

int main() {
  // First: the system's error dialogs off and the crash handler in place.
  brindale::PrepareProcess(EndAfterCrash);
  brindale::FrontEndPlatform& frontEnd = brindale::Win32FrontEndPlatform(kStyle);
  // Made now, so the locale's time separator is the one at start-up.
  brindale::EnginePlatform& engine = brindale::RealEnginePlatform();
  return brindale::RunGuarded(
      [&] { return brindale::RunBrindale(brindale::ProcessArguments(), frontEnd, engine); },
      [&](std::string_view text) { frontEnd.FatalExit(brindale::kErrFatal, text); });
}
