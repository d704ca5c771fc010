// The directive compiler: one left-to-right pass that turns each delimited name into its
// replacement (escape, marker, date, time, page break) and rescans the replacement. The output
// is written into the text's own memory behind the read position; a replacement that must be
// rescanned is written back into the free space just before the unread input, so the pass stays
// linear.
#include "engine/directive_compiler.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/markers.h"

namespace brindale {
namespace {

// A step that removes part of a name keeps at most this much of what follows it.
constexpr std::size_t kNameTailLimit = 4096;
constexpr std::size_t kSlack = kCompileRoom;

bool IsDecimalDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

// A name of digits alone is an ordinary parameter: a stray number must not swallow RTF text.
bool IsFieldName(std::string_view name, std::int32_t* number) {
  if (name.empty() || std::count(name.begin(), name.end(), 'D') != 1) return false;
  const bool leading = name.front() == 'D';
  if (!leading && name.back() != 'D') return false;
  const std::size_t digitsFrom = leading ? 1 : 0;
  const std::size_t digitsTo = leading ? name.size() : name.size() - 1;
  for (std::size_t i = digitsFrom; i < digitsTo; ++i) {
    if (!IsDecimalDigit(name[i])) return false;
  }
  // A leading "D" reads at most three digits; further ones are ignored.
  *number = leading ? ToIntOrZero(name.substr(1, 3)) : ToIntOrZero(name.substr(0, name.size() - 1));
  return true;
}

namespace {

std::string TwoDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

// The first '}' at or after from. Queries at or after every position written back so far read
// text that never changed, so a previous answer that lies ahead of them still holds; without
// this, many field directives before a distant (or missing) brace would make the pass quadratic.
class BraceFinder {
 public:
  explicit BraceFinder(const std::string& text) : text_(text) {}

  // The unread text from position on has moved gap bytes on; nothing before it is asked again.
  void Moved(std::size_t position, std::size_t gap) {
    if (!valid_ || (cachedAt_ != std::string::npos && cachedAt_ < position)) return;
    // No brace lies between the old start and the answer, so none between position and it.
    cachedFrom_ = std::max(cachedFrom_, position) + gap;
    if (cachedAt_ != std::string::npos) cachedAt_ += gap;
  }

  std::size_t Find(std::size_t from, std::size_t writtenUpTo) {
    if (from < writtenUpTo) return text_.find('}', from);
    if (valid_ && cachedFrom_ <= from && (cachedAt_ == std::string::npos || cachedAt_ >= from)) {
      return cachedAt_;
    }
    valid_ = true;
    cachedFrom_ = from;
    cachedAt_ = text_.find('}', from);
    return cachedAt_;
  }

 private:
  const std::string& text_;
  bool valid_ = false;
  std::size_t cachedFrom_ = 0;
  std::size_t cachedAt_ = std::string::npos;
};

// Where the text kept after a field directive begins, in RTF mode. from is the first byte after
// the directive's closing delimiter.
std::size_t EndOfFieldDrop(const std::string& text, std::size_t from, const std::string& delimiter,
                           std::size_t writtenUpTo, BraceFinder& braces) {
  if (from < text.size() && text[from] == '}') ++from;
  const std::size_t brace = braces.Find(from, writtenUpTo);
  if (brace == std::string::npos) return from;
  // A delimiter that begins before the brace stops the drop there.
  const std::string_view window =
      std::string_view(text).substr(from, brace - from + delimiter.size() - 1);
  const std::size_t delimiterAt = window.find(delimiter);
  return delimiterAt == std::string_view::npos ? brace : from + delimiterAt;
}

// The compiled text, written into the input's own memory behind the read position. Most
// directives are no longer than what replaces them; where output would reach input not yet read,
// that input moves further back (a gap), so the template is held once, not twice, whatever it
// holds.
class CompiledText {
 public:
  explicit CompiledText(std::string& input) : input_(input) {}

