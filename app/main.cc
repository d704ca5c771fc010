#include <new>
#include <string>
#include <vector>

#include "app/run.h"
#include "engine/report_engine.h"
#include "platform/engine_platform.h"
#include "platform/front_end_platform.h"

namespace {

// An exception that escapes after all ends like any other failure without a code of its own.
void EndAfterEscape() {
  brindale::RealFrontEndPlatform().FatalExit(brindale::kErrFatal, "The run failed unexpectedly.");
}

}  // namespace

int main(int argc, char** argv) {
  // First, before any file is opened: standard descriptors, signals, the terminate handler.
  brindale::PrepareProcess(EndAfterEscape);
  brindale::FrontEndPlatform& frontEnd = brindale::RealFrontEndPlatform();
  // Made now, so the locale's time separator is the one at start-up.
  brindale::EnginePlatform& engine = brindale::RealEnginePlatform();
  // Made before the run, so that running out of memory can still be told.
  const std::string outOfMemoryText = "There is not enough memory for this run.";
  const std::string unexpectedText = "The run failed unexpectedly.";
  try {
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return brindale::RunBrindale(arguments, frontEnd, engine);
  } catch (const std::bad_alloc&) {
    frontEnd.FatalExit(brindale::kErrFatal, outOfMemoryText);
  } catch (...) {
    frontEnd.FatalExit(brindale::kErrFatal, unexpectedText);
  }
  return brindale::kErrFatal;
}
