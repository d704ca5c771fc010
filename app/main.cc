#include <string>
#include <vector>

#include "app/run.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  // The real platform reads the locale's time separator once, here at start-up.
  brindale::Platform& platform = brindale::RealPlatform();
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return brindale::RunBrindale(arguments, platform);
}
