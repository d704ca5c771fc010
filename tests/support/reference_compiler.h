// A deliberately plain directive compiler for cross-checks: it rebuilds the whole text after
// every directive and leaves the scan position at the directive's first byte, with the same two
// exceptions as the engine (the escape while the delimiter is "3", and a replacement that is its
// own directive). Quadratic; meant for small inputs only.
#ifndef BRINDALE_TESTS_SUPPORT_REFERENCE_COMPILER_H_
#define BRINDALE_TESTS_SUPPORT_REFERENCE_COMPILER_H_

#include <cstddef>
#include <string>

#include "engine/report_engine.h"
#include "platform/engine_platform.h"

namespace brindale {

// Returned when the pass was stopped by the iteration cap instead of ending by itself.
inline constexpr EngineError kReferenceCapped = -1;

// Same contract as CompileDirectives. Stops after maxDirectives replaced directives and returns
// kReferenceCapped, so that a pass that would not end shows up as a disagreement.
EngineError ReferenceCompileDirectives(std::string& templateText, bool rtfMode,
                                       std::string& directiveDelimiter, EnginePlatform& platform,
                                       std::size_t maxDirectives = 1000000);

}  // namespace brindale

#endif  // BRINDALE_TESTS_SUPPORT_REFERENCE_COMPILER_H_
