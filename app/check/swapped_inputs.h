// Whether the template and the data file were given the wrong way round: a data file reads as
// data by its lines, a template by its directives, each as the engine reads them.
#ifndef BRINDALE_APP_CHECK_SWAPPED_INPUTS_H_
#define BRINDALE_APP_CHECK_SWAPPED_INPUTS_H_

#include <string>
#include <string_view>

#include "app/check/template_facts.h"

namespace brindale {

// A template that reads as a data file: not RTF, every line that is not empty is a comment, a
// code-page switch, a parameter line with a name or a record line, with at least one of the last
// two, and no directive stands within one line (the "#" of comment lines pair up across lines).
bool TemplateReadsAsData(const TemplateFacts& facts);

// What shows that the text of a data file is a template: "{\rtf" at its start, or its first
// directive that stands within one line (as "#TITLE#"); empty when it shows none. platform only
// gives the compiler its clock.
std::string TemplateSign(std::string_view dataText, EnginePlatform& platform);

// The kind of word-processor document a file is, told by its first bytes ("an ODT or DOCX
// document (a zip archive)"), or empty for a file that may be text. Such a file is no template:
// its text is packed or binary, and what its directives look like is noise.
std::string_view SavedDocumentKind(std::string_view text);
// The finding for a template of that kind.
std::string SavedDocumentText(std::string_view kind);

// The advice both findings end with.
inline constexpr std::string_view kSwappedAdvice =
    "the template and the data file are probably swapped (brindale-check takes the template "
    "first, brindale the data file first)";

}  // namespace brindale

#endif  // BRINDALE_APP_CHECK_SWAPPED_INPUTS_H_
