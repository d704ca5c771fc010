// Both tests are strict, so a real template or data file is never called swapped: one line
// that does not fit is enough to say no.
#include "app/check/swapped_inputs.h"

#include <utility>

#include "app/check/diagnostics.h"

namespace brindale {
namespace {

// Looks for a template and a data file given the wrong way round, from either side.
// TemplateReadsAsData works on facts already compiled, while TemplateSign compiles the data text
// itself with DirectiveSpans listening. Both pass over a directive that HoldsLineBreak finds
// running across lines, since delimiters on separate lines can pair up by chance.
// SavedDocumentKind goes by leading bytes alone, and SavedDocumentText words its result.
bool HoldsLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// Data-file lines read as parameters or records, or lines that do nothing in a data file.
bool IsDataLine(std::string_view line, bool& carriesData) {
  if (KindOfDataLine(line) != DataLineKind::kFields) return true;
  const InspectedLine parsed = InspectDataLine(line);
  // Neither a record's field number nor a parameter name: this one line makes TemplateReadsAsData
  // reject the whole file.
  if (parsed.fieldNumber == 0 && parsed.names.empty()) return false;
  carriesData = true;
  return true;
}

// The directives of a text as the compiler finds them, with what they span.
class DirectiveSpans : public DirectiveObserver {
 public:
  explicit DirectiveSpans(std::string_view text)
      : text_(text), shift_(text, kCharsetFrom, kCharsetTo) {}

  void OnDirective(const DirectiveEvent& event) override {
    // The first match is kept. A directive with no opening offset came out of a replacement, so
    // the text holds nothing to quote for it.
    if (!found.empty() || event.open == kNone || event.kind == DirectiveKind::kEscape ||
        event.kind == DirectiveKind::kDelimiter) {
      return;
    }
    if (event.kind == DirectiveKind::kParameter && event.name.empty()) return;
    const std::size_t open = shift_.ToOriginal(event.open);
    const std::string_view written = text_.substr(open, shift_.ToOriginal(event.end) - open);
    if (!HoldsLineBreak(written)) found = std::string(written);
  }
  void OnUnclosed(std::size_t) override {}

  std::string found;

 private:
  std::string_view text_;
  CharsetShift shift_;
};

}  // namespace

bool TemplateReadsAsData(const TemplateFacts& facts) {
  if (facts.inspected.rtfMode) return false;
  for (const Directive& d : facts.directives) {
    // kNone is tested first because substr throws for an offset past the end.
    if (d.open != kNone &&
        !HoldsLineBreak(std::string_view(facts.original).substr(d.open, d.end - d.open))) {
      return false;
    }
  }
  const std::string_view text(facts.original);
  bool carriesData = false;
  std::size_t from = 0;
  while (from < text.size()) {
    // "a\r\nb" gives the lines "a", an empty one and "b", so IsDataLine has to accept empty lines.
    std::size_t to = text.find_first_of("\r\n", from);
    if (to == kNone) to = text.size();
    if (!IsDataLine(text.substr(from, to - from), carriesData)) return false;
    from = to + 1;
  }
  return carriesData;
}

std::string_view SavedDocumentKind(std::string_view text) {
  static constexpr std::pair<std::string_view, std::string_view> kSignatures[] = {
      {"PK\x03\x04", "an ODT or DOCX document (a zip archive)"},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", "a DOC document (Word 97-2003)"},
  };
  for (const auto& [signature, kind] : kSignatures) {
    // substr shortens to what there is, so a text shorter than the signature fails to match.
    if (text.substr(0, signature.size()) == signature) return kind;
  }
  return std::string_view();
}

std::string SavedDocumentText(std::string_view kind) {
  return "this file is " + std::string(kind) +
         ", not a template: Brindale reads templates as RTF or plain text; save it in the word "
         "processor as RTF (Rich Text Format) and give that file";
}

std::string TemplateSign(std::string_view dataText, EnginePlatform& platform) {
  // "{\rtf" is five bytes long; the rest of an RTF file is neither copied nor compiled.
  if (IsRtfTemplate(std::string(dataText.substr(0, 5)))) return "it begins with \"{\\rtf\"";
  DirectiveSpans spans(dataText);
  InspectTemplate(std::string(dataText), platform, spans);
  return spans.found.empty() ? std::string() : "it holds directives such as " + Quoted(spans.found);
}

}  // namespace brindale
