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
  // Made before the run, so that running out of memory can still be told; the POSIX texts.
  const std::string outOfMemoryText = "There is not enough memory for this run.";
  const std::string unexpectedText = "The run failed unexpectedly.";
  try {
    return brindale::RunBrindale(brindale::ProcessArguments(), platform);
  } catch (const std::bad_alloc&) {
    platform.FatalExit(brindale::kFatalExitCode, outOfMemoryText);
  } catch (...) {
    platform.FatalExit(brindale::kFatalExitCode, unexpectedText);
  }
  return brindale::kFatalExitCode;
}
