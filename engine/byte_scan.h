// Byte searches for the stretches of a data line, the one place with processor intrinsics. A
// search looks at 16 bytes at a time (SSE2), passes over long stretches in wider steps (AVX2,
// or the library's memchr), and looks at the bytes one by one where neither is to hand. Every
// tier gives the same answer; tests run each of them.
#ifndef BRINDALE_ENGINE_BYTE_SCAN_H_
#define BRINDALE_ENGINE_BYTE_SCAN_H_

#include <cstddef>
#include <cstring>
#include <string_view>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#define BRINDALE_WIDE_SCAN 1
#include <immintrin.h>
#endif

namespace brindale {

// How wide a search looks, narrowest first.
enum class ScanTier { kScalar, kSse2, kAvx2 };

// The widest tier this build runs on this processor.
inline ScanTier BestScanTier() {
#if defined(BRINDALE_WIDE_SCAN)
  if (__builtin_cpu_supports("avx2")) return ScanTier::kAvx2;
#endif
#if defined(__SSE2__)
  return ScanTier::kSse2;
#else
  return ScanTier::kScalar;
#endif
}

namespace scan_detail {
// The widest tier a test allows; read on every search, so a plain value rather than one made
// on first use, which would be tested on every read.
inline constinit ScanTier tierLimit = ScanTier::kAvx2;

inline bool WideStepsAllowed() {
#if defined(BRINDALE_WIDE_SCAN)
  return tierLimit == ScanTier::kAvx2 && __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}
}  // namespace scan_detail

// The tier searches use: the best one unless a test chose a narrower one.
inline ScanTier CurrentScanTier() {
  const ScanTier best = BestScanTier();
  return scan_detail::tierLimit < best ? scan_detail::tierLimit : best;
}

// For tests, which run every search on each tier: searches use tier from now on, or the best one
// where that is narrower. Returns the tier used before.
inline ScanTier SetScanTierForTesting(ScanTier tier) {
  const ScanTier previous = CurrentScanTier();
  scan_detail::tierLimit = tier;
  return previous;
}

namespace scan_detail {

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
__attribute__((target("avx2"))) inline const char* SkipWideAtMost(const char* p, const char* end,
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

#if defined(__SSE2__)
inline __m128i Load16(const char* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

inline unsigned MaskOf(__m128i found) {
  return static_cast<unsigned>(_mm_movemask_epi8(found));
}
#endif

// The sets of bytes a search stops at. Each says whether it holds a byte (one at a time), gives
// the mask of its bytes among 16 (SSE2), and passes over a long stretch that holds none of them.

// One byte.
struct OneByte {
  char c;
  bool Has(char x) const { return x == c; }
#if defined(__SSE2__)
  auto Mask16() const {
    return [needle = _mm_set1_epi8(c)](const char* at) {
      return MaskOf(_mm_cmpeq_epi8(Load16(at), needle));
    };
  }
#endif
  // The library takes wider steps on every processor, and lands on the byte itself.
  static constexpr bool kSkipLandsOnIt = true;
  const char* SkipLong(const char* p, const char* end) const {
    const void* hit = std::memchr(p, c, static_cast<std::size_t>(end - p));
    return hit == nullptr ? end : static_cast<const char*>(hit);
  }
};

// Any of four bytes known when the program is built; one at a time, a table tells them.
template <char kA, char kB, char kC, char kD>
struct AnyOfFour {
  static constexpr auto kTable = [] {
    struct Table {
      bool has[256] = {};
    } table;
    for (const char x : {kA, kB, kC, kD}) table.has[static_cast<unsigned char>(x)] = true;
    return table;
  }();
  bool Has(char x) const { return kTable.has[static_cast<unsigned char>(x)]; }
#if defined(__SSE2__)
  auto Mask16() const {
    return [va = _mm_set1_epi8(kA), vb = _mm_set1_epi8(kB), vc = _mm_set1_epi8(kC),
            vd = _mm_set1_epi8(kD)](const char* at) {
      const __m128i bytes = Load16(at);
      return MaskOf(
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, va), _mm_cmpeq_epi8(bytes, vb)),
                       _mm_or_si128(_mm_cmpeq_epi8(bytes, vc), _mm_cmpeq_epi8(bytes, vd))));
    };
  }
#endif
  static constexpr bool kSkipLandsOnIt = false;
  const char* SkipLong(const char* p, const char* end) const {
#if defined(BRINDALE_WIDE_SCAN)
    if (WideStepsAllowed()) return SkipWide(p, end, kA, kB, kC, kD);
#else
    (void)end;
#endif
    return p;
  }
};

// Every byte up to limit (as unsigned bytes).
struct AtMost {
  char limit;
  bool Has(char x) const {
    return static_cast<unsigned char>(x) <= static_cast<unsigned char>(limit);
  }
#if defined(__SSE2__)
  auto Mask16() const {
    return [top = _mm_set1_epi8(limit)](const char* at) {
      const __m128i bytes = Load16(at);
      return MaskOf(_mm_cmpeq_epi8(_mm_min_epu8(bytes, top), bytes));
    };
  }
#endif
  static constexpr bool kSkipLandsOnIt = false;
  const char* SkipLong(const char* p, const char* end) const {
#if defined(BRINDALE_WIDE_SCAN)
    if (WideStepsAllowed()) return SkipWideAtMost(p, end, limit);
#else
    (void)end;
#endif
    return p;
  }
};

struct EveryByte {
  bool operator()(const char*) const { return true; }
};

template <typename Set, typename Stop>
inline const char* ScanScalar(const char* p, const char* end, const Set& set, Stop& stop) {
  for (; p < end; ++p) {
    if (set.Has(*p) && stop(p)) return p;
  }
  return end;
}

#if defined(__SSE2__)
// The first byte of the 16 at at whose bit is set in mask and at which stop holds, or null.
template <typename Stop>
inline const char* FirstStop(const char* at, unsigned mask, Stop& stop) {
  for (; mask != 0; mask &= mask - 1) {
    const char* candidate = at + __builtin_ctz(mask);
    if (stop(candidate)) return candidate;
  }
  return nullptr;
}

// Needs at least 16 bytes in [p, end).
template <typename Set, typename Stop>
inline const char* ScanSse2(const char* p, const char* end, const Set& set, Stop& stop) {
  const auto mask = set.Mask16();
  // Most stretches are short, where a call costs more than it saves: four steps first.
  for (int step = 0; step < 4 && end - p >= 16; ++step, p += 16) {
    if (const char* hit = FirstStop(p, mask(p), stop); hit != nullptr) return hit;
  }
  if (end - p >= 64) {
    p = set.SkipLong(p, end);
    if constexpr (Set::kSkipLandsOnIt && std::is_same_v<Stop, EveryByte>) return p;
  }
  for (; end - p >= 16; p += 16) {
    if (const char* hit = FirstStop(p, mask(p), stop); hit != nullptr) return hit;
  }
  if (p == end) return end;
  // The last bytes with one load that ends at end, leaving out those already looked at.
  const char* hit = FirstStop(p, mask(end - 16) >> (16 - (end - p)), stop);
  return hit != nullptr ? hit : end;
}
#endif

}  // namespace scan_detail

