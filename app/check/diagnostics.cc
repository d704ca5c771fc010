/*
 * Gathers findings about a template and its data file, then sorts, prints and totals them and
 * derives the exit code. The adding methods fill one shared list, and printing and the exit code
 * both read it, so they come after the checks. The text helpers below make raw bytes, names and
 * line numbers readable inside the messages.
 */
#include "app/check/diagnostics.h"

#include <algorithm>

#include "app/check/check_request.h"
#include "engine/probe.h"

namespace brindale {
namespace {

// A finding about many lines lists at most this many of them.
constexpr std::size_t kListedLinesLimit = 8;

}  // namespace

void Diagnostics::AddAt(std::size_t templateOffset, Severity severity, std::string text) {
  Diagnostic d;
  d.line = positions_.Line(templateOffset);
  d.column = positions_.Column(templateOffset);
  // The list only grows, so its size is a unique, rising number, even for findings added after a
  // sort.
  d.sequence = list_.size();
  d.severity = severity;
  d.text = std::move(text);
  list_.push_back(std::move(d));
}

void Diagnostics::AddLine(std::int32_t line, Severity severity, std::string text) {
  Diagnostic d;
  d.inData = true;
  d.line = static_cast<std::size_t>(line);
  d.column = 1;
  d.sequence = list_.size();
  d.severity = severity;
  d.text = std::move(text);
  list_.push_back(std::move(d));
}

// Line and column stay 0, which sorts the finding ahead of the template's placed ones.
void Diagnostics::AddTemplateFile(Severity severity, std::string text) {
  Diagnostic d;
  d.sequence = list_.size();
  d.severity = severity;
  d.text = std::move(text);
  list_.push_back(std::move(d));
}

void Diagnostics::Print(std::ostream& out, const std::string& templateFile,
                        const std::string& dataFile) {
  // At the first difference, b.inData is true exactly when a belongs to the template, which puts
  // template findings first.
  std::stable_sort(list_.begin(), list_.end(), [](const Diagnostic& a, const Diagnostic& b) {
    if (a.inData != b.inData) return b.inData;
    if (a.line != b.line) return a.line < b.line;
    if (a.column != b.column) return a.column < b.column;
    return a.sequence < b.sequence;
  });
  // Indexed by Severity, as kSeverity is: reordering the enum means changing both and the totals
  // below.
  std::size_t counts[3] = {0, 0, 0};
  static const char* const kSeverity[] = {"note", "warning", "error"};
  for (const Diagnostic& d : list_) {
    ++counts[static_cast<int>(d.severity)];
    out << (d.inData ? dataFile : templateFile);
    if (d.line != 0) out << ":" << d.line << ":" << d.column;
    out << ": " << kSeverity[static_cast<int>(d.severity)] << ": " << d.text << "\n";
  }
  auto plural = [](std::size_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
  };
  out << plural(counts[2], "error") << ", " << plural(counts[1], "warning") << ", "
      << plural(counts[0], "note") << "\n";
}

int Diagnostics::ExitCode() const {
  bool warnings = false;
  for (const Diagnostic& d : list_) {
    if (d.severity == Severity::kError) return kCheckErrors;
    // Only remembered, because a later error outranks it; notes alone leave the result clean.
    if (d.severity == Severity::kWarning) warnings = true;
  }
  return warnings ? kCheckWarnings : kCheckClean;
}

std::string Shown(std::string_view text, std::size_t limit) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Tested before each byte, so an escape begun at 59 of 60 still goes in whole, giving 63
    // characters before the dots.
    if (out.size() >= limit) {
      out += "...";
      break;
    }
    // Unsigned, so that bytes of 0x80 and above cannot turn negative and index outside the hex
    // digits.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c >= 0x7F) {
      out += "\\x";
      out += kUpperHexDigits[c >> 4];
      out += kUpperHexDigits[c & 0x0F];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string Quoted(std::string_view text) {
  // Built in steps: GCC 12 at -O3 warns falsely (-Wrestrict) about "\"" + std::string.
  std::string quoted(1, '"');
  quoted += Shown(text);
  quoted += '"';
  return quoted;
}

std::string ShownName(std::string_view name) {
  return name.empty() || name.find(' ') != std::string_view::npos ? Quoted(name) : Shown(name);
}

std::string LineList(const std::vector<std::int32_t>& lines) {
  std::string out;
  const std::size_t shown = std::min(lines.size(), kListedLinesLimit);
  for (std::size_t i = 0; i < shown; ++i) {
    // In a cut list this "and" never comes up: nine lines give eight with commas, then "and 1
    // more".
    if (i > 0) out += i + 1 == lines.size() ? " and " : ", ";
    out += std::to_string(lines[i]);
  }
  if (lines.size() > shown) out += " and " + std::to_string(lines.size() - shown) + " more";
  return (lines.size() == 1 ? "line " : "lines ") + out;
}

}  // namespace brindale
