// The checker's findings, gathered as the checks run and printed at the end in the compilers'
// form "FILE:LINE:COL: severity: text", the template's first, each file's in order of place.
#ifndef BRINDALE_APP_CHECK_DIAGNOSTICS_H_
#define BRINDALE_APP_CHECK_DIAGNOSTICS_H_

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/check/text_positions.h"

namespace brindale {

enum class Severity { kNote, kWarning, kError };

struct Diagnostic {
  bool inData = false;   // false: the template
  std::size_t line = 0;  // 0: about the file as a whole
  std::size_t column = 0;
  std::size_t sequence = 0;  // keeps findings at one place in the order they were made
  Severity severity = Severity::kNote;
  std::string text;
};

class Diagnostics {
 public:
  // Template findings are placed by offset in the template file.
  explicit Diagnostics(const TextPositions& templatePositions) : positions_(templatePositions) {}

  void AddAt(std::size_t templateOffset, Severity severity, std::string text);
  // A data file line as the engine counts it; 0 for the file as a whole.
  void AddLine(std::int32_t line, Severity severity, std::string text);
  // About the template file as a whole.
  void AddTemplateFile(Severity severity, std::string text);

  // Sorts, prints every finding and the line of totals.
  void Print(std::ostream& out, const std::string& templateFile, const std::string& dataFile);
  // kCheckClean, kCheckWarnings or kCheckErrors.
  int ExitCode() const;

 private:
  const TextPositions& positions_;
  std::vector<Diagnostic> list_;
};

// Shown text is cut to this many bytes.
inline constexpr std::size_t kShownTextLimit = 60;

// Bytes as a reader can see them: line breaks and tabs as \n, \r, \t, other control bytes, DEL
// and bytes of 0x80 and above as \xNN; texts longer than limit are cut and end in "...".
std::string Shown(std::string_view text, std::size_t limit = kShownTextLimit);

// Shown and in double quotes.
std::string Quoted(std::string_view text);

// A name in running text: Shown, or Quoted where it is empty or holds a space, which would
// otherwise read as no name or as words of the text.
std::string ShownName(std::string_view name);

// "line 3" or "lines 3, 5 and 9"; long lists end in "and N more".
std::string LineList(const std::vector<std::int32_t>& lines);

}  // namespace brindale

#endif  // BRINDALE_APP_CHECK_DIAGNOSTICS_H_
