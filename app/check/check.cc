// brindale-check: the template is prepared and compiled by the engine itself, with an observer
// that records every directive; the data file is read and merged by the engine itself on a
// platform that drops the report, with a line callback and a merge observer that record what
// each line is and did. The checks below only look at those records.
#include "app/check/check.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "app/check/repair.h"
#include "app/check/structure.h"
#include "engine/data_line_parser.h"
#include "engine/data_reader.h"
#include "engine/directive_compiler.h"
#include "engine/merge.h"
#include "engine/template_prep.h"

namespace brindale {

const char kCheckUsageText[] =
    "usage: brindale-check TEMPLATE [DATA] [--trace]\n"
    "       brindale-check TEMPLATE [DATA] --fix OUT\n"
    "  Lists the directives of TEMPLATE and what is wrong with them; with DATA, checks the data\n"
    "  file against the template; --trace shows what the merge does with every data line.\n"
    "  Reads only: no report is written and no viewer is started. --fix writes a repaired copy\n"
    "  of TEMPLATE to OUT, says what it changed and then checks OUT.\n"
    "  Exit code: 0 clean, 1 warnings, 2 errors, 64 wrong command line.\n";

namespace {

constexpr std::size_t kNone = std::string::npos;
// Shown text is cut to this many bytes.
constexpr std::size_t kShownTextLimit = 60;
// What an RTF field directive drops is shown up to this many bytes.
constexpr std::size_t kDropShown = 24;
// Names longer than this are not compared for typing slips, and at most kSlipSearches names
// are, so a template and data file with thousands of names cost no more than that.
constexpr std::size_t kLongestSlipName = 64;
constexpr std::size_t kSlipSearches = 200;
// A diagnostic about many lines lists at most this many of them.
constexpr std::size_t kListedLinesLimit = 8;

bool IsNameByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsLetter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Bytes as a reader can see them: line breaks and tabs as \n, \r, \t, other control bytes and
// bytes of 0x80 and above as \xNN; long texts are cut.
std::string Shown(std::string_view text, std::size_t limit = kShownTextLimit) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (out.size() >= limit) {
      out += "...";
      break;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c >= 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string Quoted(std::string_view text) {
  return "\"" + Shown(text) + "\"";
}

// A ParamMarker's name.
std::string MarkerName(const std::string& marker) {
  return marker.size() >= 2 ? marker.substr(1, marker.size() - 2) : std::string();
}

std::string LineList(const std::vector<std::int32_t>& lines) {
  std::string out;
  const std::size_t shown = std::min(lines.size(), kListedLinesLimit);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) out += i + 1 == lines.size() ? " and " : ", ";
    out += std::to_string(lines[i]);
  }
  if (lines.size() > shown) out += " and " + std::to_string(lines.size() - shown) + " more";
  return (lines.size() == 1 ? "line " : "lines ") + out;
}

// Edits (insert, delete, change, swap of neighbours) between two short names; stops counting at
// limit + 1.
std::size_t NameDistance(std::string_view a, std::string_view b, std::size_t limit) {
  if (a.size() > b.size() + limit || b.size() > a.size() + limit) return limit + 1;
  if (a.size() > kLongestSlipName || b.size() > kLongestSlipName) return limit + 1;
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// Names this close are taken for a typing slip.
std::size_t SlipLimit(std::string_view name) {
  return name.size() <= 3 ? 0 : name.size() <= 6 ? 1 : 2;
}

// The text a reader would see of an RTF fragment: control words, control symbols other than
// hex escapes, group braces and line breaks taken out; a hex escape counts as one character.
std::string VisibleRtfText(std::string_view rtf) {
  std::string seen;
  for (std::size_t i = 0; i < rtf.size();) {
    const char c = rtf[i];
    if (c == '\\' && i + 1 < rtf.size()) {
      const auto next = static_cast<unsigned char>(rtf[i + 1]);
      if (IsLetter(next)) {
        ++i;
        while (i < rtf.size() && IsLetter(static_cast<unsigned char>(rtf[i]))) ++i;
        if (i < rtf.size() && rtf[i] == '-') ++i;
        while (i < rtf.size() && rtf[i] >= '0' && rtf[i] <= '9') ++i;
        if (i < rtf.size() && rtf[i] == ' ') ++i;
      } else if (next == '\'' && i + 3 < rtf.size()) {
        seen.append(rtf.substr(i, 4));
        i += 4;
      } else {
        i += 2;
      }
      continue;
    }
    if (c != '{' && c != '}' && c != '\n' && c != '\r') seen += c;
    ++i;
  }
  return seen;
}

// The first control word of an RTF fragment that builds a table row (\trowd, \cell, \row), or
// empty: a drop that takes one leaves the rows broken even where no text is lost.
std::string TableControlWord(std::string_view rtf) {
  for (std::size_t i = 0; i + 1 < rtf.size(); ++i) {
    if (rtf[i] != '\\') continue;
    std::size_t end = i + 1;
    while (end < rtf.size() && IsLetter(static_cast<unsigned char>(rtf[end]))) ++end;
    const std::string_view word = rtf.substr(i + 1, end - i - 1);
    if (word == "trowd" || word == "cell" || word == "row") return "\\" + std::string(word);
    if (end == i + 1) ++i;  // an escaped backslash starts no control word
  }
  return std::string();
}

enum class Severity { kNote, kWarning, kError };

struct Diagnostic {
  int fileOrder = 0;  // 0 template, 1 data
  std::size_t line = 0;
  std::size_t column = 0;
  std::size_t sequence = 0;
  Severity severity = Severity::kNote;
  std::string text;
};

// One directive as the compiler reported it, with offsets in the file as saved.
struct Directive {
  std::size_t open = kNone;  // opening delimiter; kNone when it came out of a replacement
  std::size_t end = kNone;
  std::size_t keptFrom = kNone;
  std::size_t anchor = 0;  // where it is shown: open, or the directive whose replacement held it
  std::string delimiter;
  std::string rawName;
  DirectiveKind kind = DirectiveKind::kParameter;
  bool font = false;
  std::int32_t fieldNumber = 0;
  std::string name;
};

class DirectiveRecorder : public DirectiveObserver {
 public:
  explicit DirectiveRecorder(const CharsetShift& shift) : shift_(shift) {}

  void OnDirective(const DirectiveEvent& event) override {
    Directive d;
    if (event.open != kNone) {
      d.open = shift_.ToOriginal(event.open);
      d.end = shift_.ToOriginal(event.end);
      d.keptFrom = shift_.ToOriginal(event.keptFrom);
      lastAnchor_ = d.open;
    }
    d.anchor = lastAnchor_;
    d.delimiter = std::string(event.delimiter);
    d.rawName = std::string(event.rawName);
    d.kind = event.kind;
    d.font = event.font;
    d.fieldNumber = event.fieldNumber;
    d.name = std::string(event.name);
    directives.push_back(std::move(d));
  }

  void OnUnclosed(std::size_t open) override {
    unclosed = true;
    unclosedAt = open != kNone ? shift_.ToOriginal(open) : lastAnchor_;
  }

  std::vector<Directive> directives;
  bool unclosed = false;
  std::size_t unclosedAt = 0;

 private:
  const CharsetShift& shift_;
  std::size_t lastAnchor_ = 0;
};

// The sections as the merge finds them at the start: the first two directives of each field.
struct SectionSpan {
  std::size_t openIndex = kNone;
  std::size_t closeIndex = kNone;
  std::size_t count = 0;
};

enum class LineClass { kEmpty, kComment, kOemSwitch, kAnsiSwitch, kParam, kRecord, kBadField };

// What one data line is, from the line callback, and what the merge did with it.
struct LineRecord {
  std::int32_t number = 0;
  LineClass lineClass = LineClass::kEmpty;
  std::int32_t field = 0;
  std::string name;  // parameter line: its name
  std::size_t paramCount = 0;
};

class Checker {
 public:
  Checker(const CheckRequest& request, Platform& platform, std::ostream& out)
      : request_(request), platform_(platform), out_(out) {}

  int Run();
  // The facts the repair works from, after Run.
  void HandOver(TemplateFacts& facts);
  bool TemplateRead() const { return positions_ != nullptr; }

 private:
  bool ReadWhole(const std::string& fileName, std::string& text);
  void Add(int fileOrder, std::size_t offsetOrLine, Severity severity, std::string text);
  void AddAt(std::size_t templateOffset, Severity severity, std::string text) {
    Add(0, templateOffset, severity, std::move(text));
  }
  void AddLine(std::int32_t line, Severity severity, std::string text) {
    Add(1, static_cast<std::size_t>(line), severity, std::move(text));
  }
  std::string TemplatePlace(std::size_t offset) const;

  void CompileTemplate();
  void Spans(std::vector<DirectiveSpan>& spans, std::vector<SectionEnds>& sections) const;
  void ListDirectives();
  void CheckTemplate();
  void RunData();
  void OnDataLine(std::int32_t number, const std::string& line);
  void ClassifyLine(std::int32_t number, const std::string& line);
  void OnMergeStep(const MergeStep& step);
  // Prints the trace line of the line before and clears it.
  void EndLine();
  bool HasSectionFrom(std::int32_t field, std::size_t front);
  std::int32_t SectionNumberAt(std::size_t offset) const;
  friend class MergeRecorder;
  void CheckLookAlikes(std::int32_t number, const std::string& line, std::int32_t field);
  void CheckEncoding(std::int32_t number, const std::string& line);
  void FinishDataChecks();
  void PrintDiagnostics();

  // A parameter's broken-name hint, when formatting left control-word letters in it.
  std::string BrokenNameHint(const std::string& name) const;
  // For a name the template lacks: where a broken name would have read as it, or empty.
  std::string BrokenSource(const std::string& plain) const;
  // For a name the template lacks: a template name one slip away, or empty.
  std::string SimilarTemplateName(const std::string& plain);
  // For a template name no line sets: a name the data sets one slip away, or empty.
  std::string SimilarDataName(const std::string& name);
  // Whether every directive of the parameter lies inside a section body.
  bool OnlyInsideSections(const std::string& name);
  std::set<std::int32_t> fieldsWithRecords_;
  std::size_t slipSearches_ = 0;

  const CheckRequest& request_;
  Platform& platform_;
  std::ostream& out_;

  std::string original_;
  std::string compiled_;
  bool rtfMode_ = false;
  std::unique_ptr<CharsetShift> shift_;
  std::unique_ptr<TextPositions> positions_;
  std::vector<Directive> directives_;
  bool unclosed_ = false;
  std::size_t unclosedAt_ = 0;
  std::map<std::int32_t, SectionSpan> fields_;
  // Parameter name -> indices of its directives.
  std::map<std::string, std::vector<std::size_t>> params_;
  // Parameter name -> fields whose section body holds it.
  std::map<std::string, std::set<std::int32_t>> paramSections_;
  // Name -> what stripping every control word gives, for names formatting broke.
  std::map<std::string, std::string> brokenNames_;
  // The code page the template declares: "\ansicpg" in RTF, "charset=" in other text; 0 for
  // none, -1 for one not known here. 65001 is UTF-8.
  std::int32_t declaredCodePage_ = 0;
  std::string declaredCodePageText_;
  std::size_t declaredCodePageAt_ = 0;
  void FindDeclaredCodePage();

  // Data side.
  bool oemMode_ = false;
  std::map<std::string, std::int32_t> setByParamLine_;  // name -> first line
  std::map<std::string, std::int32_t> setByRecord_;     // name -> first line
  std::map<std::int32_t, std::vector<std::int32_t>> recordsWithoutSection_;
  std::map<std::pair<std::int32_t, std::string>, std::vector<std::int32_t>> fieldNotInSection_;
  std::set<std::string> reportedAbsent_;
  std::set<std::string> checkedInsideOnly_;  // each name is looked at once
  bool highBytesSeen_ = false;
  bool highBytesUtf8_ = true;
  std::int32_t firstHighLine_ = 0;
  std::int32_t firstUtf8Line_ = 0;
  std::size_t lineCount_ = 0;
  std::size_t paramLines_ = 0;
  std::size_t recordLines_ = 0;

  // The line being handled, for the trace and for records lost to an earlier line.
  struct Pending {
    bool active = false;
    std::int32_t number = 0;
    std::string label;
    std::string what;
    std::int32_t field = 0;
    std::vector<std::string> names;
  };
  Pending pending_;
  std::string finishWhat_;
  // Offsets of each field's marker in the compiled template, found when first needed.
  std::map<std::int32_t, std::vector<std::size_t>> markerOffsets_;
  // Field -> the line whose step took its section out of the template.
  std::map<std::int32_t, std::int32_t> sectionLeftAt_;
  std::map<std::int32_t, bool> sectionLeftByRecord_;
  // Culprit line -> field -> lines of the records lost.
  std::map<std::int32_t, std::map<std::int32_t, std::vector<std::int32_t>>> lostRecords_;

  std::vector<Diagnostic> diagnostics_;
};

class MergeRecorder : public MergeObserver {
 public:
  explicit MergeRecorder(Checker& checker) : checker_(checker) {}
  void OnMergeStep(const MergeStep& step) override { checker_.OnMergeStep(step); }

 private:
  Checker& checker_;
};

bool Checker::ReadWhole(const std::string& fileName, std::string& text) {
  FileId file = kNoFile;
  FileKey key;
  if (platform_.OpenFile(fileName, FileMode::kReadExisting, &file, &key) != 0) return false;
  char block[4096];
  bool ok = true;
  while (true) {
    bool atEnd = false;
    if (platform_.AtEnd(file, &atEnd) != 0) {
      ok = false;
      break;
    }
    if (atEnd) break;
    std::size_t got = 0;
    if (platform_.ReadFile(file, block, sizeof block, &got) != 0) {
      ok = false;
      break;
    }
    if (got == 0) break;
    text.append(block, got);
  }
  platform_.CloseFile(file);
  return ok;
}

void Checker::Add(int fileOrder, std::size_t offsetOrLine, Severity severity, std::string text) {
  Diagnostic d;
  d.fileOrder = fileOrder;
  if (fileOrder == 0) {
    d.line = positions_->Line(offsetOrLine);
    d.column = positions_->Column(offsetOrLine);
  } else {
    d.line = offsetOrLine;
    d.column = 1;
  }
  d.sequence = diagnostics_.size();
  d.severity = severity;
  d.text = std::move(text);
  diagnostics_.push_back(std::move(d));
}

std::string Checker::TemplatePlace(std::size_t offset) const {
  return request_.templateFile + ":" + std::to_string(positions_->Line(offset)) + ":" +
         std::to_string(positions_->Column(offset));
}

void Checker::CompileTemplate() {
  std::string text = original_;
  std::string delimiter = "#";
  PrepareTemplate(text, delimiter, rtfMode_);
  shift_ = std::make_unique<CharsetShift>(original_, kCharsetFrom, kCharsetTo);
  DirectiveRecorder recorder(*shift_);
  const EngineError code = CompileDirectives(text, rtfMode_, delimiter, platform_, &recorder);
  directives_ = std::move(recorder.directives);
  unclosed_ = code == kErrStructure && recorder.unclosed;
  unclosedAt_ = recorder.unclosedAt;
  compiled_ = std::move(text);
}

std::string KindText(const Directive& d, std::size_t occurrence) {
  std::string kind;
  if (d.font) kind = "FONT=" + Shown(std::string_view(d.rawName).substr(5)) + ", then ";
  switch (d.kind) {
    case DirectiveKind::kEscape:
      kind += "escaped delimiter";
      break;
    case DirectiveKind::kDelimiter:
      kind += "delimiter change to " + Quoted(d.name);
      break;
    case DirectiveKind::kField:
      if (d.fieldNumber < 1) {
        kind += "field " + std::to_string(d.fieldNumber) + " (no section)";
      } else {
        const std::string n = std::to_string(d.fieldNumber);
        kind += "field " + n +
                (occurrence == 0   ? ", opens section " + n
                 : occurrence == 1 ? ", closes section " + n
                                   : " again, outside section " + n);
      }
      break;
    case DirectiveKind::kDate:
      kind += "DATE";
      break;
    case DirectiveKind::kTime:
      kind += "TIME";
      break;
    case DirectiveKind::kPageBreak:
      kind += "EOP";
      break;
    case DirectiveKind::kParameter:
      kind += d.name.empty() ? "parameter with an empty name" : "parameter " + Shown(d.name);
      break;
  }
  return kind;
}

void Checker::ListDirectives() {
  out_ << request_.templateFile << ": " << (rtfMode_ ? "RTF" : "plain") << " template, "
       << directives_.size() << (directives_.size() == 1 ? " directive" : " directives") << "\n";
  std::map<std::int32_t, std::size_t> seen;
  for (std::size_t i = 0; i < directives_.size(); ++i) {
    const Directive& d = directives_[i];
    std::size_t occurrence = 0;
    if (d.kind == DirectiveKind::kField && d.fieldNumber >= 1) occurrence = seen[d.fieldNumber]++;
    std::string place = std::to_string(positions_->Line(d.anchor)) + ":" +
                        std::to_string(positions_->Column(d.anchor));
    std::string raw;
    if (d.open != kNone) {
      raw = Shown(std::string_view(original_).substr(d.open, d.end - d.open));
    } else {
      raw = Shown(d.delimiter + d.rawName + d.delimiter) + " (from the text before it)";
    }
    std::string kind = KindText(d, occurrence);
    if (d.kind == DirectiveKind::kParameter) {
      for (const auto& [n, span] : fields_) {
        if (span.count >= 2 && i > span.openIndex && i < span.closeIndex)
          kind += ", in section " + std::to_string(n);
      }
    }
    out_ << "  " << place << std::string(place.size() < 9 ? 9 - place.size() : 1, ' ') << kind
         << std::string(kind.size() < 32 ? 32 - kind.size() : 1, ' ') << raw;
    if (d.kind == DirectiveKind::kField && rtfMode_ && d.open != kNone && d.keptFrom > d.end) {
      out_ << "  drops \""
           << Shown(std::string_view(original_).substr(d.end, d.keptFrom - d.end), kDropShown)
           << "\"";
    }
    out_ << "\n";
  }
  if (unclosed_) {
    const std::string place = std::to_string(positions_->Line(unclosedAt_)) + ":" +
                              std::to_string(positions_->Column(unclosedAt_));
    const std::string kind = "never closed";
    const std::string_view rest = std::string_view(original_).substr(unclosedAt_);
    out_ << "  " << place << std::string(place.size() < 9 ? 9 - place.size() : 1, ' ') << kind
         << std::string(32 - kind.size(), ' ') << Shown(rest.substr(0, rest.find('\n'))) << "\n";
  }
}

void Checker::CheckTemplate() {
  if (unclosed_) {
    AddAt(unclosedAt_, Severity::kError,
          "this directive is never closed; the engine stops with code 7 (\"Error of data or "
          "template structure\") and writes an empty report");
  }
  // Charset declarations the engine switches.
  const auto& charsets = shift_->Occurrences();
  if (!charsets.empty()) {
    AddAt(charsets.front(), Severity::kNote,
          std::to_string(charsets.size()) +
              (charsets.size() == 1 ? " charset declaration" : " charset declarations") +
              " \"\\fcharset0\" (Western) will be written as \"\\fcharset204\" (Cyrillic)");
  }
  FindDeclaredCodePage();

  // Sections: the first two directives of each field number.
  for (std::size_t i = 0; i < directives_.size(); ++i) {
    const Directive& d = directives_[i];
    if (d.kind == DirectiveKind::kField) {
      if (d.fieldNumber < 1) {
        AddAt(d.anchor, Severity::kNote,
              std::string("field ") + std::to_string(d.fieldNumber) + " makes no section" +
                  (rtfMode_ ? "; it still drops text after it" : ""));
        continue;
      }
      SectionSpan& span = fields_[d.fieldNumber];
      if (span.count == 0) span.openIndex = i;
      if (span.count == 1) span.closeIndex = i;
      ++span.count;
    } else if (d.kind == DirectiveKind::kParameter) {
      params_[d.name].push_back(i);
    }
  }
  const SectionSpan* first = nullptr;
  const std::size_t firstFieldIndex =
      fields_.empty() ? kNone
                      : std::min_element(fields_.begin(), fields_.end(), [](auto& a, auto& b) {
                          return a.second.openIndex < b.second.openIndex;
                        })->second.openIndex;
  bool anySection = false;
  for (const auto& [n, span] : fields_) {
    const std::string number = std::to_string(n);
    const Directive& opening = directives_[span.openIndex];
    if (span.count == 1) {
      AddAt(opening.anchor, Severity::kError,
            "the field directive of field " + number + " is written only once: section " + number +
                " never closes, so every record of field " + number + " is dropped");
    } else if (span.count > 2) {
      AddAt(opening.anchor, Severity::kWarning,
            "field " + number + " is written " + std::to_string(span.count) +
                " times; only the first two enclose section " + number);
    }
    if (n > 999) {
      AddAt(opening.anchor, Severity::kWarning,
            "field " + number + " can never receive records: data lines name fields 1 to 999");
    }
    if (span.count >= 2) {
      anySection = true;
      if (n == 1) first = &span;
    }
  }
  // Overlapping and nested sections, and sections before that of field 1.
  for (const auto& [n, span] : fields_) {
    if (span.count < 2) continue;
    for (const auto& [m, other] : fields_) {
      if (other.count < 2 || m == n) continue;
      if (other.openIndex > span.openIndex && other.openIndex < span.closeIndex) {
        const Directive& at = directives_[other.openIndex];
        if (other.closeIndex > span.closeIndex) {
          AddAt(at.anchor, Severity::kError,
                "section " + std::to_string(m) + " overlaps section " + std::to_string(n) +
                    ": it opens inside it and closes after it");
        } else {
          AddAt(at.anchor, Severity::kWarning,
                "section " + std::to_string(m) + " lies inside section " + std::to_string(n) +
                    ": its records are written on their own, never inside the copies of "
                    "section " +
                    std::to_string(n));
        }
      }
    }
  }
  if (anySection && first == nullptr) {
    AddAt(directives_[firstFieldIndex].anchor, Severity::kWarning,
          "there is no section of field 1, so no record writes the template head: the records "
          "come first and the head follows them at the end, unless a parameter line pulls it "
          "forward");
  }
  if (first != nullptr) {
    for (const auto& [m, other] : fields_) {
      if (m == 1 || other.count < 2 || other.openIndex > first->openIndex) continue;
      const std::string number = std::to_string(m);
      AddAt(directives_[other.openIndex].anchor, Severity::kWarning,
            "section " + number +
                " comes before section 1: the first record line moves the template head up to "
                "section 1 and section " +
                number + " goes with it; records of field " + number + " after that line are lost");
    }
  }
  if (rtfMode_) {
    std::vector<DirectiveSpan> spans;
    std::vector<SectionEnds> sections;
    Spans(spans, sections);
    for (const SectionFault& fault : FindSectionFaults(original_, spans, sections)) {
      AddAt(directives_[fault.directiveIndex].anchor, Severity::kWarning,
            SectionFaultText(fault, positions_->Line(fault.place)));
    }
  }
  // Which sections hold each parameter.
  for (const auto& [n, span] : fields_) {
    if (span.count < 2) continue;
    for (std::size_t i = span.openIndex + 1; i < span.closeIndex; ++i) {
      if (directives_[i].kind == DirectiveKind::kParameter)
        paramSections_[directives_[i].name].insert(n);
    }
  }
  // A replacement that holds the delimiter opens a directive of its own.
  for (std::size_t i = 0; i < directives_.size(); ++i) {
    const Directive& d = directives_[i];
    if (d.open != kNone || (i > 0 && directives_[i - 1].open == kNone)) continue;
    AddAt(d.anchor, Severity::kWarning,
          "what this directive is replaced by holds the delimiter " + Quoted(d.delimiter) +
              " again, so it opens the directive " + Quoted(d.delimiter + d.rawName + d.delimiter) +
              " that is not in the template text");
  }
  // In RTF a field directive drops the text up to the next "}": say so when a reader would miss it.
  if (rtfMode_) {
    for (const Directive& d : directives_) {
      if (d.kind != DirectiveKind::kField || d.open == kNone || d.keptFrom <= d.end) continue;
      const std::string_view dropped =
          std::string_view(original_).substr(d.end, d.keptFrom - d.end);
      const std::string seen = VisibleRtfText(dropped);
      if (seen.find_first_not_of(" \t") != kNone) {
        AddAt(d.anchor, Severity::kWarning,
              "this field directive drops the text " + Quoted(seen) +
                  " that follows it: the drop ends only at the next \"}\" or directive");
      }
      const std::string tableWord = TableControlWord(dropped);
      if (!tableWord.empty()) {
        AddAt(d.anchor, Severity::kWarning,
              "this field directive drops the table control word " + Quoted(tableWord) +
                  " that follows it, so the table's rows come out broken: write the field "
                  "directive directly before another directive");
      }
    }
  }
  // In plain text a name never holds a line break: a lone delimiter paired with a later one.
  if (!rtfMode_) {
    for (const Directive& d : directives_) {
      if (d.kind == DirectiveKind::kParameter && d.open != kNone && d.rawName.find('\n') != kNone) {
        AddAt(d.anchor, Severity::kWarning,
              "this directive runs over a line break: a delimiter in the text may have paired "
              "with the next one (write it twice for the character itself)");
      }
    }
  }
  // Names that look like keywords or field directives but are parameters.
  for (const auto& [name, indices] : params_) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    const Directive& d = directives_[indices.front()];
    std::string hint;
    if (upper != name && (upper == "DATE" || upper == "TIME" || upper == "EOP")) {
      hint = "the keyword " + upper + " is written in upper case";
    } else if (upper.size() > 1 && upper != name && (upper.front() == 'D' || upper.back() == 'D') &&
               std::count(upper.begin(), upper.end(), 'D') == 1 &&
               upper.find_first_not_of("0123456789D") == kNone) {
      hint = "a field directive is written with an upper-case D";
    } else if (!name.empty() && name.find_first_not_of("0123456789") == kNone) {
      hint = "a field directive needs a D before or after the digits";
    } else if (!d.font && d.rawName.size() >= 5 && d.rawName[4] == '=' &&
               (d.rawName[0] | 0x20) == 'f' && (d.rawName[1] | 0x20) == 'o' &&
               (d.rawName[2] | 0x20) == 'n' && (d.rawName[3] | 0x20) == 't') {
      hint = "a font directive begins with FONT= in upper case";
    }
    if (!hint.empty()) {
      AddAt(d.anchor, Severity::kNote,
            Quoted(name) + " is a parameter: " + hint +
                (indices.size() > 1 ? " (" + std::to_string(indices.size()) + " directives)" : ""));
    }
  }
  // Names that formatting broke, and empty names.
  for (const auto& [name, indices] : params_) {
    const Directive& d = directives_[indices.front()];
    if (name.empty()) {
      AddAt(d.anchor, Severity::kWarning,
            "this parameter's name is empty once its formatting is cleaned out: no data line can "
            "fill it");
      continue;
    }
    if (d.rawName.find('\\') == kNone && d.rawName.find('{') == kNone) continue;
    if (d.rawName.find("\\'") != kNone) continue;
    const std::string stripped = StripControlWords(d.rawName);
    if (!stripped.empty() && stripped != name) brokenNames_[name] = stripped;
  }
}

void Checker::FindDeclaredCodePage() {
  const std::string_view text(original_);
  if (rtfMode_) {
    const std::size_t at = text.find("\\ansicpg");
    if (at == kNone) return;
    std::size_t i = at + 8;
    std::int32_t page = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && page < 100000)
      page = page * 10 + (text[i++] - '0');
    declaredCodePage_ = page;
    declaredCodePageText_ = "code page " + std::to_string(page);
    declaredCodePageAt_ = at;
    return;
  }
  std::string lower(text.substr(0, 64 * 1024));
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  const std::size_t at = lower.find("charset=");
  if (at == kNone) return;
  std::size_t from = at + 8;
  if (from < lower.size() && (lower[from] == '"' || lower[from] == '\'')) ++from;
  std::size_t to = from;
  while (to < lower.size() &&
         (IsNameByte(static_cast<unsigned char>(lower[to])) || lower[to] == '-')) {
    ++to;
  }
  const std::string name = lower.substr(from, to - from);
  if (name.empty()) return;
  declaredCodePageAt_ = at;
  declaredCodePageText_ = "charset " + std::string(text.substr(from, to - from));
  if (name == "utf-8" || name == "utf8") {
    declaredCodePage_ = 65001;
  } else if (name == "windows-1251" || name == "cp1251" || name == "x-cp1251") {
    declaredCodePage_ = 1251;
  } else {
    declaredCodePage_ = -1;
  }
}

