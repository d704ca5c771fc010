// Each check reads the template's facts and adds its findings; they run in a fixed order, which
// is the order of findings that share a place.
#include "app/check/template_checks.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "app/check/readable_text.h"
#include "app/check/rtf_text.h"
#include "app/check/swapped_inputs.h"
#include "engine/template_prep.h"

namespace brindale {
namespace {

// Turns the recorded directives, sections and parameters of one template into findings.
// CheckTemplate runs the checks, which share nothing but the read-only facts and the Diagnostics
// they add to. Section checks go through facts.fields, whose openIndex and closeIndex are
// positions in facts.directives, not offsets in the text. Findings about a directive are placed at
// its anchor rather than its open, because open is kNone for a directive that came out of a
// replacement.
void CheckReadsAsData(const TemplateFacts& facts, Diagnostics& diagnostics) {
  if (!TemplateReadsAsData(facts)) return;
  diagnostics.AddTemplateFile(Severity::kError,
                              "this file reads as a data file, not a template: its lines are "
                              "parameter, record and comment lines, not text with directives; " +
                                  std::string(kSwappedAdvice));
}

// facts.unclosed is set only when the engine itself ended with kErrStructure, so the code named in
// the message is the one the engine gave.
void CheckUnclosed(const TemplateFacts& facts, Diagnostics& diagnostics) {
  if (!facts.unclosed) return;
  diagnostics.AddAt(facts.unclosedAt, Severity::kError,
                    "this directive is never closed; the engine stops with code " +
                        std::to_string(kErrStructure) + " (" +
                        Quoted(EngineErrorText(kErrStructure)) + ") and writes an empty report");
}

// Charset declarations the engine switches.
void CheckCharsets(const TemplateFacts& facts, Diagnostics& diagnostics) {
  const auto& charsets = facts.shift.Occurrences();
  if (charsets.empty()) return;
  // One note stands for all declarations: it sits at the first and gives their number, so three of
  // them read "3 charset declarations". The early return above keeps front() off an empty list.
  diagnostics.AddAt(
      charsets.front(), Severity::kNote,
      std::to_string(charsets.size()) +
          (charsets.size() == 1 ? " charset declaration " : " charset declarations ") +
          Quoted(kCharsetFrom) + " (Western) will be written as " + Quoted(kCharsetTo) +
          " (Cyrillic)");
}

// The engine writes Windows-1251 text into the template and switches only the charset
// declarations, so an RTF code page of another kind misleads readers that go by it.
void CheckCodePage(const TemplateFacts& facts, Diagnostics& diagnostics) {
  // A code page of 0 means that none was declared. A "charset=" found in a plain-text template is
  // recorded in the same fields but gives no note here, because of the RTF test.
  if (!facts.inspected.rtfMode || facts.declaredCodePage == 0 || facts.declaredCodePage == 1251)
    return;
  diagnostics.AddAt(facts.declaredCodePageAt, Severity::kNote,
                    "the template declares " + facts.declaredCodePageText +
                        ", while Brindale's text is Windows-1251 and the engine changes only " +
                        Quoted(kCharsetFrom) + " to " + Quoted(kCharsetTo) +
                        ": readers that go by the code page show Cyrillic as its letters; "
                        "declare \\ansicpg1251");
}

// RTF that the engine takes for plain text: every value goes in unescaped and no drop is made.
void CheckRtfWithoutHeader(const TemplateFacts& facts, Diagnostics& diagnostics) {
  if (facts.inspected.rtfMode) return;
  const std::string_view text(facts.original);
  static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  std::size_t start = text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? 3 : 0;
  start = std::min(text.find_first_not_of(" \t\r\n", start), text.size());
  if (IsRtfTemplate(std::string(text.substr(start, 5)))) {
    diagnostics.AddAt(
        0, Severity::kWarning,
        std::string("the RTF header \"{\\rtf\" is not at the first byte (") +
            (start >= kByteOrderMark.size() && text[0] == '\xEF' ? "a UTF-8 byte-order mark"
                                                                 : "a blank or line break") +
            " comes first), so Brindale merges this file as plain text (field directives "
            "drop nothing, values go in without their RTF escapes) and viewers such as "
            "LibreOffice show the report's RTF source; delete what stands before "
            "\"{\\rtf\"");
    return;
  }
  // A body as pandoc writes it without -s: groups and control words from the first byte on.
  const std::string_view body = text.substr(start);
  const std::size_t word = body.substr(0, 1) == "{" ? 1 : 0;
  if (body.size() < word + 2 || body[word] != '\\' || !IsRtfLetter(body[word + 1]) ||
      FirstControlWordOf(body, {"pard", "plain", "sectd", "trowd"}).empty()) {
    return;
  }
  diagnostics.AddTemplateFile(
      Severity::kWarning,
      "this is an RTF body without the document's header \"{\\rtf1...}\", so Brindale merges "
      "it as plain text and the report is no RTF document either: the viewer shows the RTF "
      "source, braces and backslashes; write the whole document (\"pandoc -s\", or save it as "
      "RTF from a word processor)");
}

// Field directives that make no section, and fields written once, or more than twice, or out of
// the data's reach.
void CheckFields(const TemplateFacts& facts, Diagnostics& diagnostics) {
  for (const Directive& d : facts.directives) {
    // Numbers below 1 get no entry in facts.fields, so the loop over the fields further down
    // cannot see them; they have to be picked out of the directives themselves.
    if (d.kind == DirectiveKind::kField && d.fieldNumber < 1) {
      diagnostics.AddAt(d.anchor, Severity::kNote,
                        "field " + std::to_string(d.fieldNumber) + " makes no section" +
                            (facts.inspected.rtfMode ? "; it still drops text after it" : ""));
    }
  }
  for (const auto& [n, span] : facts.fields) {
    const std::string number = std::to_string(n);
    // An entry in fields is made by its first directive, so openIndex is valid even at a count of
    // 1. closeIndex is not: it stays kNone until the second directive.
    const Directive& opening = facts.directives[span.openIndex];
    if (span.count == 1) {
      diagnostics.AddAt(opening.anchor, Severity::kError,
                        "the field directive of field " + number +
                            " is written only once: section " + number +
                            " never closes, so every record of field " + number + " is dropped");
    } else if (span.count > 2) {
      // With three directives of field 4, the first opens section 4, the second closes it and the
      // third lies outside, where it encloses nothing.
      diagnostics.AddAt(opening.anchor, Severity::kWarning,
                        "field " + number + " is written " + std::to_string(span.count) +
                            " times; only the first two enclose section " + number);
    }
    // Tested apart from the count, so a field above the limit that is also written once gets both
    // findings, at the same place.
    if (n > kMaxFieldNumber) {
      diagnostics.AddAt(opening.anchor, Severity::kWarning,
                        "field " + number +
                            " can never receive records: data lines name fields 1 to " +
                            std::to_string(kMaxFieldNumber));
    }
  }
}

// The sections open at a place of the directive list, by where they close: how many close
// before or after a given directive, and the one of them opened last. A tree over the directive
// indices, so that each section is told once, whatever the number of sections around it.
class OpenSections {
 public:
  // Places are the ranks of the sections' closing directives, so that the tree grows with the
  // sections, not with the directives.
  explicit OpenSections(std::size_t places) {
    while (size_ < places) size_ *= 2;
    nodes_.assign(2 * size_, Node{});
  }
  // A section closing at place opens (field: its number) or, with open false, closes.
  void Set(std::size_t place, bool open, std::size_t openIndex, std::int32_t field) {
    std::size_t at = size_ + place;
    nodes_[at] = open ? Node{1, openIndex, field} : Node{};
    for (at /= 2; at >= 1; at /= 2) nodes_[at] = Join(nodes_[2 * at], nodes_[2 * at + 1]);
  }
  struct Found {
    std::size_t count = 0;
    std::int32_t lastOpened = 0;  // the field of the one opened last, when count > 0
  };
  // Those that close at a place in [from, to).
  Found Between(std::size_t from, std::size_t to) const {
    Node joined;
    for (std::size_t a = from + size_, b = to + size_; a < b; a /= 2, b /= 2) {
      if (a & 1) joined = Join(joined, nodes_[a++]);
      if (b & 1) joined = Join(joined, nodes_[--b]);
    }
    return Found{joined.count, joined.field};
  }
  std::size_t Size() const { return size_; }

