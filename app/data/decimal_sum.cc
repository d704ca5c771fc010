/*
 * Adds up decimal strings exactly, keeping the positive and the negative values as two separate
 * magnitudes of base 10^9 limbs. Add parses a value against the style learned so far, rescales
 * both magnitudes when the value has more decimal places than any before it, and adds its digits
 * to one of them. The two meet only in Text, which takes the smaller from the larger and writes
 * the difference with the learned separators. Add changes the style and the sums only after its
 * last check, so a refused value leaves both as they were.
 */
#include "app/data/decimal_sum.h"

#include <algorithm>

namespace brindale {
namespace {

// A limb below 10^9 fits 32 bits. kBaseDigits must stay the number of zeros in kBase, because
// FromDecimal cuts and ToDecimal pads by it.
constexpr std::uint32_t kBase = 1000000000;
constexpr std::size_t kBaseDigits = 9;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// '\xA0' is the no-break space of Windows-1251. '.' and ',' can group too, but that depends on the
// decimal separator, so Add decides it.
bool IsGroupByte(char c) {
  return c == ' ' || c == '\xA0' || c == '\'';
}

// a += b.
void AddTo(std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  if (a.size() < b.size()) a.resize(b.size(), 0);
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::uint64_t sum = carry + a[i] + (i < b.size() ? b[i] : 0);
    a[i] = static_cast<std::uint32_t>(sum % kBase);
    carry = sum / kBase;
  }
  // Two limbs and a carry stay below 2 * kBase, so at most a 1 is left over here.
  if (carry != 0) a.push_back(static_cast<std::uint32_t>(carry));
}

void Trim(std::vector<std::uint32_t>& a) {
  while (!a.empty() && a.back() == 0) a.pop_back();
}

// Takes copies so that high zero limbs can be trimmed: the lengths decide first, and an untrimmed
// {5, 0} would pass for more than {7}.
int Compare(std::vector<std::uint32_t> a, std::vector<std::uint32_t> b) {
  Trim(a);
  Trim(b);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

// a - b for a >= b.
std::vector<std::uint32_t> Subtract(std::vector<std::uint32_t> a,
                                    const std::vector<std::uint32_t>& b) {
  std::int64_t borrow = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // {0, 1} - {1}: the first limb gives -1, becomes 999999999 and borrows 1, which leaves 0 in
    // the second, and Trim drops that. A borrow left after the last limb would be lost, hence the
    // need for a >= b.
    std::int64_t d = static_cast<std::int64_t>(a[i]) - borrow - (i < b.size() ? b[i] : 0);
    borrow = d < 0 ? 1 : 0;
    if (d < 0) d += kBase;
    a[i] = static_cast<std::uint32_t>(d);
  }
  Trim(a);
  return a;
}

void MultiplyByTen(std::vector<std::uint32_t>& a) {
  std::uint64_t carry = 0;
  for (std::uint32_t& limb : a) {
    const std::uint64_t product = static_cast<std::uint64_t>(limb) * 10 + carry;
    limb = static_cast<std::uint32_t>(product % kBase);
    carry = product / kBase;
  }
  if (carry != 0) a.push_back(static_cast<std::uint32_t>(carry));
}

// Cuts from the right, so only the top limb can be short: "1234567890" gives {234567890, 1}. All
// zeros give an empty vector, the form of zero that ToDecimal expects. The caller must pass digits
// only.
std::vector<std::uint32_t> FromDecimal(std::string_view digits) {
  std::vector<std::uint32_t> limbs;
  for (std::size_t end = digits.size(); end > 0;) {
    const std::size_t begin = end >= kBaseDigits ? end - kBaseDigits : 0;
    std::uint32_t limb = 0;
    for (std::size_t i = begin; i < end; ++i)
      limb = limb * 10 + static_cast<std::uint32_t>(digits[i] - '0');
    limbs.push_back(limb);
    end = begin;
  }
  Trim(limbs);
  return limbs;
}

std::string ToDecimal(const std::vector<std::uint32_t>& limbs) {
  if (limbs.empty()) return "0";
  std::string text = std::to_string(limbs.back());
  for (std::size_t i = limbs.size() - 1; i-- > 0;) {
    const std::string part = std::to_string(limbs[i]);
    // Lower limbs need their leading zeros: {5, 1} is 1000000005, not 15.
    text.append(kBaseDigits - part.size(), '0');
    text += part;
  }
  return text;
}

}  // namespace

