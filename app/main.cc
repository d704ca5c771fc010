#include <new>
#include <string>
#include <vector>

#include "app/run.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  // The real platform prepares the process (standard descriptors, signals) and reads the
  // locale's time separator once, here at start-up, before any file is opened.
  brindale::Platform& platform = brindale::RealPlatform();
  // Made before the run, so that running out of memory can still be told.
  const std::string outOfMemoryText = "There is not enough memory for this run.";
  const std::string unexpectedText = "The run failed unexpectedly.";
  try {
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return brindale::RunBrindale(arguments, platform);
  } catch (const std::bad_alloc&) {
    platform.FatalExit(brindale::kFatalExitCode, outOfMemoryText);
  } catch (...) {
    platform.FatalExit(brindale::kFatalExitCode, unexpectedText);
  }
  return brindale::kFatalExitCode;
}
