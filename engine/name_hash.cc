#include "engine/name_hash.h"

#include <array>
#include <cstring>

namespace brindale {
namespace {

constexpr std::uint64_t kBase = 0x100000001B3ull * 2 + 1;  // odd, so every power is invertible

constexpr std::array<std::uint64_t, 9> Powers() {
  std::array<std::uint64_t, 9> powers{};
  powers[0] = 1;
  for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * kBase;
  return powers;
}
constexpr std::array<std::uint64_t, 9> kPowers = Powers();

}  // namespace

TextHash TextHash::Of(std::string_view text) {
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t size = text.size();
  TextHash hash;
  hash.size = size;
  std::uint64_t poly = 0;
  std::uint64_t power = 1;
  // Eight bytes a step: their part of the sum does not wait for the running value.
  for (; size >= 8; data += 8, size -= 8) {
    const std::uint64_t part = data[0] * kPowers[7] + data[1] * kPowers[6] + data[2] * kPowers[5] +
                               data[3] * kPowers[4] + data[4] * kPowers[3] + data[5] * kPowers[2] +
                               data[6] * kPowers[1] + data[7];
    poly = poly * kPowers[8] + part;
    power *= kPowers[8];
  }
  for (std::size_t i = 0; i < size; ++i) poly = poly * kBase + data[i];
  hash.poly = poly;
  hash.power = power * kPowers[size];
  return hash;
}

}  // namespace brindale
