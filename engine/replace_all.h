#ifndef BRINDALE_ENGINE_REPLACE_ALL_H_
#define BRINDALE_ENGINE_REPLACE_ALL_H_

#include <string>
#include <string_view>

namespace brindale {

// Replaces every occurrence of search in buffer, left to right, never searching inside an
// inserted replacement; the result is built in one pass. An empty search changes nothing.
void ReplaceAll(std::string& buffer, std::string_view search, std::string_view replacement);

}  // namespace brindale

#endif  // BRINDALE_ENGINE_REPLACE_ALL_H_
