/*
 * Runs a command-line data conversion under a guard against escaping exceptions. main prepares the
 * process first, then has RunGuarded call Convert, which answers help and argument errors itself
 * and otherwise returns what RunData returns as the exit code.
 */
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/data/convert.h"
#include "app/guarded_main.h"
#include "engine/report_engine.h"
#include "platform/front_end_platform.h"

namespace {

// Nothing here may allocate.
void EndOutOfMemory() {
  std::fputs("brindale-data: there is not enough memory for this conversion\n", stderr);
}

// With nothing in flight, a throw found no memory even for itself (right at the start under a
// tight limit).
void EndAfterEscape() {
  if (!std::current_exception()) {
    EndOutOfMemory();
    // std::_Exit need not flush streams, so the message is flushed by hand.
    std::fflush(stderr);
    std::_Exit(brindale::kErrFatal);
  }
  brindale::RealFrontEndPlatform().FatalExit(brindale::kErrFatal, brindale::kUnexpectedText);
}

int Convert(int argc, char** argv) {
  brindale::UseUtf8ConsoleOutput();
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  for (const std::string& argument : arguments) {
    if (argument == "--help" || argument == "-h") {
      std::cout << brindale::kDataUsageText;
      return brindale::kDataDone;
    }
  }
  brindale::DataRequest request;
  std::string reason;
  if (!brindale::ParseDataArguments(arguments, request, reason)) {
    std::cerr << "brindale-data: " << reason << "\n" << brindale::kDataUsageText;
    return brindale::kDataUsageExit;
  }
  brindale::UseBinaryStandardOutput();
  return brindale::RunData(request, stdout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  brindale::PrepareProcess(EndAfterEscape);
  return brindale::RunGuarded([&] { return Convert(argc, argv); },
                              [](std::string_view text) {
                                // This runs inside RunGuarded's catch block, so EndAfterEscape
                                // finds a current exception and goes to FatalExit. After the
                                // memory message the handler returns, and RunGuarded returns
                                // kErrFatal.
                                if (text != brindale::kOutOfMemoryText) EndAfterEscape();
                                EndOutOfMemory();
                              });
}
