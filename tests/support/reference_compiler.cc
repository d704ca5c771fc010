// Each step here is written the way it reads, with erase and insert on whole strings and no
// shared code with the engine, so that the two implementations fail independently.
#include "tests/support/reference_compiler.h"

#include <cstdint>
#include <string>

namespace brindale {
namespace {

constexpr std::size_t kTail = 4096;
constexpr char kHex[] = "0123456789ABCDEF";

// Splits the byte into its high and low four bits: '#' is 0x23, so it becomes \'23.
std::string Escape(unsigned char byte) {
  return {'\\', '\'', kHex[byte >> 4], kHex[byte & 15]};
}

// Takes the digits from the low end, so 26 gives 0x02 and "01A". Three digits are a minimum, not a
// limit: 4096 gives "1000".
std::string Hex(std::uint32_t value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), kHex[value & 15]);
    value >>= 4;
  } while (value != 0);
  while (digits.size() < 3) digits.insert(digits.begin(), '0');
  return "\x02" + digits;
}

std::string Pad(int value, std::size_t width) {
  std::string text = std::to_string(value);
  while (text.size() < width) text.insert(text.begin(), '0');
  return text;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsKept(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '_';
}

// Decimal digits only (all a field name can hold): 0 past the signed 64-bit range, else the
// low 32 bits.
std::int32_t Decimal(const std::string& digits) {
  if (digits.empty() || digits.size() > 255) return 0;
  std::uint64_t value = 0;
  for (const char c : digits) {
    const unsigned digit = static_cast<unsigned>(c - '0');
    // Tested before the multiplication, so value * 10 + digit stays within the signed 64-bit
    // range.
    if (value > (9223372036854775807ull - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  // 4294967297 ends as 1 and 4294967295 as -1, which the caller treats like 0.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// Deletes every byte that is not kept. A '{' or '\' also takes what follows up to the first space,
// or up to the first '}' when there is no space: "{\b D5}" becomes "D5}" and then "D5".
std::string Clean(std::string name) {
  std::size_t i = 0;
  while (i < name.size()) {
    const char c = name[i];
    if (IsKept(c)) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    if (c == '{' || c == '\\') {
      // Searching from the front cannot land before i, because earlier spaces and braces were not
      // kept either and are already gone.
      const std::size_t space = name.find(' ');
      const std::size_t brace = name.find('}');
      if (space != std::string::npos) {
        end = space + 1;
      } else if (brace != std::string::npos) {
        end = brace + 1;
      }
    }
    name = name.substr(0, i) + name.substr(end, kTail);
  }
  return name;
}

enum class Kind { kEscape, kField, kOther };

}  // namespace

EngineError ReferenceCompileDirectives(std::string& templateText, bool rtfMode,
                                       std::string& directiveDelimiter, EnginePlatform& platform,
                                       std::size_t maxDirectives) {
  std::string& text = templateText;
  std::size_t scan = 0;
  for (std::size_t count = 0;; ++count) {
    if (count == maxDirectives) return kReferenceCapped;
    // A copy, because an '@' directive changes directiveDelimiter while this directive is still
    // measured with the old one.
    const std::string delimiter = directiveDelimiter;
    if (delimiter.empty() || scan > text.size()) return kOk;
    const std::size_t p = text.find(delimiter, scan);
    if (p == std::string::npos) return kOk;
    scan = p;
    const std::size_t close = text.find(delimiter, p + delimiter.size());
    if (close == std::string::npos) return kErrStructure;
    std::string name = text.substr(p + delimiter.size(), close - p - delimiter.size());
    const std::string directive = text.substr(p, close + delimiter.size() - p);
    std::size_t after = close + delimiter.size();

    Kind kind = Kind::kOther;
    std::string replacement;
    // The font is registered under its uncleaned name; the rest of the name then runs through the
    // cases below like any other.
    if (name.substr(0, 5) == "FONT=") {
      name = name.substr(5, kTail);
      platform.RegisterFont(name);
    }
    if (name.empty()) {
      kind = Kind::kEscape;
      replacement = Escape(static_cast<unsigned char>(delimiter[0]));
    } else if (name[0] == '@') {
      directiveDelimiter = name.substr(1, kTail);
    } else {
      // A name holding a hex escape stays whole, since Clean would cut it at the backslash.
      if (name.find("\\'") == std::string::npos) name = Clean(name);
      std::size_t ds = 0;
      bool digitsElse = true;
      for (const char c : name) {
        if (c == 'D') {
          ++ds;
        } else if (!IsDigit(c)) {
          digitsElse = false;
        }
      }
      // D12 and 12D are fields, D1D and 1D2 are not. A name that Clean emptied has no D, so front
      // and back are not reached.
      const bool field = ds == 1 && digitsElse && (name.front() == 'D' || name.back() == 'D');
      if (field) {
        kind = Kind::kField;
        // A leading D reads at most three digits: D1234 is field 123, but 1234D is field 1234.
        const std::int32_t number = name.front() == 'D' ? Decimal(name.substr(1, 3))
                                                        : Decimal(name.substr(0, name.size() - 1));
        if (number >= 1) replacement = Hex(static_cast<std::uint32_t>(number));
      } else if (name == "DATE") {
        const LocalClock now = platform.Now();
        replacement = Pad(now.day, 2) + "." + Pad(now.month, 2) + "." + Pad(now.year, 4);
      } else if (name == "TIME") {
        const LocalClock now = platform.Now();
        replacement = Pad(now.hour, 2) + platform.TimeSeparator() + Pad(now.minute, 2);
      } else if (name == "EOP") {
        replacement = rtfMode ? "{\\page}" : "\x0E";
      } else {
        replacement = "\x03" + name + "\x03";
      }
    }

    // Drops the '}' right behind a field directive, then the text up to the next '}' or an earlier
    // delimiter. "{#D1#}{\b x}" becomes "{", the marker and "}", so the braces still balance.
    if (kind == Kind::kField && rtfMode) {
      if (after < text.size() && text[after] == '}') ++after;
      const std::size_t brace = text.find('}', after);
      if (brace != std::string::npos) {
        const std::size_t next = text.find(delimiter, after);
        after = next != std::string::npos && next < brace ? next : brace;
      }
    }
    text = text.substr(0, p) + replacement + text.substr(after);
    // Both cases would otherwise find the same directive again without end: with delimiter "3" the
    // escape is \'33, which itself holds "33", an empty directive.
    if ((kind == Kind::kEscape && directiveDelimiter == "3") || replacement == directive) {
      scan = p + replacement.size();
    }
  }
}

}  // namespace brindale
