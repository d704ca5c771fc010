// brindale-check's vocabulary: what a command line asks for and the exit codes it ends with.
// Every unit of the checker may include it; it includes nothing of theirs.
#ifndef BRINDALE_APP_CHECK_CHECK_REQUEST_H_
#define BRINDALE_APP_CHECK_CHECK_REQUEST_H_

#include <string>

namespace brindale {

inline constexpr int kCheckClean = 0;
inline constexpr int kCheckWarnings = 1;
inline constexpr int kCheckErrors = 2;
inline constexpr int kCheckUsageExit = 64;

struct CheckRequest {
  std::string templateFile;
  std::string dataFile;  // empty: the template alone
  bool trace = false;
  std::string fixOutput;  // --fix: where the repaired copy goes
};

}  // namespace brindale

#endif  // BRINDALE_APP_CHECK_CHECK_REQUEST_H_