void Checker::RunData() {
  FileId dataFile = kNoFile;
  FileKey key;
  if (platform_.OpenFile(request_.dataFile, FileMode::kReadExisting, &dataFile, &key) != 0) {
    AddLine(0, Severity::kError, "cannot open the data file");
    return;
  }
  ParamStore store;
  MergeState merge(compiled_, store, rtfMode_, ReportSink{platform_, kNoFile});
  MergeRecorder recorder(*this);
  merge.observer = &recorder;
  if (request_.trace) out_ << request_.dataFile << ": what the merge does with each line\n";
  std::int32_t lineNumber = 0;
  const LineCallback callback = [this](std::int32_t number, const std::string& line) {
    OnDataLine(number, line);
    return 0;
  };
  DataPhase phase{platform_, dataFile, callback, lineNumber, merge, rtfMode_};
  const EngineError code = RunDataPhase(phase);
  platform_.CloseFile(dataFile);
  if (code == kErrFieldNumber) pending_.what = "stops the run with code 5: field out of range";
  EndLine();
  if (request_.trace && !finishWhat_.empty()) out_ << "      -  " << finishWhat_ << "\n";
  if (code == kErrDataFile) {
    AddLine(lineNumber, Severity::kError, "the data file could not be read past this line");
  }
  lineCount_ = static_cast<std::size_t>(lineNumber);
  out_ << request_.dataFile << ": " << lineCount_ << (lineCount_ == 1 ? " line" : " lines") << ", "
       << paramLines_ << (paramLines_ == 1 ? " parameter line" : " parameter lines") << ", "
       << recordLines_ << (recordLines_ == 1 ? " record line" : " record lines") << "\n";
  FinishDataChecks();
}