 private:
  struct Node {
    std::size_t count = 0;
    std::size_t lastOpen = 0;
    std::int32_t field = 0;
  };
  static Node Join(const Node& a, const Node& b) {
    Node joined = a.count == 0 || (b.count != 0 && b.lastOpen > a.lastOpen) ? b : a;
    joined.count = a.count + b.count;
    return joined;
  }
  std::size_t size_ = 1;
  std::vector<Node> nodes_;
};

// " and 2 other sections", or nothing for one.
std::string Others(std::size_t count) {
  if (count <= 1) return std::string();
  return " and " + std::to_string(count - 1) + (count == 2 ? " other section" : " other sections");
}

// Overlapping and nested sections, each told once at its opening directive, naming the
// innermost section around it; and sections before that of field 1.
void CheckSectionOrder(const TemplateFacts& facts, Diagnostics& diagnostics) {
  const auto& fields = facts.fields;
  // Every opening and closing directive in the order of the template.
  struct End {
    std::size_t index;
    bool opens;
    std::int32_t field;
    const SectionSpan* span;
  };
  std::vector<End> ends;
  for (const auto& [n, span] : fields) {
    if (span.count < 2) continue;
    ends.push_back({span.openIndex, true, n, &span});
    ends.push_back({span.closeIndex, false, n, &span});
  }
  std::sort(ends.begin(), ends.end(), [](const End& a, const End& b) { return a.index < b.index; });
  std::vector<std::size_t> closes;
  for (const End& end : ends) {
    if (!end.opens) closes.push_back(end.index);
  }
  const auto place = [&closes](std::size_t index) {
    return static_cast<std::size_t>(std::lower_bound(closes.begin(), closes.end(), index) -
                                    closes.begin());
  };
  OpenSections open(closes.size());
  for (const End& end : ends) {
    if (!end.opens) {
      open.Set(place(end.index), false, 0, 0);
      continue;
    }
    const std::string m = std::to_string(end.field);
    const Directive& at = facts.directives[end.index];
    const auto overlapped = open.Between(0, place(end.span->closeIndex));
    if (overlapped.count > 0) {
      const std::string n = std::to_string(overlapped.lastOpened);
      diagnostics.AddAt(at.anchor, Severity::kError,
                        "section " + m + " overlaps section " + n + Others(overlapped.count) +
                            ": it opens inside " + (overlapped.count > 1 ? "them" : "it") +
                            " and closes after " + (overlapped.count > 1 ? "them" : "it"));
    }
    const auto around = open.Between(place(end.span->closeIndex), open.Size());
    if (around.count > 0) {
      const std::string n = std::to_string(around.lastOpened);
      diagnostics.AddAt(at.anchor, Severity::kWarning,
                        "section " + m + " lies inside section " + n + Others(around.count) +
                            ": its records are written on their own, never inside the copies "
                            "of " +
                            (around.count > 1 ? "those sections" : "section " + n));
    }
    open.Set(place(end.span->closeIndex), true, end.index, end.field);
  }
  const bool anySection = std::any_of(fields.begin(), fields.end(),
                                      [](const auto& field) { return field.second.count >= 2; });
  if (anySection && !facts.HasSection(1)) {
    const auto firstField = std::min_element(fields.begin(), fields.end(), [](auto& a, auto& b) {
      return a.second.openIndex < b.second.openIndex;
    });
    diagnostics.AddAt(facts.directives[firstField->second.openIndex].anchor, Severity::kWarning,
                      "there is no section of field 1, so no record writes the template head: the "
                      "records come first and the head follows them at the end, unless a parameter "
                      "line pulls it forward");
  }
  if (!facts.HasSection(1)) return;
  const SectionSpan& first = fields.at(1);
  for (const auto& [m, other] : fields) {
    if (m == 1 || other.count < 2 || other.openIndex > first.openIndex) continue;
    const std::string number = std::to_string(m);
    diagnostics.AddAt(facts.directives[other.openIndex].anchor, Severity::kWarning,
                      "section " + number +
                          " comes before section 1: the first record line moves the template head "
                          "up to section 1 and section " +
                          number + " goes with it; records of field " + number +
                          " after that line are lost");
  }
}

// A replacement that holds the delimiter opens a directive of its own.
void CheckRescanned(const TemplateFacts& facts, Diagnostics& diagnostics) {
  const DirectiveList& directives = facts.directives;
  for (std::size_t i = 0; i < directives.size(); ++i) {
    const Directive& d = directives[i];
    if (d.open != kNone || (i > 0 && directives[i - 1].open == kNone)) continue;
    diagnostics.AddAt(d.anchor, Severity::kWarning,
                      "what this directive is replaced by holds the delimiter " +
                          Quoted(d.delimiter) + " again, so it opens the directive " +
                          Quoted(d.delimiter + d.rawName + d.delimiter) +
                          " that is not in the template text");
  }
}

// In RTF a field directive drops the text up to the next "}": say so when a reader would miss it.
void CheckDrops(const TemplateFacts& facts, Diagnostics& diagnostics) {
  if (!facts.inspected.rtfMode) return;
  for (const Directive& d : facts.directives) {
    if (d.kind != DirectiveKind::kField || d.open == kNone || d.keptFrom <= d.end) continue;
    const std::string_view dropped =
        std::string_view(facts.original).substr(d.end, d.keptFrom - d.end);
    const std::string seen = VisibleRtfText(dropped);
    if (seen.find_first_not_of(" \t") != kNone || ShowsUnicodeEscape(dropped)) {
      diagnostics.AddAt(
          d.anchor, Severity::kWarning,
          "this field directive drops the text " +
              QuotedCharacters(RtfCharacters(dropped, ReadingCodePage(facts.declaredCodePage))) +
              " that follows it: the drop ends only at the next \"}\" or directive" +
              (facts.fixedByRepair.count(d.open) != 0
                   ? " (--fix writes the directive so that it drops nothing that shows)"
                   : ""));
    }
    const std::string tableWord = TableControlWord(dropped);
    if (!tableWord.empty()) {
      diagnostics.AddAt(d.anchor, Severity::kWarning,
                        "this field directive drops the table control word " + Quoted(tableWord) +
                            " that follows it, so the table's rows come out broken: write the "
                            "field directive directly before another directive");
    }
  }
}

// In plain text a name never holds a line break: a lone delimiter paired with a later one.
void CheckPlainLineBreaks(const TemplateFacts& facts, Diagnostics& diagnostics) {
  if (facts.inspected.rtfMode) return;
  for (const Directive& d : facts.directives) {
    // Only parameters are tested. Looking for '\n' also finds the line breaks of a CRLF file.
    if (d.kind == DirectiveKind::kParameter && d.open != kNone && d.rawName.find('\n') != kNone) {
      diagnostics.AddAt(d.anchor, Severity::kWarning,
                        "this directive runs over a line break: a delimiter in the text may have "
                        "paired with the next one (write it twice for the character itself)");
    }
  }
}

std::string Upper(std::string text) {
  // Only ASCII letters change, whatever the locale, so Cyrillic bytes of Windows-1251 keep their
  // values.
  for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return text;
}

// Names that look like keywords or field directives but are parameters.
void CheckLookAlikeNames(const TemplateFacts& facts, Diagnostics& diagnostics) {
  // Each name gets at most one note, at its first directive, with the number of directives added
  // when there are several. The tests form one chain and the first that fits gives the hint.
  // front() is valid because a name enters params together with its first index.
  for (const auto& [name, indices] : facts.params) {
    const std::string upper = Upper(name);
    const Directive& d = facts.directives[indices.front()];
    std::int32_t number = 0;
    std::string hint;
    if (upper != name && (upper == kDateName || upper == kTimeName || upper == kPageBreakName)) {
      hint = "the keyword " + upper + " is written in upper case";
    } else if (upper.size() > 1 && upper != name && IsFieldName(upper, &number)) {
      hint = "a field directive is written with an upper-case D";
    } else if (!name.empty() && name.find_first_not_of("0123456789") == kNone &&
               IsFieldName(name + "D", &number)) {
      hint = "a field directive needs a D before or after the digits";
    } else if (!d.font && d.rawName.size() >= kFontPrefix.size() &&
               Upper(d.rawName.substr(0, kFontPrefix.size())) == kFontPrefix) {
      hint = "a font directive begins with " + std::string(kFontPrefix) + " in upper case";
    }
    if (!hint.empty()) {
      diagnostics.AddAt(
          d.anchor, Severity::kNote,
          Quoted(name) + " is a parameter: " + hint +
              (indices.size() > 1 ? " (" + std::to_string(indices.size()) + " directives)" : ""));
    }
  }
}

void CheckEmptyNames(const TemplateFacts& facts, Diagnostics& diagnostics) {
  // All parameters without a name share this one key, so a single warning at the first of them
  // covers the rest.
  const auto empty = facts.params.find(std::string());
  if (empty == facts.params.end()) return;
  diagnostics.AddAt(facts.directives[empty->second.front()].anchor, Severity::kWarning,
                    "this parameter's name is empty once its formatting is cleaned out: no data "
                    "line can fill it");
}

}  // namespace

void CheckTemplate(const TemplateFacts& facts, Diagnostics& diagnostics) {
  CheckReadsAsData(facts, diagnostics);
  CheckUnclosed(facts, diagnostics);
  CheckRtfWithoutHeader(facts, diagnostics);
  CheckCharsets(facts, diagnostics);
  CheckCodePage(facts, diagnostics);
  CheckFields(facts, diagnostics);
  CheckSectionOrder(facts, diagnostics);
  CheckRescanned(facts, diagnostics);
  CheckDrops(facts, diagnostics);
  CheckPlainLineBreaks(facts, diagnostics);
  CheckLookAlikeNames(facts, diagnostics);
  CheckEmptyNames(facts, diagnostics);
}

}  // namespace brindale
