// The numbers that the engine's rules and the checker's reading of them must agree on.
#ifndef BRINDALE_ENGINE_LIMITS_H_
#define BRINDALE_ENGINE_LIMITS_H_

#include <cstddef>
#include <cstdint>

namespace brindale {

// Data lines name fields 0 (a parameter line) to this; a larger number stops the run.
inline constexpr std::int32_t kMaxFieldNumber = 999;

// The template is read, and the report written, in blocks of this many bytes.
inline constexpr std::size_t kFileBlockSize = 4096;

}  // namespace brindale

#endif  // BRINDALE_ENGINE_LIMITS_H_
