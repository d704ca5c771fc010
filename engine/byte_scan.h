// Byte searches for the short stretches of a data line, where a library call costs more than
// the bytes it looks at.
#ifndef BRINDALE_ENGINE_BYTE_SCAN_H_
#define BRINDALE_ENGINE_BYTE_SCAN_H_

#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brindale {

// The first c in [p, end), or end.
inline const char* FindByte(const char* p, const char* end, char c) {
#if defined(__SSE2__)
  if (end - p >= 16) {
    const __m128i needle = _mm_set1_epi8(c);
    for (int chunk = 0; end - p >= 16; ++chunk) {
      // A long stretch is left to the library, which takes wider steps.
      if (chunk == 4) {
        const void* hit = std::memchr(p, c, static_cast<std::size_t>(end - p));
        return hit == nullptr ? end : static_cast<const char*>(hit);
      }
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, needle)));
      if (mask != 0) return p + __builtin_ctz(mask);
      p += 16;
    }
    if (p == end) return end;
    // The last bytes with one load that ends at end, ignoring those already looked at.
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
    const unsigned mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, needle))) >> (16 - (end - p));
    return mask != 0 ? p + __builtin_ctz(mask) : end;
  }
#endif
  while (p < end && *p != c) ++p;
  return p;
}

// Whether a and b hold the same bytes; names are short, where a loop costs less than a call.
inline bool SameBytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.size() > 16) return std::memcmp(a.data(), b.data(), a.size()) == 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace brindale

#endif  // BRINDALE_ENGINE_BYTE_SCAN_H_