bool DecimalSum::Add(std::string_view value, std::string& reason) {
  std::string_view text = value;
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) return true;
  bool negative = false;
  if (text.front() == '-' || text.front() == '+') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // The decimal separator: the column's, once a value has shown it; otherwise the last '.' or
  // ',' of this value, unless that byte occurs more than once (then it groups thousands).
  char decimal = style_.decimalSeparator;
  if (decimal == 0) {
    // In a column with no style yet, "1.234,50" takes ',' because '.' occurs too, "12,50" takes
    // its single ',', and "1,234,567" takes none.
    const std::size_t last = text.find_last_of(".,");
    if (last != std::string_view::npos && text[last] != style_.groupSeparator &&
        (text.find_first_of(text[last] == '.' ? ',' : '.') != std::string_view::npos ||
         text.find(text[last]) == last)) {
      decimal = text[last];
    }
  }
  // The first occurrence splits the value, so a second one lands in the fraction and fails the
  // digit check.
  const std::size_t point = decimal == 0 ? std::string_view::npos : text.find(decimal);
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  const auto notNumber = [&] {
    // Appended piece by piece: GCC 12 at -O3 warns falsely of an overlap in "\"" + text.
    reason.assign(1, '"');
    reason.append(value.data(), value.size());
    reason.append("\" is not a number");
    if (style_.decimalSeparator != 0) {
      reason += " written as the column writes them (decimal separator '";
      reason.push_back(style_.decimalSeparator);
      reason += "')";
    }
    return false;
  };
  if (point != std::string_view::npos && fraction.empty()) return notNumber();
  if (!std::all_of(fraction.begin(), fraction.end(), IsDigit)) return notNumber();
  // The whole part: digits, in groups of three after the first when a byte groups them.
  std::string digits;
  char group = 0;
  std::size_t sinceGroup = 0;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    const char c = whole[i];
    if (IsDigit(c)) {
      digits += c;
      ++sinceGroup;
      continue;
    }
    const bool groupByte = IsGroupByte(c) || ((c == '.' || c == ',') && c != decimal);
    // A grouping byte needs a digit before it, and each later one must be the same byte after
    // exactly three digits: "1 23 456" fails at its second space.
    if (!groupByte || digits.empty() || (group != 0 && (c != group || sinceGroup != 3))) {
      return notNumber();
    }
    group = c;
    sinceGroup = 0;
  }
  // No separator follows the last group, so its length is checked here: "1 23" is refused.
  if (group != 0 && sinceGroup != 3) return notNumber();
  if (digits.empty() && fraction.empty()) return notNumber();
  if (group != 0 && style_.groupSeparator != 0 && group != style_.groupSeparator) {
    return notNumber();
  }
  if (group != 0) style_.groupSeparator = group;
  if (point != std::string_view::npos) style_.decimalSeparator = decimal;
  // Must come before the padding, which would otherwise subtract a larger size from a smaller.
  // With places at 2, "12,5" becomes "125" and then "1250".
  if (fraction.size() > style_.places) Rescale(fraction.size());
  digits += fraction;
  digits.append(style_.places - fraction.size(), '0');
  AddTo(negative ? negative_ : positive_, FromDecimal(digits));
  return true;
}

// Both sums move together, since Text can only compare them at one scale: 1234 at two places
// becomes 12340 at three. Places never shrink.
void DecimalSum::Rescale(std::size_t places) {
  for (; style_.places < places; ++style_.places) {
    MultiplyByTen(positive_);
    MultiplyByTen(negative_);
  }
}

void DecimalSum::Reset() {
  positive_.clear();
  negative_.clear();
}

std::string DecimalSum::Text() const {
  const bool negative = Compare(positive_, negative_) < 0;
  std::string digits =
      ToDecimal(negative ? Subtract(negative_, positive_) : Subtract(positive_, negative_));
  // Leaves at least one digit before the separator: 5 at two places becomes "005", written as 0.05
  // or 0,05.
  if (digits.size() <= style_.places) digits.insert(0, style_.places + 1 - digits.size(), '0');
  const std::size_t wholeSize = digits.size() - style_.places;
  std::string text = negative ? "-" : "";
  for (std::size_t i = 0; i < wholeSize; ++i) {
    // Counts from the right: of seven whole digits, 7 - 1 and 7 - 4 are multiples of three, which
    // gives 1 234 567.
    if (style_.groupSeparator != 0 && i > 0 && (wholeSize - i) % 3 == 0) {
      text += style_.groupSeparator;
    }
    text += digits[i];
  }
  // Places above zero mean that Add has accepted a fraction, and it stored the decimal separator
  // with it.
  if (style_.places > 0) {
    text += style_.decimalSeparator;
    text.append(digits, wholeSize, std::string::npos);
  }
  return text;
}

}  // namespace brindale
