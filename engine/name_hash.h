// The hash of a parameter name, and of any text that could spell one. It is a polynomial over
// the bytes, so the hash of two texts one after the other follows from theirs: a stretch of the
// ReportBuffer that grows as the markers around it are filled is hashed without reading it again.
//
// The polynomial is taken modulo the prime 2^61 - 1 at a base drawn once per process, so no
// text a data file can hold is known to collide: two different texts of n bytes collide for at
// most n of the 2^61 bases. (Modulo 2^64 no base is a key: Thue-Morse words collide for every
// odd one.) Equal hashes only ever send a step to the literal text, which compares the bytes.
#ifndef BRINDALE_ENGINE_NAME_HASH_H_
#define BRINDALE_ENGINE_NAME_HASH_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brindale {

inline constexpr std::uint64_t kHashPrime = (std::uint64_t{1} << 61) - 1;

#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 HashWide;
#endif

// a * b modulo 2^61 - 1, for a and b below it.
inline std::uint64_t MulModHashPrime(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__)
  const HashWide product = static_cast<HashWide>(a) * b;
  const std::uint64_t low = static_cast<std::uint64_t>(product) & kHashPrime;
  const std::uint64_t high = static_cast<std::uint64_t>(product >> 61);
#else
  // Four 32-bit products, summed at the 2^61 boundary.
  const std::uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
  const std::uint64_t middle = a0 * b1 + a1 * b0;  // below 2^62
  const std::uint64_t lowProduct = a0 * b0;
  const std::uint64_t low64 = lowProduct + (middle << 32);
  const std::uint64_t carry = low64 < lowProduct ? 1 : 0;
  const std::uint64_t high64 = a1 * b1 + (middle >> 32) + carry;
  const std::uint64_t low = low64 & kHashPrime;
  const std::uint64_t high = (low64 >> 61) | (high64 << 3);
#endif
  std::uint64_t sum = low + high;
  if (sum >= kHashPrime) sum -= kHashPrime;
  return sum;
}

inline std::uint64_t AddModHashPrime(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t sum = a + b;
  return sum >= kHashPrime ? sum - kHashPrime : sum;
}

// The base of this process's hashes: drawn on first use, from 2^32 up to the prime.
std::uint64_t NameHashBase();
// Sets the base (1 < base < 2^61 - 1, or 0 to draw one again) for tests that force hashes to
// collide: at base 1 every two texts of the same bytes in another order do. Only between runs.
void SetNameHashBaseForTesting(std::uint64_t base);

// The base to the power n, which a text of n bytes spans.
std::uint64_t PowerOfBase(std::size_t n);

// A text's polynomial over its bytes plus one (so that leading zero bytes count), the power of
// the base it spans and its size.
struct TextHash {
  std::uint64_t poly = 0;
  std::uint64_t power = 1;
  std::size_t size = 0;

  static TextHash Of(std::string_view text);
  // This text followed by next.
  void Append(const TextHash& next) {
    poly = AddModHashPrime(MulModHashPrime(poly, next.power), next.poly);
    power = MulModHashPrime(power, next.power);
    size += next.size;
  }
  void Append(std::string_view text) { Append(Of(text)); }
  // Equal for equal texts, and what the lookup tables take: HashName of the same bytes. The
  // mixing is one to one, so it adds no collision; it spreads the bits for the tables' places.
  std::uint64_t Key() const {
    std::uint64_t h = poly ^ (static_cast<std::uint64_t>(size) * 0x9E3779B97F4A7C15ull);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
  }
};

// The hash of a parameter name (without its marker bytes), computed once per data line and shared
// by every table the line is looked up in.
inline std::uint64_t HashName(std::string_view name) {
  return TextHash::Of(name).Key();
}

}  // namespace brindale

#endif  // BRINDALE_ENGINE_NAME_HASH_H_
