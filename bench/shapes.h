// The inputs a data file or a template can be written to hit: colliding names and stretches,
// marker bytes in names and values, many name lengths, long field prefixes (H1 to H10); the
// memory rows against their budget (M1 to M5); the checker's shapes (K1 to K8). Each comes
// from a fixed seed, at a size given on the command line.
#ifndef BRINDALE_BENCH_SHAPES_H_
#define BRINDALE_BENCH_SHAPES_H_

#include <cstddef>
#include <string>
#include <vector>

namespace brindale::bench {

// Writes DIR/template.rtf, DIR/data.txt, DIR/expected.rtf (the chunks one after the other) and
// DIR/chunks (their sizes: the floor writes one chunk a call).
bool WriteBrindaleOnly(const std::string& dir, const std::string& templateText,
                       const std::string& data, const std::vector<std::string>& chunks);

// Generates shape (H1..H10, M1..M5, K1..K8) at size into dir; false when the name is unknown or a
// write failed. found tells the two apart.
bool GenerateShape(const std::string& shape, std::size_t size, const std::string& dir, bool& found);

}  // namespace brindale::bench

#endif  // BRINDALE_BENCH_SHAPES_H_
