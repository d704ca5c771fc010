#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/check/check.h"
#include "app/check/read_only_platform.h"
#include "app/check/repair.h"
#include "app/check/version.h"
#include "app/guarded_main.h"
#include "engine/report_engine.h"
#include "platform/engine_platform.h"
#include "platform/front_end_platform.h"

namespace {

// As brindale ends when memory runs out; 1 and 2 would pass for findings. Nothing here may
// allocate.
void EndOutOfMemory() {
  std::fputs("brindale-check: there is not enough memory for this check\n", stderr);
}

// An exception that escapes after all ends as brindale's do. With nothing in flight, a throw
// found no memory even for itself (right at the start under a tight limit).
void EndAfterEscape() {
  if (!std::current_exception()) {
    EndOutOfMemory();
    std::fflush(stderr);
    std::_Exit(brindale::kErrFatal);
  }
  brindale::RealFrontEndPlatform().FatalExit(brindale::kErrFatal, brindale::kUnexpectedText);
}

int Check(int argc, char** argv) {
  brindale::UseUtf8ConsoleOutput();
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  brindale::CheckRequest request;
  std::string reason;
  if (!brindale::ParseCheckArguments(arguments, request, reason)) {
    std::cerr << "brindale-check: " << reason << "\n" << brindale::kCheckUsageText;
    return brindale::kCheckUsageExit;
  }
  if (request.help || request.version) {
    if (request.help) std::cout << brindale::kCheckUsageText;
    if (request.version) std::cout << "brindale-check " << brindale::kCheckVersion << "\n";
    std::cout.flush();
    return std::cout ? brindale::kCheckClean : brindale::kCheckErrors;
  }
  request.errorText = [](int osError) {
    return brindale::RealFrontEndPlatform().ErrorText(osError);
  };
  brindale::ReadOnlyPlatform platform(brindale::RealEnginePlatform());
  int code = brindale::kCheckErrors;
  if (request.fixOutput.empty()) {
    code = brindale::RunCheck(request, platform, std::cout);
  } else if (std::string written; brindale::RunFix(
                 request, platform, brindale::RealFrontEndPlatform(), std::cout, &written)) {
    // What this run wrote is checked as any template would be, also when another run has
    // replaced OUT since; that check is the exit code.
    brindale::CheckRequest check = request;
    check.templateFile = request.fixOutput;
    check.fixOutput.clear();
    code = brindale::RunCheckOf(check, std::move(written), platform, std::cout);
  }
  std::cout.flush();
  if (!std::cout) {
    // A listing cut short must not pass for a clean one.
    std::cerr << "brindale-check: the output could not be written\n";
    return brindale::kCheckErrors;
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  // First, before any file is opened: standard descriptors, signals, the terminate handler.
  brindale::PrepareProcess(EndAfterEscape);
  return brindale::RunGuarded([&] { return Check(argc, argv); },
                              [](std::string_view text) {
                                if (text != brindale::kOutOfMemoryText) EndAfterEscape();
                                EndOutOfMemory();
                              });
}
