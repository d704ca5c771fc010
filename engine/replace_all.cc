/*
 * Replaces text by copying the stretches between matches into a second string, then swapping it
 * in.
 */
#include "engine/replace_all.h"

#include "engine/byte_scan.h"

namespace brindale {

void ReplaceAll(std::string& buffer, std::string_view search, std::string_view replacement) {
  if (search.empty()) return;
  std::size_t at = FindText(buffer, search);
  // Without a match the buffer keeps its memory untouched.
  if (at == std::string::npos) return;
  std::string out;
  out.reserve(buffer.size() + replacement.size());
  std::size_t done = 0;
  while (at != std::string::npos) {
    out.append(buffer, done, at - done);
    out.append(replacement);
    // Matches never overlap: "aaa" with "aa" replaced by "b" gives "ba".
    done = at + search.size();
    at = FindText(buffer, search, done);
  }
  out.append(buffer, done, std::string::npos);
  buffer.swap(out);
}

}  // namespace brindale
