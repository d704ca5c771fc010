// Exact sums of a column of decimal numbers as a spreadsheet writes them ("1234.00", "12,50",
// "1 234,50", "-7"): digit strings added as big integers, never binary floating point, and the
// total written in the column's own style.
#ifndef BRINDALE_APP_DATA_DECIMAL_SUM_H_
#define BRINDALE_APP_DATA_DECIMAL_SUM_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brindale {

// How a column writes its numbers, learned from its values: the decimal separator, the most
// decimal places any value has, and the grouping byte (0 for none).
struct NumberStyle {
  char decimalSeparator = 0;
  std::size_t places = 0;
  char groupSeparator = 0;
};

class DecimalSum {
 public:
  // Adds a value (Windows-1251 bytes); an empty or blank value counts as 0. False, with reason
  // set, when the value is no number or breaks the column's style; the sum is unchanged then.
  bool Add(std::string_view value, std::string& reason);
  // The total in the column's style; "0" before any value.
  std::string Text() const;
  // Starts a new total; the style stays.
  void Reset();

  const NumberStyle& Style() const { return style_; }

 private:
  // Magnitudes in base 10^9, least significant first, scaled by 10^style_.places.
  using Digits = std::vector<std::uint32_t>;
  void Rescale(std::size_t places);

  NumberStyle style_;
  Digits positive_;
  Digits negative_;
};

}  // namespace brindale

#endif  // BRINDALE_APP_DATA_DECIMAL_SUM_H_
