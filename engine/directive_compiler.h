#ifndef BRINDALE_ENGINE_DIRECTIVE_COMPILER_H_
#define BRINDALE_ENGINE_DIRECTIVE_COMPILER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/engine_error.h"
#include "engine/markers.h"
#include "platform/engine_platform.h"

namespace brindale {

enum class DirectiveKind { kEscape, kDelimiter, kField, kDate, kTime, kPageBreak, kParameter };

// The delimiter every run starts with.
inline constexpr std::string_view kFirstDelimiter = "#";

// The names the pass knows: a font file follows the prefix; the others are whole cleaned names.
inline constexpr std::string_view kFontPrefix = "FONT=";
inline constexpr std::string_view kDateName = "DATE";
inline constexpr std::string_view kTimeName = "TIME";
inline constexpr std::string_view kPageBreakName = "EOP";

// The bytes a cleaned name keeps: ASCII letters, digits and the underscore.
inline bool IsNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether a cleaned name is a field directive: one upper-case "D", first or last, and decimal
// digits ("D" alone counts). Sets number to its field number (a leading "D" reads at most three
// digits); the directive makes a section only when that is 1 or more.
bool IsFieldName(std::string_view name, std::int32_t* number);

// One directive as the pass handled it, for tools that show what a template holds. Offsets are in
// the text given to CompileDirectives; they are npos when the directive was found in text that an
// earlier directive's replacement put back for rescanning.
struct DirectiveEvent {
  std::size_t open = 0;        // the opening delimiter
  std::size_t end = 0;         // the byte after the closing delimiter
  std::size_t keptFrom = 0;    // where the text kept after it begins (after an RTF field drop)
  std::string_view delimiter;  // the delimiter that opened it
  std::string_view rawName;    // between the delimiters, as written
  DirectiveKind kind = DirectiveKind::kParameter;
  bool font = false;             // began with "FONT="
  std::int32_t fieldNumber = 0;  // kField
  std::string_view name;         // kParameter: the marker's name; kDelimiter: the new delimiter
};

// Told about every directive in the order of the pass; the pass does not look at what it does.
class DirectiveObserver {
 public:
  virtual void OnDirective(const DirectiveEvent& event) = 0;
  // The directive opened at offset open (npos as above) is never closed.
  virtual void OnUnclosed(std::size_t open) = 0;

 protected:
  ~DirectiveObserver() = default;
};

// Room before the input for a replacement longer than its directive (the longest is the date,
// 10 bytes, replacing at least 6). CompileDirectives makes it in the text's own memory when the
// text has this much spare capacity, instead of copying the text.
inline constexpr std::size_t kCompileRoom = 16;

// Replaces every directive of templateText (a name between two copies of directiveDelimiter) by
// what it stands for, in one left-to-right pass; the result is the WorkTemplate. A delimiter
// directive changes directiveDelimiter for the rest of the pass. Uses the platform for "FONT="
// registration, the clock and the time separator. Returns kOk, or kErrStructure when a directive
// is never closed (templateText then holds the text as compiled up to that directive).
EngineError CompileDirectives(std::string& templateText, bool rtfMode,
                              std::string& directiveDelimiter, EnginePlatform& platform,
                              DirectiveObserver* observer = nullptr);

// The number that text spells (signs, "$", "x", "X", "0x", "0X", "%" and "&" prefixes, up to
// 64 bits, reduced to the low 32 bits), or 0 when it spells none.
std::int32_t ToIntOrZero(std::string_view text);

// Backslash, apostrophe and the first byte of text as two upper-case hex digits; text must not
// be empty.
std::string HexEscape(std::string_view text);

// A directive name with its RTF formatting removed (what a parameter marker holds).
std::string CleanDirectiveName(const std::string& name);

}  // namespace brindale

#endif  // BRINDALE_ENGINE_DIRECTIVE_COMPILER_H_
