/*
 * Builds the replaced text in a second string from the stretches between matches, then swaps it
 * in.
 */
#include "engine/replace_all.h"

namespace brindale {

void ReplaceAll(std::string& buffer, std::string_view search, std::string_view replacement) {
  // An empty search would match again at the same position, and the loop would never end.
  if (search.empty()) return;
  std::size_t at = buffer.find(search);
  if (at == std::string::npos) return;
  std::string out;
  out.reserve(buffer.size() + replacement.size());
  std::size_t done = 0;
  while (at != std::string::npos) {
    out.append(buffer, done, at - done);
    out.append(replacement);
    done = at + search.size();
    at = buffer.find(search, done);
  }
  out.append(buffer, done, std::string::npos);
  buffer.swap(out);
}

}  // namespace brindale