void Checker::OnDataLine(std::int32_t number, const std::string& line) {
  EndLine();
  pending_.active = true;
  pending_.number = number;
  ClassifyLine(number, line);
}

void Checker::ClassifyLine(std::int32_t number, const std::string& line) {
  const bool readInOemMode = oemMode_;
  if (line.empty()) {
    pending_.label = "empty";
    return;
  }
  if (line[0] == '#') {
    pending_.label = "comment";
    return;
  }
  if (line.compare(0, 5, "|DOS:") == 0) {
    oemMode_ = true;
    pending_.label = "|DOS:";
    pending_.what = "OEM code page from the next line";
    return;
  }
  if (line.compare(0, 5, "|WIN:") == 0) {
    oemMode_ = false;
    pending_.label = "|WIN:";
    pending_.what = "ANSI code page from the next line";
    return;
  }
  if (!readInOemMode) CheckEncoding(number, line);
  std::size_t pos = 0;
  std::string name;
  std::string value;
  std::int32_t field = 0;
  ParseDataLineAt(line, pos, name, value, field, rtfMode_);
  CheckLookAlikes(number, line, field);
  if (field < 0 || field > 999) {
    pending_.label = "record " + std::to_string(field);
    AddLine(number, Severity::kError,
            "field number " + std::to_string(field) +
                " is out of range (0 to 999): the engine stops here with code 5 (\"Picture file "
                "is erroneous\"); later lines are not merged");
    return;
  }
  if (field == 0) {
    pending_.label = "parameter";
    if (name.empty()) {
      pending_.label = "other";
      pending_.what = "sets nothing";
      if (line[0] == '|' && line.find(':') != kNone && line.find(':') + 1 < line.size()) {
        AddLine(number, Severity::kWarning,
                "this parameter line has no name (at least one byte before a second colon), so it "
                "sets nothing");
      }
      return;
    }
    ++paramLines_;
    const std::string plain = MarkerName(name);
    pending_.names.push_back(plain);
    setByParamLine_.try_emplace(plain, number);
    if (params_.find(plain) == params_.end()) {
      if (reportedAbsent_.insert(plain).second) {
        std::string hint = BrokenSource(plain);
        if (hint.empty()) hint = SimilarTemplateName(plain);
        AddLine(
            number, Severity::kWarning,
            "the template has no parameter " + Shown(plain) + "; this line sets nothing" + hint);
      }
    } else if (paramSections_.count(plain) != 0 && checkedInsideOnly_.insert(plain).second) {
      const bool outside = !OnlyInsideSections(plain);
      if (!outside) {
        const std::int32_t n = *paramSections_[plain].begin();
        AddLine(number, Severity::kWarning,
                Shown(plain) + " occurs only inside section " + std::to_string(n) +
                    ": a parameter line never fills a section's copies (give it on the record "
                    "lines, \"|" +
                    std::to_string(n) + ":" + Shown(plain) + ":...\")");
      }
    }
    return;
  }
  ++recordLines_;
  pending_.label = "record " + std::to_string(field);
  pending_.field = field;
  fieldsWithRecords_.insert(field);
  const auto section = fields_.find(field);
  const bool hasSection = section != fields_.end() && section->second.count >= 2;
  std::int32_t unused = 0;
  while (!name.empty()) {
    const std::string plain = MarkerName(name);
    pending_.names.push_back(plain);
    setByRecord_.try_emplace(plain, number);
    if (hasSection) {
      const auto in = paramSections_.find(plain);
      if (in == paramSections_.end() || in->second.count(field) == 0)
        fieldNotInSection_[{field, plain}].push_back(number);
    }
    ParseDataLineAt(line, pos, name, value, unused, rtfMode_);
  }
}