  // input[from, from + size), where from is not before the read position.
  void Copy(std::size_t from, std::size_t size) {
    std::memmove(input_.data() + written_, input_.data() + from, size);
    written_ += size;
  }
  // text, with reading going on at readFrom. Returns how far the unread input moved.
  std::size_t Add(const std::string& text, std::size_t readFrom) {
    const std::size_t gap = KeepBefore(readFrom, text.size());
    std::memcpy(input_.data() + written_, text.data(), text.size());
    written_ += text.size();
    return gap;
  }
  // Input bytes from position on are still to be read, after size more bytes of output: they
  // move on when the output would reach them. Returns how far they moved (0 as a rule).
  std::size_t KeepBefore(std::size_t position, std::size_t size = 0) {
    if (written_ + size <= position) return 0;
    const std::size_t tail = input_.size() - position;
    // Each gap at least doubles the last, and also takes in what the output grew by so far over
    // the rest (up to an eighth of it), so a long text moves a few times, not once per
    // directive.
    const std::size_t need = written_ + size - position;
    const std::size_t consumed = position > moved_ + kSlack ? position - moved_ - kSlack : 0;
    const std::size_t grown = written_ + size > consumed ? written_ + size - consumed : 0;
    const double rate =
        consumed == 0 ? 0.0 : static_cast<double>(grown) / static_cast<double>(consumed);
    const std::size_t ahead = static_cast<std::size_t>(
        std::min(static_cast<double>(tail / 8), rate * static_cast<double>(tail)));
    const std::size_t gap = std::max({need + ahead, 2 * lastGap_, kFirstGap});
    input_.resize(input_.size() + gap);
    std::memmove(input_.data() + position + gap, input_.data() + position, tail);
    lastGap_ = gap;
    moved_ += gap;
    return gap;
  }
  // How far the input not yet read has moved in all.
  std::size_t Moved() const { return moved_; }
  // Makes text the compiled text; the input is given up.
  void MoveTo(std::string& text) {
    input_.resize(written_);
    text.swap(input_);
    std::string().swap(input_);
  }

