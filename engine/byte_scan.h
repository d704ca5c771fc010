// Byte searches for the short stretches of a data line, where a library call costs more than
// the bytes it looks at.
#ifndef BRINDALE_ENGINE_BYTE_SCAN_H_
#define BRINDALE_ENGINE_BYTE_SCAN_H_

#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#define BRINDALE_WIDE_SCAN 1
#include <immintrin.h>
#endif

namespace brindale {

// Whether long stretches can be looked at 32 bytes at a time (the processor has AVX2).
inline bool WideScan() {
#if defined(BRINDALE_WIDE_SCAN)
  static const bool wide = __builtin_cpu_supports("avx2");
  return wide;
#else
  return false;
#endif
}

#if defined(BRINDALE_WIDE_SCAN)
// Skips the 32-byte steps from p that hold none of the bytes a, b, c and d: returns the first
// step that holds one, or where fewer than 32 bytes are left.
__attribute__((target("avx2"))) inline const char* SkipWide(const char* p, const char* end, char a,
                                                            char b, char c, char d) {
  const __m256i va = _mm256_set1_epi8(a);
  const __m256i vb = _mm256_set1_epi8(b);
  const __m256i vc = _mm256_set1_epi8(c);
  const __m256i vd = _mm256_set1_epi8(d);
  for (; end - p >= 32; p += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i found = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(bytes, va), _mm256_cmpeq_epi8(bytes, vb)),
        _mm256_or_si256(_mm256_cmpeq_epi8(bytes, vc), _mm256_cmpeq_epi8(bytes, vd)));
    if (!_mm256_testz_si256(found, found)) break;
  }
  return p;
}

// The same for steps that hold no byte up to limit.
__attribute__((target("avx2"))) inline const char* SkipWideAbove(const char* p, const char* end,
                                                                 char limit) {
  const __m256i top = _mm256_set1_epi8(limit);
  for (; end - p >= 32; p += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i low = _mm256_cmpeq_epi8(_mm256_min_epu8(bytes, top), bytes);
    if (!_mm256_testz_si256(low, low)) break;
  }
  return p;
}
#endif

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
