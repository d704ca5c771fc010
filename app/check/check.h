// brindale-check: lists what a template holds and what a data file will do to it, using the
// engine's own compiler, reader and merge on a platform that never writes.
#ifndef BRINDALE_APP_CHECK_CHECK_H_
#define BRINDALE_APP_CHECK_CHECK_H_

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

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
int RunCheck(const CheckRequest& request, Platform& platform, std::ostream& out);

struct TemplateFacts;
// Runs the checks without a word of output and hands over what they found; false when the
// template cannot be read.
bool CollectTemplateFacts(const CheckRequest& request, Platform& platform, TemplateFacts& facts);

// A parameter name with every RTF control word, control symbol, group brace and line break taken
// out, and then only the bytes a cleaned name keeps: what the user typed.
std::string StripControlWords(std::string_view rawName);

// Line and column (both from 1, columns in bytes) of offsets in a text whose lines end with LF,
// CR LF or CR.
class TextPositions {
 public:
  explicit TextPositions(std::string_view text);
  std::size_t Line(std::size_t offset) const;
  std::size_t Column(std::size_t offset) const;

 private:
  std::vector<std::size_t> lineStarts_;
};

// Maps offsets in the template after the charset substitution back to the file as saved.
class CharsetShift {
 public:
  CharsetShift(std::string_view original, std::string_view from, std::string_view to);
  std::size_t ToOriginal(std::size_t prepared) const;
  const std::vector<std::size_t>& Occurrences() const { return occurrences_; }

 private:
  std::vector<std::size_t> occurrences_;     // in the original
  std::vector<std::size_t> preparedStarts_;  // the same after the substitution
  std::size_t fromSize_;
  std::size_t toSize_;
};

}  // namespace brindale

#endif  // BRINDALE_APP_CHECK_CHECK_H_