bool Checker::OnlyInsideSections(const std::string& name) {
  const auto sections = paramSections_.find(name);
  if (sections == paramSections_.end()) return false;
  for (const std::size_t index : params_[name]) {
    bool inside = false;
    for (const std::int32_t n : sections->second) {
      const SectionSpan& span = fields_[n];
      if (index > span.openIndex && index < span.closeIndex) inside = true;
    }
    if (!inside) return false;
  }
  return true;
}

bool Checker::HasSectionFrom(std::int32_t field, std::size_t front) {
  auto [spot, added] = markerOffsets_.try_emplace(field);
  if (added) {
    const std::string marker = FieldMarkerText(field);
    for (std::size_t at = compiled_.find(marker); at != kNone;
         at = compiled_.find(marker, at + marker.size())) {
      spot->second.push_back(at);
    }
  }
  const auto& offsets = spot->second;
  const auto first = std::lower_bound(offsets.begin(), offsets.end(), front);
  return offsets.end() - first >= 2;
}

// The number of the field marker that begins at offset.
// 0 when the byte there is not the start of a field marker (a 0x02 byte of the text itself).
std::int32_t Checker::SectionNumberAt(std::size_t offset) const {
  if (offset + 4 > compiled_.size() || compiled_[offset] != '\x02') return 0;
  std::int32_t n = 0;
  for (std::size_t i = offset + 1; i < offset + 4; ++i) {
    const char c = compiled_[i];
    if (c >= '0' && c <= '9') {
      n = n * 16 + (c - '0');
    } else if (c >= 'A' && c <= 'F') {
      n = n * 16 + (c - 'A' + 10);
    } else {
      return 0;
    }
  }
  return n;
}

