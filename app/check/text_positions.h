// Where a byte of the template lies in the file as the user saved it: line and column, across
// the engine's charset substitution.
#ifndef BRINDALE_APP_CHECK_TEXT_POSITIONS_H_
#define BRINDALE_APP_CHECK_TEXT_POSITIONS_H_

#include <cstddef>
#include <string_view>
#include <vector>

namespace brindale {

// Line and column (both from 1, columns in bytes) of offsets in a text whose lines end with LF,
// CR LF or CR.
class TextPositions {
 public:
  explicit TextPositions(std::string_view text);
  std::size_t Line(std::size_t offset) const;
  std::size_t Column(std::size_t offset) const;

 private:
  std::vector<std::size_t> lineStarts_;
};

// Maps offsets in the template after the charset substitution back to the file as saved.
class CharsetShift {
 public:
  CharsetShift(std::string_view original, std::string_view from, std::string_view to);
  std::size_t ToOriginal(std::size_t prepared) const;
  const std::vector<std::size_t>& Occurrences() const { return occurrences_; }

 private:
  std::vector<std::size_t> occurrences_;     // in the original
  std::vector<std::size_t> preparedStarts_;  // the same after the substitution
  std::size_t fromSize_;
  std::size_t toSize_;
};

}  // namespace brindale

#endif  // BRINDALE_APP_CHECK_TEXT_POSITIONS_H_
