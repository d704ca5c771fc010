// The report bytes that FlushReport writes of a buffer, for tests of marker stripping.
#ifndef BRINDALE_TESTS_SUPPORT_FLUSHED_H_
#define BRINDALE_TESTS_SUPPORT_FLUSHED_H_

#include <string>

namespace brindale {

// Flushes buffer into a new, empty report on a fake platform and returns what the report holds.
std::string Flushed(std::string buffer);

}  // namespace brindale

#endif  // BRINDALE_TESTS_SUPPORT_FLUSHED_H_
