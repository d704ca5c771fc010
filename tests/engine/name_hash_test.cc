/*
 * Checks the name hash against slow reference versions of its polynomial and its power of the
 * base, which the tests compute from the base in use. That base is shared state: a hash or power
 * is comparable only with one made under the same base, so each test sets the base before it
 * hashes. Setting 0 asks for a drawn base, while another value fixes it.
 */
#include "engine/name_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace brindale {
namespace {

// The polynomial the hash stands for, computed the long way: one byte at a time, modulo the
// prime with 128-bit products.
std::uint64_t PlainPoly(const std::string& text, std::uint64_t base) {
  __extension__ typedef unsigned __int128 Wide;
  std::uint64_t poly = 0;
  for (const char c : text) {
    // Widening before the multiplication keeps the product from wrapping at 64 bits, and the
    // unsigned cast keeps bytes above 127 positive. With base 2, "ab" gives 97 + 1 = 98, then 98 *
    // 2 + 98 + 1 = 295.
    poly = static_cast<std::uint64_t>(
        (static_cast<Wide>(poly) * base + static_cast<unsigned char>(c) + 1) % kHashPrime);
  }
  return poly;
}

// The base to the power n, one multiplication at a time.
std::uint64_t PlainPower(std::size_t n, std::uint64_t base) {
  std::uint64_t power = 1;
  for (std::size_t i = 0; i < n; ++i) power = MulModHashPrime(power, base);
  return power;
}

std::string RandomText(std::mt19937_64& random, std::size_t size) {
  std::string text(size, '\0');
  for (char& c : text) c = static_cast<char>(random() & 0xFF);
  return text;
}

class NameHash : public ::testing::Test {
 protected:
  // Drops a base fixed by the test, so that it doesn't carry over into tests run later in the same
  // process.
  void TearDown() override { SetNameHashBaseForTesting(0); }
};

TEST_F(NameHash, IsThePolynomialModuloThePrimeAndJoinsParts) {
  std::mt19937_64 random(7);
  for (const std::uint64_t base :
       {std::uint64_t{0}, std::uint64_t{2}, kHashPrime - 2, std::uint64_t{0x1234567890ABCull}}) {
    SetNameHashBaseForTesting(base);
    // Read back because 0 is a request for a drawn base, not the base itself.
    const std::uint64_t used = NameHashBase();
    for (std::size_t size = 0; size < 40; ++size) {
      const std::string a = RandomText(random, size);
      const std::string b = RandomText(random, random() % 20);
      SCOPED_TRACE("base " + std::to_string(used) + ", size " + std::to_string(size));
      const TextHash whole = TextHash::Of(a + b);
      EXPECT_EQ(whole.poly, PlainPoly(a + b, used));
      EXPECT_EQ(whole.power, PlainPower(a.size() + b.size(), used));
      EXPECT_EQ(whole.size, a.size() + b.size());
      TextHash joined = TextHash::Of(a);
      // Joining needs the power of the appended part: poly(a + b) is poly(a) * base^size(b) +
      // poly(b), modulo the prime. Size 0 covers an empty left part.
      joined.Append(b);
      EXPECT_EQ(joined.poly, whole.poly);
      EXPECT_EQ(joined.power, whole.power);
      EXPECT_EQ(joined.Key(), HashName(a + b));
      EXPECT_EQ(PowerOfBase(whole.size), whole.power);
    }
  }
}

TEST_F(NameHash, PowersOfLongTextsAreTheProductOfTheirParts) {
  SetNameHashBaseForTesting(0);
  for (const std::size_t n : {4095u, 4096u, 4097u, 100000u, 12345678u}) {
    // Checking one step from n - 1 avoids millions of multiplications for the largest size.
    EXPECT_EQ(PowerOfBase(n), MulModHashPrime(PowerOfBase(n - 1), NameHashBase())) << n;
  }
  // Texts past the table of powers, whose power is then computed.
  std::mt19937_64 random(11);
  for (const std::size_t n : {4095u, 4096u, 4097u, 5000u}) {
    const std::string text = RandomText(random, n);
    const TextHash hash = TextHash::Of(text);
    EXPECT_EQ(hash.power, PlainPower(n, NameHashBase())) << n;
    EXPECT_EQ(hash.poly, PlainPoly(text, NameHashBase())) << n;
  }
}

TEST_F(NameHash, KnownCollisionsOfAFixedBaseDoNotCollide) {
  // Thue-Morse words and their complements collide modulo 2^64 for every odd base.
  std::string word = "a";
  for (int step = 0; step < 11; ++step) {
    std::string complement = word;
    for (char& c : complement) c = c == 'a' ? 'b' : 'a';
    word += complement;
  }
  std::string complement = word;
  for (char& c : complement) c = c == 'a' ? 'b' : 'a';
  for (int run = 0; run < 20; ++run) {
    // A new base for each run, so the inequalities don't rest on one lucky draw.
    SetNameHashBaseForTesting(0);
    EXPECT_NE(HashName(word), HashName(complement));
    EXPECT_NE(HashName("baaaaadcaigbaaab"), HashName("adeidbaaaaaaeiha"));
    // Leading zero bytes count.
    EXPECT_NE(HashName(std::string("\0a", 2)), HashName("a"));
    // The 1 added to each byte makes a lone zero byte give the polynomial 1, where empty text
    // gives 0.
    EXPECT_NE(HashName(std::string(1, '\0')), HashName(""));
  }
}

TEST_F(NameHash, TheBaseIsDrawnAndCanBeSetForTests) {
  SetNameHashBaseForTesting(0);
  const std::uint64_t first = NameHashBase();
  SetNameHashBaseForTesting(0);
  EXPECT_NE(NameHashBase(), first);  // 1 in 2^60 to fail
  EXPECT_GE(NameHashBase(), std::uint64_t{1} << 32);
  EXPECT_LT(NameHashBase(), kHashPrime);
  // At base 1 the polynomial is a plain sum, so order is lost: 66 + 67 equals 67 + 66.
  SetNameHashBaseForTesting(1);
  EXPECT_EQ(HashName("AB"), HashName("BA"));  // what the collision tests rely on
}

}  // namespace
}  // namespace brindale
