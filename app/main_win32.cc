// The Windows programs: brindale.exe shows message boxes; brindalec.exe, the same source built
// with BRINDALE_CONSOLE, writes its messages to standard error and asks on the console, for
// schedulers and services that have no desktop.
#include <new>
#include <string>
#include <vector>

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
  // Made before the run, so that running out of memory can still be told; the POSIX texts.
  const std::string outOfMemoryText = "There is not enough memory for this run.";
  const std::string unexpectedText = "The run failed unexpectedly.";
  try {
    return brindale::RunBrindale(brindale::ProcessArguments(), frontEnd, engine);
  } catch (const std::bad_alloc&) {
    frontEnd.FatalExit(brindale::kErrFatal, outOfMemoryText);
  } catch (...) {
    frontEnd.FatalExit(brindale::kErrFatal, unexpectedText);
  }
  return brindale::kErrFatal;
}