void Checker::OnMergeStep(const MergeStep& step) {
  std::vector<std::int32_t> taken;
  if (step.headTo > step.headFrom && step.kind != MergeStep::Kind::kFinish) {
    // Sections the move took out of the template, with the records they still had to come.
    for (const auto& [n, span] : fields_) {
      if (n > 999 || span.count < 2 || sectionLeftAt_.count(n) != 0) continue;
      if (HasSectionFrom(n, step.headFrom) && !HasSectionFrom(n, step.headTo)) {
        sectionLeftAt_[n] = pending_.number;
        sectionLeftByRecord_[n] = step.kind != MergeStep::Kind::kParameter;
        taken.push_back(n);
      }
    }
  }
  // Where the head now stands, and the sections it took along.
  std::string to = "moved the rest of the template";
  if (step.headTo < compiled_.size()) {
    const std::int32_t at = SectionNumberAt(step.headTo);
    const auto inside = std::find(taken.begin(), taken.end(), at);
    if (at == 0) {
      to = "moved the template head to a 0x02 byte";
    } else if (inside != taken.end()) {
      taken.erase(inside);
      to = "moved the template head into section " + std::to_string(at) + ", to its closing marker";
    } else {
      to = "moved the template head to section " + std::to_string(at);
    }
  }
  if (!taken.empty()) {
    to += taken.size() == 1 ? " (section " : " (sections ";
    for (std::size_t i = 0; i < taken.size(); ++i) {
      to += (i == 0 ? "" : ", ") + std::to_string(taken[i]);
    }
    to += " with it)";
  }
  const std::string name = pending_.names.empty() ? std::string() : Shown(pending_.names[0]);
  switch (step.kind) {
    case MergeStep::Kind::kParameter:
      if (step.headTo > step.headFrom) {
        pending_.what = "set " + name + ", " + to;
      } else if (step.nameWaiting) {
        pending_.what = "set " + name + " in the text waiting to be written";
      } else {
        pending_.what =
            "stored " + name +
            (params_.count(pending_.names[0]) != 0 ? "; the rest of the template does not hold it"
                                                   : "; the template does not hold it");
      }
      break;
    case MergeStep::Kind::kRecord: {
      std::size_t filled = 0;
      const auto sectionParams = [&](const std::string& plain) {
        const auto in = paramSections_.find(plain);
        return in != paramSections_.end() && in->second.count(step.fieldNumber) != 0;
      };
      std::set<std::string> distinct(pending_.names.begin(), pending_.names.end());
      for (const std::string& plain : distinct) filled += sectionParams(plain) ? 1 : 0;
      std::string what;
      if (step.headTo > step.headFrom) {
        what = to + ", ";
      }
      if (distinct.empty()) {
        pending_.what = what + "appended section " + std::to_string(step.fieldNumber) +
                        " (no fields: an unfilled copy)";
        break;
      }
      what += "appended section " + std::to_string(step.fieldNumber) + " (" +
              (filled == distinct.size()
                   ? std::to_string(filled)
                   : std::to_string(filled) + " of " + std::to_string(distinct.size())) +
              (distinct.size() == 1 ? " field filled)" : " fields filled)");
      pending_.what = what;
      break;
    }
    case MergeStep::Kind::kIgnoredRecord: {
      const auto left = sectionLeftAt_.find(step.fieldNumber);
      if (left != sectionLeftAt_.end()) {
        pending_.what = "ignored: section " + std::to_string(step.fieldNumber) +
                        " left the template at line " + std::to_string(left->second);
        lostRecords_[left->second][step.fieldNumber].push_back(pending_.number);
      } else {
        pending_.what = "ignored: no section " + std::to_string(step.fieldNumber);
        recordsWithoutSection_[step.fieldNumber].push_back(pending_.number);
      }
      break;
    }
    case MergeStep::Kind::kFinish:
      finishWhat_ = std::string(step.headTo > step.headFrom ? "end of data: moved the rest of the "
                                                              "template, filled the stored "
                                                              "parameters and wrote it"
                                                            : "end of data: wrote the text "
                                                              "waiting to be written") +
                    (fields_.empty() ? "" : ", without the bodies of sections left in it");
      break;
  }
}

