// The findings about a template on its own, before any data is read.
#ifndef BRINDALE_APP_CHECK_TEMPLATE_CHECKS_H_
#define BRINDALE_APP_CHECK_TEMPLATE_CHECKS_H_

#include "app/check/diagnostics.h"
#include "app/check/template_facts.h"

namespace brindale {

// Unclosed directives, charset and code-page declarations, sections (written once, overlapping,
// nested, before section 1), replacements that open directives, what RTF field directives
// drop, names that look like keywords or field directives, and empty names.
void CheckTemplate(const TemplateFacts& facts, Diagnostics& diagnostics);

}  // namespace brindale

#endif  // BRINDALE_APP_CHECK_TEMPLATE_CHECKS_H_