// The first byte of set in [p, end) at which stop holds, or end; stop sees the bytes of set in
// order, each once, and never a byte past the one it accepts.
template <typename Set, typename Stop = scan_detail::EveryByte>
inline const char* ScanFor(const char* p, const char* end, const Set& set, Stop stop = {}) {
#if defined(__SSE2__)
  if (end - p >= 16 && scan_detail::tierLimit != ScanTier::kScalar) {
    return scan_detail::ScanSse2(p, end, set, stop);
  }
#endif
  return scan_detail::ScanScalar(p, end, set, stop);
}

// The first c in [p, end), or end.
inline const char* FindByte(const char* p, const char* end, char c) {
  return ScanFor(p, end, scan_detail::OneByte{c});
}

// The first of the bytes kA, kB, kC and kD in [p, end), or end.
template <char kA, char kB, char kC, char kD>
inline const char* FindAnyOf(const char* p, const char* end) {
  return ScanFor(p, end, scan_detail::AnyOfFour<kA, kB, kC, kD>{});
}

// The first byte up to limit in [p, end) at which stop holds, or end.
template <typename Stop>
inline const char* FindAtMost(const char* p, const char* end, char limit, Stop stop) {
  return ScanFor(p, end, scan_detail::AtMost{limit}, stop);
}

namespace scan_detail {

// Calls each(at) for every c in [p, end), in order, a mask of 16 or 32 bytes at a time, so that
// bytes close together cost no library call apiece.
template <typename Each>
inline void EachByteScalar(const char* p, const char* end, char c, Each& each) {
  for (; p < end; ++p) {
    if (*p == c) each(p);
  }
}

#if defined(__SSE2__)
template <typename Each>
inline const char* EachByteSse2(const char* p, const char* end, char c, Each& each) {
  const __m128i needle = _mm_set1_epi8(c);
  for (; end - p >= 16; p += 16) {
    for (unsigned mask = MaskOf(_mm_cmpeq_epi8(Load16(p), needle)); mask != 0; mask &= mask - 1) {
      each(p + __builtin_ctz(mask));
    }
  }
  return p;
}
#endif

#if defined(BRINDALE_WIDE_SCAN)
template <typename Each>
__attribute__((target("avx2"))) inline const char* EachByteWide(const char* p, const char* end,
                                                                char c, Each& each) {
  const __m256i needle = _mm256_set1_epi8(c);
  for (; end - p >= 32; p += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    for (auto mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, needle)));
         mask != 0; mask &= mask - 1) {
      each(p + __builtin_ctz(mask));
    }
  }
  return p;
}
#endif

}  // namespace scan_detail

// Calls each(at) for every c in [p, end), in order.
template <typename Each>
inline void ForEachByte(const char* p, const char* end, char c, Each each) {
#if defined(BRINDALE_WIDE_SCAN)
  if (scan_detail::WideStepsAllowed()) p = scan_detail::EachByteWide(p, end, c, each);
#endif
#if defined(__SSE2__)
  if (scan_detail::tierLimit != ScanTier::kScalar) p = scan_detail::EachByteSse2(p, end, c, each);
#endif
  scan_detail::EachByteScalar(p, end, c, each);
}

