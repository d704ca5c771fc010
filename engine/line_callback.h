// The callback a run offers every data line to (the front end's step-through).
#ifndef BRINDALE_ENGINE_LINE_CALLBACK_H_
#define BRINDALE_ENGINE_LINE_CALLBACK_H_

#include <cstdint>
#include <functional>
#include <string>

namespace brindale {

// Offered every data line (number, text without its terminator) before the line is used.
// 0 goes on; any other result stops the run and becomes its EngineError.
using LineCallback = std::function<std::int32_t(std::int32_t lineNumber, const std::string& line)>;

}  // namespace brindale

#endif  // BRINDALE_ENGINE_LINE_CALLBACK_H_
