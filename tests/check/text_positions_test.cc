#include "app/check/text_positions.h"

#include <gtest/gtest.h>

#include <string>

namespace brindale {
namespace {

TEST(TextPositions, CountsLinesEndedByLfCrLfOrCr) {
  const TextPositions positions("ab\ncd\r\nef\rg");
  EXPECT_EQ(positions.Line(0), 1u);
  EXPECT_EQ(positions.Column(1), 2u);
  EXPECT_EQ(positions.Line(3), 2u);
  EXPECT_EQ(positions.Line(5), 2u);  // the CR of CR LF
  EXPECT_EQ(positions.Line(7), 3u);
  EXPECT_EQ(positions.Line(10), 4u);
  EXPECT_EQ(positions.Column(10), 1u);
}

TEST(CharsetShift, MapsOffsetsAfterTheSubstitutionBackToTheFile) {
  const std::string original = "a\\fcharset0 b\\fcharset0 c";
  const CharsetShift shift(original, "\\fcharset0", "\\fcharset204");
  ASSERT_EQ(shift.Occurrences().size(), 2u);
  EXPECT_EQ(shift.ToOriginal(0), 0u);
  EXPECT_EQ(shift.ToOriginal(1), 1u);              // the first declaration
  EXPECT_EQ(shift.ToOriginal(14), 12u);            // "b": two bytes later than in the file
  EXPECT_EQ(shift.ToOriginal(28), 25u - 1u + 0u);  // "c": four bytes later
  EXPECT_EQ(shift.ToOriginal(12), 11u);  // inside "\fcharset204": its last byte in the file
}

}  // namespace
}  // namespace brindale
