#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "app/guarded_main.h"
#include "app/run.h"
#include "engine/report_engine.h"
#include "platform/engine_platform.h"
#include "platform/front_end_platform.h"

namespace {

// An exception that escapes after all ends like any other failure without a code of its own.
void EndAfterEscape() {
  // With nothing in flight, a throw found no memory even for itself (right at the start under a
  // tight limit): memory ran out, as the checker says too.
  brindale::RealFrontEndPlatform().FatalExit(brindale::kErrFatal, std::current_exception()
                                                                      ? brindale::kUnexpectedText
                                                                      : brindale::kOutOfMemoryText);
}

}  // namespace

int main(int argc, char** argv) {
  // First, before any file is opened: standard descriptors, signals, the terminate handler.
  brindale::PrepareProcess(EndAfterEscape);
  brindale::FrontEndPlatform& frontEnd = brindale::RealFrontEndPlatform();
  // Made now, so the locale's time separator is the one at start-up.
  brindale::EnginePlatform& engine = brindale::RealEnginePlatform();
  return brindale::RunGuarded(
      [&] {
        std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
        return brindale::RunBrindale(arguments, frontEnd, engine);
      },
      [&](std::string_view text) { frontEnd.FatalExit(brindale::kErrFatal, text); });
}
