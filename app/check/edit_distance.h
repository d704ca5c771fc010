// How far apart two names are, for the did-you-mean hints: typing slips, not spelling.
#ifndef BRINDALE_APP_CHECK_EDIT_DISTANCE_H_
#define BRINDALE_APP_CHECK_EDIT_DISTANCE_H_

#include <cstddef>
#include <string_view>

namespace brindale {

// Names longer than this are never taken for a slip, so one comparison costs at most
// kLongestSlipName squared steps.
inline constexpr std::size_t kLongestSlipName = 64;

// Edits (insert, delete, change, swap of neighbours) between two names; any count above limit
// is returned as limit + 1, and so is any pair with a name longer than kLongestSlipName.
std::size_t NameDistance(std::string_view a, std::string_view b, std::size_t limit);

// Names this close to name are taken for a slip of it: none for short names, where any two
// would be close.
std::size_t SlipLimit(std::string_view name);

// Whether other is a slip of name.
inline bool IsSlipOf(std::string_view other, std::string_view name) {
  return NameDistance(other, name, SlipLimit(name)) <= SlipLimit(name);
}

}  // namespace brindale

#endif  // BRINDALE_APP_CHECK_EDIT_DISTANCE_H_
