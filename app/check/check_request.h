// brindale-check's vocabulary: what a command line asks for and the exit codes it ends with.
// Every unit of the checker may include it; it includes nothing of theirs.
#ifndef BRINDALE_APP_CHECK_CHECK_REQUEST_H_
#define BRINDALE_APP_CHECK_CHECK_REQUEST_H_

#include <functional>
#include <string>

namespace brindale {

inline constexpr int kCheckClean = 0;
inline constexpr int kCheckWarnings = 1;
inline constexpr int kCheckErrors = 2;
inline constexpr int kCheckUsageExit = 64;

// The system's reason for one of its error numbers, one line ("No such file or directory").
using ErrorText = std::function<std::string(int osError)>;

struct CheckRequest {
  std::string templateFile;
  std::string dataFile;  // empty: the template alone
  bool trace = false;
  std::string fixOutput;  // --fix: where the repaired copy goes
  bool quiet = false;     // -q: no listing of the directives
  bool help = false;      // -h, --help: the usage text and nothing else
  bool version = false;   // --version: the version and nothing else
  // How a file that cannot be opened or read is explained; none: without the reason.
  ErrorText errorText;
};

// ": " and the reason, or nothing where errorText is none.
inline std::string ReasonOf(const ErrorText& errorText, int osError) {
  return errorText ? ": " + errorText(osError) : std::string();
}

}  // namespace brindale

#endif  // BRINDALE_APP_CHECK_CHECK_REQUEST_H_
