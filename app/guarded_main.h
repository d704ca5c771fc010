// What every program's main does around its whole job: memory running out, or anything else
// thrown, ends the process as a failure without a code of its own, as the engine ends a run.
#ifndef BRINDALE_APP_GUARDED_MAIN_H_
#define BRINDALE_APP_GUARDED_MAIN_H_

#include <new>
#include <string_view>

#include "engine/engine_error.h"

namespace brindale {

// Returns what work returns. When it throws, fatal(text) is told kOutOfMemoryText or
// kUnexpectedText (static texts, so telling them allocates nothing) and should end the process;
// if it returns, so does kErrFatal.
template <typename Work, typename Fatal>
int RunGuarded(Work&& work, Fatal&& fatal) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    fatal(kOutOfMemoryText);
  } catch (...) {
    fatal(kUnexpectedText);
  }
  return kErrFatal;
}

}  // namespace brindale

#endif  // BRINDALE_APP_GUARDED_MAIN_H_