void Checker::EndLine() {
  if (!pending_.active) return;
  if (request_.trace) {
    std::string number = std::to_string(pending_.number);
    out_ << std::string(number.size() < 7 ? 7 - number.size() : 0, ' ') << number << "  "
         << pending_.label;
    if (!pending_.what.empty()) {
      out_ << std::string(pending_.label.size() < 11 ? 11 - pending_.label.size() : 1, ' ')
           << pending_.what;
    }
    out_ << "\n";
  }
  pending_ = Pending();
}

void Checker::CheckLookAlikes(std::int32_t number, const std::string& line, std::int32_t field) {
  if (line[0] != '|') {
    if (line.find('|') != kNone) {
      AddLine(number, Severity::kWarning,
              "this line does not begin with \"|\", so it is neither a parameter nor a record "
              "and is ignored");
    }
    return;
  }
  std::string lower = line.substr(0, 5);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower == "|dos:" || lower == "|win:") {
    std::string upper = lower;
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    AddLine(number, Severity::kWarning,
            Quoted(line.substr(0, 5)) + " is no code-page switch (only " + Quoted(upper) +
                " in upper case is); the line is ignored");
    return;
  }
  const std::size_t colon = line.find(':');
  if (colon == kNone) return;
  const std::string numberText = line.substr(1, colon - 1);
  if (field == 0) {
    if (!numberText.empty() && numberText.find_first_not_of('0') != kNone) {
      AddLine(number, Severity::kWarning,
              "the prefix " + Quoted(line.substr(0, colon + 1)) +
                  " is not a field number, so this is a parameter line");
    }
    return;
  }
  const std::string canonical = "|" + std::to_string(field) + ":";
  if (line.compare(0, colon + 1, canonical) == 0) return;
  const bool swallows = line.find(canonical, colon + 1) != kNone;
  AddLine(
      number, swallows ? Severity::kWarning : Severity::kNote,
      "the prefix " + Quoted(line.substr(0, colon + 1)) + " reads as field " +
          std::to_string(field) + "; only the same text " + Quoted(line.substr(0, colon + 1)) +
          " starts the line's further parameters" +
          (swallows ? ", so " + Quoted(canonical) + " later on the line is part of a value" : ""));
}

