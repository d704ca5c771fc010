#include <cstdio>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "app/data/convert.h"
#include "engine/report_engine.h"
#include "platform/front_end_platform.h"

namespace {

void EndAfterEscape() {
  brindale::RealFrontEndPlatform().FatalExit(brindale::kErrFatal, "The run failed unexpectedly.");
}

int Convert(int argc, char** argv) {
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
  try {
    return Convert(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("brindale-data: there is not enough memory for this conversion\n", stderr);
    return brindale::kErrFatal;
  }
}
