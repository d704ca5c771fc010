#ifndef BRINDALE_ENGINE_TEMPLATE_PREP_H_
#define BRINDALE_ENGINE_TEMPLATE_PREP_H_

#include <string>
#include <string_view>

namespace brindale {

// The built-in charset pairs: lists whose items the directive delimiter separates; the items at
// the same place form a pair.
inline constexpr std::string_view kCharsetFrom = "\\fcharset0";
inline constexpr std::string_view kCharsetTo = "\\fcharset204";

// True when the template begins, at its first byte, with "{\rtf" (case-sensitive).
bool IsRtfTemplate(const std::string& templateText);

// Sets rtfMode from the text as read, then replaces every "\fcharset0" by "\fcharset204".
// directiveDelimiter separates the items of the built-in lists. Cannot fail.
void PrepareTemplate(std::string& templateText, const std::string& directiveDelimiter,
                     bool& rtfMode);

}  // namespace brindale

#endif  // BRINDALE_ENGINE_TEMPLATE_PREP_H_