// Whether the bytes from i start a well-formed UTF-8 sequence of two to four bytes; sets len.
bool Utf8SequenceAt(const std::string& text, std::size_t i, std::size_t& len) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
  } else {
    return false;
  }
  if (i + len > text.size()) return false;
  for (std::size_t k = 1; k < len; ++k) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
  }
  return true;
}

void Checker::CheckEncoding(std::int32_t number, const std::string& line) {
  for (std::size_t i = 0; i < line.size();) {
    if (static_cast<unsigned char>(line[i]) < 0x80) {
      ++i;
      continue;
    }
    if (!highBytesSeen_) {
      highBytesSeen_ = true;
      firstHighLine_ = number;
    }
    std::size_t len = 0;
    if (Utf8SequenceAt(line, i, len)) {
      if (firstUtf8Line_ == 0) firstUtf8Line_ = number;
      i += len;
    } else {
      highBytesUtf8_ = false;
      ++i;
    }
  }
}

void Checker::FinishDataChecks() {
  for (const auto& [culprit, fields] : lostRecords_) {
    for (const auto& [n, lines] : fields) {
      const std::string number = std::to_string(n);
      AddLine(culprit, Severity::kWarning,
              (sectionLeftByRecord_[n]
                   ? "this record line moves the template head up to section 1 and section " +
                         number + " goes with it"
                   : "this parameter line pulls the template past section " + number) +
                  ", which still receives records: " +
                  (lines.size() == 1 ? "the record of " + LineList(lines) + " is lost"
                                     : "the records of " + LineList(lines) + " are lost"));
    }
  }
  if (highBytesSeen_ && highBytesUtf8_ && declaredCodePage_ != 65001) {
    AddLine(firstUtf8Line_, Severity::kWarning,
            "the data reads as UTF-8 (the first such line is this one); Brindale's strings are "
            "single-byte, so its letters would come out garbled: convert the file with "
            "\"iconv -f UTF-8 -t CP1251 " +
                request_.dataFile + " > converted.txt\" and give that file instead");
  } else if (highBytesSeen_ && !highBytesUtf8_ && declaredCodePage_ != 0 &&
             declaredCodePage_ != 1251) {
    AddLine(firstHighLine_, Severity::kWarning,
            "bytes of 0x80 and above are read in ANSI mode and copied as they are, while the "
            "template declares " +
                declaredCodePageText_ + " (" + TemplatePlace(declaredCodePageAt_) +
                "): they will show as that code page's letters");
  }
  for (const auto& [field, lines] : recordsWithoutSection_) {
    const std::string n = std::to_string(field);
    AddLine(lines.front(), Severity::kWarning,
            "the template has no section " + n + ": records of field " + n + " are ignored (" +
                LineList(lines) + ")");
  }
  for (const auto& [key, lines] : fieldNotInSection_) {
    const std::string n = std::to_string(key.first);
    const bool inTemplate = params_.count(key.second) != 0;
    AddLine(lines.front(), Severity::kWarning,
            (inTemplate ? Shown(key.second) + " is not in section " + n +
                              ", so it fills no record's copy (" + LineList(lines) + ")"
                        : "the template has no parameter " + Shown(key.second) +
                              ": this field of records of field " + n + " fills nothing (" +
                              LineList(lines) + ")" + BrokenSource(key.second)));
  }
  // Template parameters no data line sets.
  for (const auto& [name, indices] : params_) {
    if (name.empty()) continue;
    if (setByParamLine_.count(name) != 0 || setByRecord_.count(name) != 0) continue;
    const Directive& d = directives_[indices.front()];
    const auto broken = brokenNames_.find(name);
    if (broken != brokenNames_.end()) continue;  // reported with its hint
    std::string which;
    if (OnlyInsideSections(name)) {
      // A section that receives no record is left out on purpose; its fields need no data.
      for (const std::int32_t n : paramSections_[name]) {
        if (fieldsWithRecords_.count(n) != 0)
          which += (which.empty() ? "" : ", ") + std::to_string(n);
      }
      if (which.empty()) continue;
      which = " (no record of field " + which + " gives it)";
    }
    AddAt(d.anchor, Severity::kWarning,
          "no data line sets the parameter " + Shown(name) + which + SimilarDataName(name));
  }
}

std::string Checker::BrokenSource(const std::string& plain) const {
  for (const auto& [broken, stripped] : brokenNames_) {
    if (stripped == plain) {
      return " (" + TemplatePlace(directives_[params_.at(broken).front()].anchor) + " reads " +
             Quoted(broken) + ": word-processor formatting broke the name)";
    }
  }
  return std::string();
}

std::string Checker::SimilarTemplateName(const std::string& plain) {
  if (++slipSearches_ > kSlipSearches) return std::string();
  for (const auto& [name, indices] : params_) {
    if (name.empty() || setByParamLine_.count(name) != 0) continue;
    if (NameDistance(plain, name, SlipLimit(name)) <= SlipLimit(name)) {
      return "; did you mean " + Shown(name) + " (" +
             TemplatePlace(directives_[indices.front()].anchor) + ")?";
    }
  }
  return std::string();
}

std::string Checker::SimilarDataName(const std::string& name) {
  if (++slipSearches_ > kSlipSearches) return std::string();
  for (const auto* set : {&setByParamLine_, &setByRecord_}) {
    for (const auto& [dataName, line] : *set) {
      if (params_.count(dataName) != 0) continue;
      if (NameDistance(dataName, name, SlipLimit(name)) <= SlipLimit(name)) {
        return " (line " + std::to_string(line) + " of the data sets " + Shown(dataName) + ")";
      }
    }
  }
  return std::string();
}

std::string Checker::BrokenNameHint(const std::string& name) const {
  const auto broken = brokenNames_.find(name);
  if (broken == brokenNames_.end()) return std::string();
  std::string text = "the parameter name " + Quoted(name) +
                     " keeps the letters of RTF control words that a word processor put into "
                     "it; without them it reads " +
                     Quoted(broken->second);
  std::int32_t setAt = 0;
  if (const auto set = setByParamLine_.find(broken->second); set != setByParamLine_.end()) {
    setAt = set->second;
  } else if (const auto field = setByRecord_.find(broken->second); field != setByRecord_.end()) {
    setAt = field->second;
  }
  if (setAt != 0) {
    text +=
        "; did you mean " + Shown(broken->second) + ", set at line " + std::to_string(setAt) + "?";
  }
  return text;
}

