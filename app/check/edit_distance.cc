// The optimal string alignment distance (Levenshtein with swaps of neighbours), by the full table.
#include "app/check/edit_distance.h"

#include <algorithm>
#include <vector>

namespace brindale {

std::size_t NameDistance(std::string_view a, std::string_view b, std::size_t limit) {
  // The length gap alone needs more inserts than limit allows. Adding instead of subtracting keeps
  // the unsigned sizes from wrapping.
  if (a.size() > b.size() + limit || b.size() > a.size() + limit) return limit + 1;
  if (a.size() > kLongestSlipName || b.size() > kLongestSlipName) return limit + 1;
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      // For "ab" and "ba" the line above gives d[2][2] = 2, while the swap gives d[0][0] + 1 = 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return std::min(d[a.size()][b.size()], limit + 1);
}

std::size_t SlipLimit(std::string_view name) {
  // Up to three bytes allow no edit, four to six allow one, seven or more allow two.
  return name.size() <= 3 ? 0 : name.size() <= 6 ? 1 : 2;
}

}  // namespace brindale
