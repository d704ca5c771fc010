#include "engine/name_hash.h"

#include <array>
#include <chrono>
#include <random>
#include <vector>

namespace brindale {
namespace {

// Powers of texts up to this size are looked up; stretches that long are what names join.
constexpr std::size_t kTabledPowers = 4096;

struct Powers {
  std::uint64_t base = 0;
  std::array<std::uint64_t, 9> of{};  // of[k] = base^k
  std::vector<std::uint64_t> tabled;  // tabled[k] = base^k
};

std::uint64_t DrawBase() {
  std::uint64_t seed = 0;
  try {
    std::random_device device;
    seed = (std::uint64_t{device()} << 32) ^ device();
  } catch (...) {
    // No system source: the clock and where this process was loaded still differ per run.
  }
  seed ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  seed ^= static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&seed)) << 17;
  std::mt19937_64 mix(seed);
  constexpr std::uint64_t kLowest = std::uint64_t{1} << 32;
  return kLowest + mix() % (kHashPrime - 1 - kLowest);
}

Powers MakePowers(std::uint64_t base) {
  Powers powers;
  powers.base = base;
  powers.of[0] = 1;
  powers.tabled.assign(kTabledPowers, 1);
  for (std::size_t k = 1; k < kTabledPowers; ++k) {
    powers.tabled[k] = MulModHashPrime(powers.tabled[k - 1], base);
  }
  for (std::size_t k = 0; k < powers.of.size(); ++k) powers.of[k] = powers.tabled[k];
  return powers;
}

Powers& CurrentPowers() {
  static Powers powers = MakePowers(DrawBase());
  return powers;
}

}  // namespace

std::uint64_t NameHashBase() {
  return CurrentPowers().base;
}

void SetNameHashBaseForTesting(std::uint64_t base) {
  CurrentPowers() = MakePowers(base == 0 ? DrawBase() : base % kHashPrime);
}

std::uint64_t PowerOfBase(std::size_t n) {
  const Powers& powers = CurrentPowers();
  if (n < kTabledPowers) return powers.tabled[n];
  std::uint64_t result = 1;
  std::uint64_t square = powers.base;
  for (; n != 0; n >>= 1) {
    if ((n & 1) != 0) result = MulModHashPrime(result, square);
    square = MulModHashPrime(square, square);
  }
  return result;
}

TextHash TextHash::Of(std::string_view text) {
  const Powers& powers = CurrentPowers();
  const std::array<std::uint64_t, 9>& of = powers.of;
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t size = text.size();
  TextHash hash;
  hash.size = size;
  // The power the whole text spans, looked up for most texts instead of built a step at a time.
  hash.power = size < kTabledPowers ? powers.tabled[size] : PowerOfBase(size);
  std::uint64_t poly = 0;
  // Eight bytes a step: their part of the sum does not wait for the running value. The first
  // part is the running value itself.
  for (bool first = true; size >= 8; data += 8, size -= 8, first = false) {
#if defined(__SIZEOF_INT128__)
    // Eight products of a power (below 2^61) and a byte plus one (at most 256) stay below 2^72.
    const HashWide sum = static_cast<HashWide>(of[7]) * (data[0] + 1u) +
                         static_cast<HashWide>(of[6]) * (data[1] + 1u) +
                         static_cast<HashWide>(of[5]) * (data[2] + 1u) +
                         static_cast<HashWide>(of[4]) * (data[3] + 1u) +
                         static_cast<HashWide>(of[3]) * (data[4] + 1u) +
                         static_cast<HashWide>(of[2]) * (data[5] + 1u) +
                         static_cast<HashWide>(of[1]) * (data[6] + 1u) + (data[7] + 1u);
    const std::uint64_t folded =
        (static_cast<std::uint64_t>(sum) & kHashPrime) + static_cast<std::uint64_t>(sum >> 61);
    const std::uint64_t part = folded >= kHashPrime ? folded - kHashPrime : folded;
#else
    std::uint64_t part = 0;
    for (std::size_t i = 0; i < 8; ++i) {
      part = AddModHashPrime(MulModHashPrime(part, powers.base), data[i] + 1u);
    }
#endif
    poly = first ? part : AddModHashPrime(MulModHashPrime(poly, of[8]), part);
  }
#if defined(__SIZEOF_INT128__)
  // The last bytes the same way: their products do not wait for one another either.
  if (size != 0) {
    HashWide sum = 0;
    for (std::size_t i = 0; i < size; ++i) {
      sum += static_cast<HashWide>(of[size - 1 - i]) * (data[i] + 1u);
    }
    const std::uint64_t folded =
        (static_cast<std::uint64_t>(sum) & kHashPrime) + static_cast<std::uint64_t>(sum >> 61);
    const std::uint64_t part = folded >= kHashPrime ? folded - kHashPrime : folded;
    poly = size == text.size() ? part : AddModHashPrime(MulModHashPrime(poly, of[size]), part);
  }
#else
  for (std::size_t i = 0; i < size; ++i) {
    poly = AddModHashPrime(MulModHashPrime(poly, powers.base), data[i] + 1u);
  }
#endif
  hash.poly = poly;
  return hash;
}

}  // namespace brindale