void Checker::PrintDiagnostics() {
  for (const auto& [name, stripped] : brokenNames_) {
    AddAt(directives_[params_[name].front()].anchor, Severity::kWarning, BrokenNameHint(name));
  }
  std::stable_sort(diagnostics_.begin(), diagnostics_.end(),
                   [](const Diagnostic& a, const Diagnostic& b) {
                     if (a.fileOrder != b.fileOrder) return a.fileOrder < b.fileOrder;
                     if (a.line != b.line) return a.line < b.line;
                     if (a.column != b.column) return a.column < b.column;
                     return a.sequence < b.sequence;
                   });
  std::size_t counts[3] = {0, 0, 0};
  for (const Diagnostic& d : diagnostics_) {
    ++counts[static_cast<int>(d.severity)];
    const std::string& file = d.fileOrder == 0 ? request_.templateFile : request_.dataFile;
    static const char* const kSeverity[] = {"note", "warning", "error"};
    out_ << file;
    if (d.line != 0) out_ << ":" << d.line << ":" << d.column;
    out_ << ": " << kSeverity[static_cast<int>(d.severity)] << ": " << d.text << "\n";
  }
  auto plural = [](std::size_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
  };
  out_ << plural(counts[2], "error") << ", " << plural(counts[1], "warning") << ", "
       << plural(counts[0], "note") << "\n";
}

void Checker::Spans(std::vector<DirectiveSpan>& spans, std::vector<SectionEnds>& sections) const {
  for (const Directive& d : directives_) {
    DirectiveSpan span;
    span.open = d.open;
    span.end = d.end;
    span.keptFrom = d.keptFrom;
    span.kind = d.kind;
    span.fieldNumber = d.fieldNumber;
    span.delimiter = d.delimiter;
    span.rawName = d.rawName;
    span.name = d.name;
    spans.push_back(std::move(span));
  }
  for (const auto& [n, span] : fields_) {
    if (span.count >= 2) sections.push_back({n, span.openIndex, span.closeIndex});
  }
}

void Checker::HandOver(TemplateFacts& facts) {
  facts.text = original_;
  facts.rtf = rtfMode_;
  facts.unclosed = unclosed_;
  Spans(facts.directives, facts.sections);
  facts.haveData = !request_.dataFile.empty();
  for (const auto* set : {&setByParamLine_, &setByRecord_}) {
    for (const auto& [name, line] : *set) facts.namesSet.insert(name);
  }
}

int Checker::Run() {
  if (!ReadWhole(request_.templateFile, original_)) {
    out_ << request_.templateFile << ": error: cannot read the template file\n";
    return kCheckErrors;
  }
  positions_ = std::make_unique<TextPositions>(original_);
  CompileTemplate();
  CheckTemplate();
  ListDirectives();
  if (!request_.dataFile.empty() && !unclosed_) RunData();
  PrintDiagnostics();
  bool warnings = false;
  for (const Diagnostic& d : diagnostics_) {
    if (d.severity == Severity::kError) return kCheckErrors;
    if (d.severity == Severity::kWarning) warnings = true;
  }
  return warnings ? kCheckWarnings : kCheckClean;
}

}  // namespace

bool ParseCheckArguments(const std::vector<std::string>& arguments, CheckRequest& request,
                         std::string& reason) {
  std::vector<std::string> files;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--trace") {
      request.trace = true;
    } else if (argument == "--fix") {
      if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
        reason = "--fix needs the name of the file to write";
        return false;
      }
      if (!request.fixOutput.empty()) {
        reason = "--fix is given twice";
        return false;
      }
      request.fixOutput = arguments[++i];
    } else if (argument.size() > 1 && argument[0] == '-') {
      reason = "unknown option " + argument;
      return false;
    } else {
      files.push_back(argument);
    }
  }
  if (files.empty() || files.size() > 2) {
    reason = files.empty() ? "no template named" : "too many files named";
    return false;
  }
  if (request.trace && files.size() < 2) {
    reason = "--trace needs a data file";
    return false;
  }
  if (request.trace && !request.fixOutput.empty()) {
    reason = "--trace and --fix do not go together";
    return false;
  }
  request.templateFile = files[0];
  if (files.size() == 2) request.dataFile = files[1];
  return true;
}

int RunCheck(const CheckRequest& request, Platform& platform, std::ostream& out) {
  if (!request.fixOutput.empty()) return RunFix(request, platform, out);
  Checker checker(request, platform, out);
  return checker.Run();
}

bool CollectTemplateFacts(const CheckRequest& request, Platform& platform, TemplateFacts& facts) {
  CheckRequest quiet = request;
  quiet.trace = false;
  quiet.fixOutput.clear();
  std::ostringstream discarded;
  Checker checker(quiet, platform, discarded);
  checker.Run();
  if (!checker.TemplateRead()) return false;
  checker.HandOver(facts);
  return true;
}

std::string StripControlWords(std::string_view raw) {
  std::string kept;
  for (std::size_t i = 0; i < raw.size();) {
    const auto c = static_cast<unsigned char>(raw[i]);
    if (c == '\\' && i + 1 < raw.size()) {
      const auto next = static_cast<unsigned char>(raw[i + 1]);
      if (IsLetter(next)) {
        i += 1;
        while (i < raw.size() && IsLetter(static_cast<unsigned char>(raw[i]))) ++i;
        if (i < raw.size() && raw[i] == '-') ++i;
        while (i < raw.size() && raw[i] >= '0' && raw[i] <= '9') ++i;
        if (i < raw.size() && raw[i] == ' ') ++i;
      } else if (next == '\'') {
        i += 4;  // a hex escape: never a name byte
      } else {
        i += 2;  // a control symbol
      }
      continue;
    }
    if (IsNameByte(c)) kept += static_cast<char>(c);
    ++i;
  }
  return kept;
}

TextPositions::TextPositions(std::string_view text) {
  lineStarts_.push_back(0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      lineStarts_.push_back(i + 1);
    }
  }
}

std::size_t TextPositions::Line(std::size_t offset) const {
  return static_cast<std::size_t>(std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset) -
                                  lineStarts_.begin());
}

std::size_t TextPositions::Column(std::size_t offset) const {
  return offset - lineStarts_[Line(offset) - 1] + 1;
}

CharsetShift::CharsetShift(std::string_view original, std::string_view from, std::string_view to)
    : fromSize_(from.size()), toSize_(to.size()) {
  if (from.empty()) return;
  for (std::size_t at = original.find(from); at != kNone;
       at = original.find(from, at + from.size())) {
    preparedStarts_.push_back(at + occurrences_.size() * (toSize_ - fromSize_));
    occurrences_.push_back(at);
  }
}

std::size_t CharsetShift::ToOriginal(std::size_t prepared) const {
  // Every occurrence before the offset grew by the difference of the two texts.
  const auto after = std::upper_bound(preparedStarts_.begin(), preparedStarts_.end(), prepared);
  if (after == preparedStarts_.begin()) return prepared;
  const auto k = static_cast<std::size_t>(after - preparedStarts_.begin()) - 1;
  const std::size_t into = prepared - preparedStarts_[k];
  if (into < toSize_) return occurrences_[k] + std::min(into, fromSize_);
  return prepared - (k + 1) * (toSize_ - fromSize_);
}

}  // namespace brindale
