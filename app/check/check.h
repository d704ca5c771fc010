// brindale-check: lists what a template holds and what a data file will do to it, using the
// engine's own compiler, reader and merge on a platform that never writes.
#ifndef BRINDALE_APP_CHECK_CHECK_H_
#define BRINDALE_APP_CHECK_CHECK_H_

#include <ostream>
#include <string>
#include <vector>

#include "platform/engine_platform.h"

namespace brindale {

inline constexpr int kCheckClean = 0;
inline constexpr int kCheckWarnings = 1;
inline constexpr int kCheckErrors = 2;
inline constexpr int kCheckUsageExit = 64;

extern const char kCheckUsageText[];

struct CheckRequest {
  std::string templateFile;
  std::string dataFile;  // empty: the template alone
  bool trace = false;
  std::string fixOutput;  // --fix: where the repaired copy goes
};

// Arguments without the program's name. False with a reason when they are wrong.
bool ParseCheckArguments(const std::vector<std::string>& arguments, CheckRequest& request,
                         std::string& reason);

// The listing, the trace and the diagnostics go to out; returns kCheckClean, kCheckWarnings or
// kCheckErrors. platform must never write (ReadOnlyPlatform).
int RunCheck(const CheckRequest& request, EnginePlatform& platform, std::ostream& out);

struct RepairFacts;
// Runs the checks without a word of output and hands over what the repair needs; false when the
// template cannot be read.
bool CollectRepairFacts(const CheckRequest& request, EnginePlatform& platform, RepairFacts& facts);

}  // namespace brindale

#endif  // BRINDALE_APP_CHECK_CHECK_H_
