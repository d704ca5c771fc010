#ifndef BRINDALE_ENGINE_TEMPLATE_PREP_H_
#define BRINDALE_ENGINE_TEMPLATE_PREP_H_

#include <string>

namespace brindale {

// True when the template begins, at its first byte, with "{\rtf" (case-sensitive).
bool IsRtfTemplate(const std::string& templateText);

// Sets rtfMode from the text as read, then replaces every "\fcharset0" by "\fcharset204".
// directiveDelimiter separates the items of the built-in lists. Cannot fail.
void PrepareTemplate(std::string& templateText, const std::string& directiveDelimiter,
                     bool& rtfMode);

}  // namespace brindale

#endif  // BRINDALE_ENGINE_TEMPLATE_PREP_H_