// How many c are in [p, end).
inline std::size_t CountByte(const char* p, const char* end, char c) {
  std::size_t count = 0;
  ForEachByte(p, end, c, [&count](const char*) { ++count; });
  return count;
}

namespace scan_detail {

// Where the byte first, the bytes middle and the byte last, one after the other, first stand at
// or after from, or npos. Only the places where both first and last stand are compared, found 16
// or 32 at a time; the rest of the text, too short for a step, one place after another.
inline std::size_t FindFramedScalar(std::string_view text, char first, std::string_view middle,
                                    char last, std::size_t from) {
  const std::size_t span = middle.size() + 1;
  for (std::size_t at = text.find(first, from);
       at != std::string_view::npos && text.size() - at > span; at = text.find(first, at + 1)) {
    if (text[at + span] == last && text.compare(at + 1, middle.size(), middle) == 0) return at;
  }
  return std::string_view::npos;
}

#if defined(__SSE2__)
inline std::size_t FindFramedSse2(std::string_view text, char first, std::string_view middle,
                                  char last, std::size_t from) {
  const std::size_t span = middle.size() + 1;
  const __m128i vFirst = _mm_set1_epi8(first);
  const __m128i vLast = _mm_set1_epi8(last);
  const char* const data = text.data();
  std::size_t i = from;
  for (; text.size() - i >= span + 16; i += 16) {
    unsigned mask = MaskOf(_mm_and_si128(_mm_cmpeq_epi8(Load16(data + i), vFirst),
                                         _mm_cmpeq_epi8(Load16(data + i + span), vLast)));
    for (; mask != 0; mask &= mask - 1) {
      const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
      if (std::memcmp(data + at + 1, middle.data(), middle.size()) == 0) return at;
    }
  }
  return FindFramedScalar(text, first, middle, last, i);
}
#endif

#if defined(BRINDALE_WIDE_SCAN)
__attribute__((target("avx2"))) inline std::size_t FindFramedWide(std::string_view text, char first,
                                                                  std::string_view middle,
                                                                  char last, std::size_t from) {
  const std::size_t span = middle.size() + 1;
  const __m256i vFirst = _mm256_set1_epi8(first);
  const __m256i vLast = _mm256_set1_epi8(last);
  const char* const data = text.data();
  std::size_t i = from;
  for (; text.size() - i >= span + 32; i += 32) {
    const __m256i atFirst =
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i)), vFirst);
    const __m256i atLast = _mm256_cmpeq_epi8(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + span)), vLast);
    auto mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(atFirst, atLast)));
    for (; mask != 0; mask &= mask - 1) {
      const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
      if (std::memcmp(data + at + 1, middle.data(), middle.size()) == 0) return at;
    }
  }
  return FindFramedSse2(text, first, middle, last, i);
}
#endif

}  // namespace scan_detail

// The first place at or after from where text holds the byte first, then middle, then the byte
// last, or npos; the three need not be one string (a marker is found from its name alone).
inline std::size_t FindFramed(std::string_view text, char first, std::string_view middle, char last,
                              std::size_t from = 0) {
  if (from > text.size() || middle.size() + 2 > text.size() - from) return std::string_view::npos;
#if defined(BRINDALE_WIDE_SCAN)
  if (scan_detail::WideStepsAllowed()) {
    return scan_detail::FindFramedWide(text, first, middle, last, from);
  }
#endif
#if defined(__SSE2__)
  if (scan_detail::tierLimit != ScanTier::kScalar) {
    return scan_detail::FindFramedSse2(text, first, middle, last, from);
  }
#endif
  return scan_detail::FindFramedScalar(text, first, middle, last, from);
}

// The first occurrence of word in text at or after from, or npos: text.find(word, from) with
// fewer places compared, for long texts such as a template.
inline std::size_t FindText(std::string_view text, std::string_view word, std::size_t from = 0) {
  if (word.size() < 2) return text.find(word, from);
  return FindFramed(text, word.front(), word.substr(1, word.size() - 2), word.back(), from);
}

// Whether a and b hold the same bytes. Names are short, where a call costs more than the
// comparison: from 4 to 16 bytes, two loads that overlap cover them.
inline bool SameBytes(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  const char* const x = a.data();
  const char* const y = b.data();
  if (n > 16) return std::memcmp(x, y, n) == 0;
  const auto same = [x, y](std::size_t at, auto word) {
    decltype(word) u;
    decltype(word) v;
    std::memcpy(&u, x + at, sizeof u);
    std::memcpy(&v, y + at, sizeof v);
    return u == v;
  };
  if (n >= 8) return same(0, std::uint64_t{}) && same(n - 8, std::uint64_t{});
  if (n >= 4) return same(0, std::uint32_t{}) && same(n - 4, std::uint32_t{});
  for (std::size_t i = 0; i < n; ++i) {
    if (x[i] != y[i]) return false;
  }
  return true;
}

}  // namespace brindale

#endif  // BRINDALE_ENGINE_BYTE_SCAN_H_
