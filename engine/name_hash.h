// The hash of a parameter name, and of any text that could spell one. It is a polynomial over
// the bytes, so the hash of two texts one after the other follows from theirs: a stretch of the
// ReportBuffer that grows as the markers around it are filled is hashed without reading it again.
#ifndef BRINDALE_ENGINE_NAME_HASH_H_
#define BRINDALE_ENGINE_NAME_HASH_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brindale {

// A text's polynomial (modulo 2^64), the power of the base it spans and its size.
struct TextHash {
  std::uint64_t poly = 0;
  std::uint64_t power = 1;
  std::size_t size = 0;

  static TextHash Of(std::string_view text);
  // This text followed by next.
  void Append(const TextHash& next) {
    poly = poly * next.power + next.poly;
    power *= next.power;
    size += next.size;
  }
  void Append(std::string_view text) { Append(Of(text)); }
  // Equal for equal texts, and what the lookup tables take: HashName of the same bytes.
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