 private:
  static constexpr std::size_t kFirstGap = 4096;
  std::string& input_;
  std::size_t written_ = 0;
  std::size_t lastGap_ = 0;
  std::size_t moved_ = 0;
};

struct Replacement {
  DirectiveKind kind = DirectiveKind::kParameter;
  std::string text;
  std::int32_t fieldNumber = 0;
};

Replacement ReplaceDirective(std::string name, bool rtfMode, std::string& directiveDelimiter,
                             EnginePlatform& platform) {
  if (name.compare(0, kFontPrefix.size(), kFontPrefix) == 0) {
    name = name.substr(kFontPrefix.size(), kNameTailLimit);
    platform.RegisterFont(name);
  }
  if (name.empty()) return {DirectiveKind::kEscape, HexEscape(directiveDelimiter)};
  if (name[0] == '@') {
    directiveDelimiter = name.substr(1, kNameTailLimit);
    return {DirectiveKind::kDelimiter, std::string()};
  }
  // A name of name bytes alone is clean already.
  if (!std::all_of(name.begin(), name.end(), IsNameByte) && name.find("\\'") == std::string::npos) {
    name = CleanDirectiveName(name);
  }
  std::int32_t number = 0;
  if (IsFieldName(name, &number)) {
    return {DirectiveKind::kField, number >= 1 ? FieldMarkerText(number) : std::string(), number};
  }
  if (name == kDateName) {
    const LocalClock now = platform.Now();
    char year[16];
    std::snprintf(year, sizeof year, "%04d", now.year);
    return {DirectiveKind::kDate, TwoDigits(now.day) + "." + TwoDigits(now.month) + "." + year};
  }
  if (name == kTimeName) {
    const LocalClock now = platform.Now();
    return {DirectiveKind::kTime,
            TwoDigits(now.hour) + platform.TimeSeparator() + TwoDigits(now.minute)};
  }
  if (name == kPageBreakName) {
    return {DirectiveKind::kPageBreak, std::string(rtfMode ? kRtfPageBreak : kPlainPageBreak)};
  }
  // Made in the name's own memory, which has room for the marker bytes: a long name is held once
  // besides the template, not twice.
  name.insert(name.begin(), kParamMarkerByte);
  name.push_back(kParamMarkerByte);
  return {DirectiveKind::kParameter, std::move(name)};
}

// Only called with an observer; the offsets are those of the text as given: base is the slack
// in front and how far the unread text has moved.
void ReportDirective(DirectiveObserver& observer, const std::string& input, std::size_t base,
                     std::size_t open, std::size_t delimiterSize, std::size_t close,
                     std::size_t resume, std::size_t writtenUpTo, const Replacement& replacement,
                     const std::string& newDelimiter) {
  const bool original = open >= writtenUpTo;
  const std::string_view text(input);
  DirectiveEvent event;
  event.open = original ? open - base : std::string::npos;
  event.end = original ? close + delimiterSize - base : std::string::npos;
  event.keptFrom = original ? resume - base : std::string::npos;
  event.delimiter = text.substr(open, delimiterSize);
  event.rawName = text.substr(open + delimiterSize, close - open - delimiterSize);
  event.kind = replacement.kind;
  event.font = event.rawName.substr(0, kFontPrefix.size()) == kFontPrefix;
  event.fieldNumber = replacement.fieldNumber;
  if (replacement.kind == DirectiveKind::kParameter) {
    event.name = std::string_view(replacement.text).substr(1, replacement.text.size() - 2);
  } else if (replacement.kind == DirectiveKind::kDelimiter) {
    event.name = newDelimiter;
  }
  observer.OnDirective(event);
}

}  // namespace

std::string CleanDirectiveName(const std::string& name) {
  std::string kept;
  std::size_t i = 0;
  std::size_t limit = name.size();
  // Positions only grow, so the next space and brace are searched once each, not per byte.
  std::size_t nextSpace = 0;
  std::size_t nextBrace = 0;
  bool spaceKnown = false;
  bool braceKnown = false;
  while (i < limit) {
    const char c = name[i];
    if (IsNameByte(c)) {
      kept += c;
      ++i;
      continue;
    }
    std::size_t removeEnd = i + 1;
    if (c == '{' || c == '\\') {
      if (!spaceKnown || (nextSpace != std::string::npos && nextSpace < i)) {
        nextSpace = name.find(' ', i);
        spaceKnown = true;
      }
      if (nextSpace != std::string::npos && nextSpace < limit) {
        removeEnd = nextSpace + 1;
      } else {
        if (!braceKnown || (nextBrace != std::string::npos && nextBrace < i)) {
          nextBrace = name.find('}', i);
          braceKnown = true;
        }
        if (nextBrace != std::string::npos && nextBrace < limit) removeEnd = nextBrace + 1;
      }
    }
    limit = std::min(limit, removeEnd + kNameTailLimit);
    i = removeEnd;
  }
  return kept;
}

std::int32_t ToIntOrZero(std::string_view text) {
  if (text.size() > 255) return 0;
  if (const std::size_t zero = text.find('\0'); zero != std::string_view::npos) {
    text = text.substr(0, zero);  // the zero byte ends the number
  }
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  unsigned base = 10;
  if (i < text.size()) {
    const char c = text[i];
    if (c == '$' || c == 'x' || c == 'X') {
      base = 16;
      ++i;
    } else if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
      base = 16;
      i += 2;
    } else if (c == '%') {
      base = 2;
      ++i;
    } else if (c == '&') {
      base = 8;
      ++i;
    }
  }
  if (i >= text.size()) return 0;
  const std::uint64_t limit = base != 10 ? std::numeric_limits<std::uint64_t>::max()
                              : negative ? 9223372036854775808ull
                                         : 9223372036854775807ull;
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else {
      return 0;
    }
    if (digit >= base) return 0;
    if (value > (limit - digit) / base) return 0;
    value = value * base + digit;
  }
  if (negative) value = 0 - value;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value & 0xFFFFFFFFu));
}

