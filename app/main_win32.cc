// The Windows programs: brindale.exe shows message boxes; brindalec.exe, the same source built
// with BRINDALE_CONSOLE, writes its messages to standard error and asks on the console, for
// schedulers and services that have no desktop.
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "app/run.h"
#include "platform/platform_win32.h"

#ifdef BRINDALE_CONSOLE
constexpr brindale::MessageStyle kStyle = brindale::MessageStyle::kConsole;
#else
constexpr brindale::MessageStyle kStyle = brindale::MessageStyle::kBoxes;
#endif

int main() {
  // Made first: the time separator is read now, and the system's error dialogs are turned off.
  brindale::Platform& platform = brindale::Win32Platform(kStyle);
  try {
    return brindale::RunBrindale(brindale::ProcessArguments(), platform);
  } catch (const std::bad_alloc&) {
    platform.FatalExit(brindale::kFatalExitCode, "Out of memory.");
  } catch (...) {
    platform.FatalExit(brindale::kFatalExitCode, "Internal error: the program stopped.");
  }
  return brindale::kFatalExitCode;
}
