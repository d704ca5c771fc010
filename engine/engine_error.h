// What a run returns: the EngineError codes and what a failed run tells beyond its code. The
// engine's ground floor: every step of a run speaks in these.
#ifndef BRINDALE_ENGINE_ENGINE_ERROR_H_
#define BRINDALE_ENGINE_ENGINE_ERROR_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace brindale {

// 0 is success; 1 to 9 index the message table (4 and 8 keep their texts but no run gives them);
// a line callback's own nonzero result is passed through unchanged.
using EngineError = std::int32_t;

inline constexpr EngineError kOk = 0;
inline constexpr EngineError kErrDataFile = 1;
inline constexpr EngineError kErrTemplateFile = 2;
inline constexpr EngineError kErrReportFile = 3;
inline constexpr EngineError kErrFieldNumber = 5;
inline constexpr EngineError kErrReportWrite = 6;
inline constexpr EngineError kErrStructure = 7;
inline constexpr EngineError kErrCancelled = 9;

// A failure that has no code of its own: a file operation without one, or memory ran out. The
// run's FailureDetail says what failed; the front end shows it and ends the process with this
// code as its exit code.
inline constexpr EngineError kErrFatal = 217;

// The kErrFatal texts that the programs share with the engine: memory ran out, or something was
// thrown that nothing expected.
inline constexpr std::string_view kOutOfMemoryText = "There is not enough memory for this run.";
inline constexpr std::string_view kUnexpectedText = "The run failed unexpectedly.";

// A report refused because it is one of the inputs under another name.
enum class SameFileAs { kNone, kTemplate, kDataFile };

// What a failed run tells beyond its code.
struct FailureDetail {
  // With kErrFatal: one line on what failed. Static text, so that telling it allocates nothing
  // when memory has run out.
  std::string_view fatalText;
  // With codes 1 to 3 when a file could not be opened (or emptied): its name as given, and the
  // platform's error number, or 0 with sameFileAs set for a report that is an input.
  bool openFailed = false;
  std::string fileName;
  int osError = 0;
  SameFileAs sameFileAs = SameFileAs::kNone;
};

// The message of codes 1 to 9; empty for any other code.
std::string EngineErrorText(EngineError code);

}  // namespace brindale

#endif  // BRINDALE_ENGINE_ENGINE_ERROR_H_