std::string HexEscape(std::string_view text) {
  const auto byte = static_cast<unsigned char>(text[0]);
  const auto escape = RtfHexEscape(byte);
  return std::string(escape.data(), escape.size());
}

// Why the pass ends: every directive either ends in input not yet rescanned, so the unread input
// shrinks by at least the closing delimiter, or lies wholly inside the previous replacement. In
// the second case the new replacement is shorter than the one it came from (a marker of a name
// taken from inside a marker), except for the replacements that reproduce themselves and are
// therefore not rescanned: the escape while the delimiter is "3", and a marker byte for byte
// equal to its directive (delimiter 0x03). Date and time hold no letters, so no keyword can
// come out of them again.
EngineError CompileDirectives(std::string& templateText, bool rtfMode,
                              std::string& directiveDelimiter, EnginePlatform& platform,
                              DirectiveObserver* observer) {
  // Everything before the read position has been copied out, so a replacement fits in the bytes
  // before the end of its directive; kSlack covers the short directives at the very start.
  //
  // One copy of the template: the text itself, in its own memory when it has the room; unread
  // text moves on wherever the output would reach it.
  std::string input;
  input.swap(templateText);
  input.insert(0, kSlack, '\0');
  CompiledText output(input);
  std::size_t read = kSlack;
  std::size_t writtenUpTo = 0;
  BraceFinder braces(input);
  while (!directiveDelimiter.empty()) {
    const std::size_t open = input.find(directiveDelimiter, read);
    if (open == std::string::npos) break;
    output.Copy(read, open - read);
    const std::size_t delimiterSize = directiveDelimiter.size();
    const std::size_t nameStart = open + delimiterSize;
    const std::size_t close = input.find(directiveDelimiter, nameStart);
    if (close == std::string::npos) {
      if (observer) {
        observer->OnUnclosed(open >= writtenUpTo ? open - kSlack - output.Moved()
                                                 : std::string::npos);
      }
      output.Copy(open, input.size() - open);
      output.MoveTo(templateText);
      return kErrStructure;
    }
    const std::size_t directiveEnd = close + delimiterSize;
    std::string name;
    name.reserve(close - nameStart + 2);
    name.assign(input, nameStart, close - nameStart);
    Replacement replacement =
        ReplaceDirective(std::move(name), rtfMode, directiveDelimiter, platform);
    std::size_t resume = directiveEnd;
    if (replacement.kind == DirectiveKind::kField && rtfMode) {
      resume = EndOfFieldDrop(input, directiveEnd, directiveDelimiter, writtenUpTo, braces);
    }
    if (observer) {
      ReportDirective(*observer, input, kSlack + output.Moved(), open, delimiterSize, close, resume,
                      writtenUpTo, replacement, directiveDelimiter);
    }
    const std::string& text = replacement.text;
    const bool reproducesItself =
        (replacement.kind == DirectiveKind::kEscape && directiveDelimiter == "3") ||
        std::string_view(input).substr(open, directiveEnd - open) == text;
    // Offsets from position on name text that has moved gap bytes on.
    auto moved = [&](std::size_t position, std::size_t gap) {
      if (writtenUpTo >= position) writtenUpTo += gap;
      braces.Moved(position, gap);
      resume += gap;
    };
    if (reproducesItself) {
      if (const std::size_t gap = output.Add(text, resume); gap != 0) moved(resume, gap);
      read = resume;
      continue;
    }
    // Rescan the replacement: put it back just before the text that follows the directive.
    read = resume - text.size();
    if (const std::size_t gap = output.KeepBefore(read); gap != 0) {
      moved(read, gap);
      read += gap;
    }
    std::memcpy(input.data() + read, text.data(), text.size());
    writtenUpTo = std::max(writtenUpTo, resume);
  }
  output.Copy(read, input.size() - read);
  output.MoveTo(templateText);
  return kOk;
}

}  // namespace brindale
