// A file for bytes that may be thrown away: brindale-data's standard output, held back until
// the whole input has been accepted. Only brindale-data links it.
#ifndef BRINDALE_PLATFORM_SCRATCH_FILE_H_
#define BRINDALE_PLATFORM_SCRATCH_FILE_H_

#include <cstdio>

namespace brindale {

// A new file, opened for writing and reading back, that no folder lists: nothing of it stays
// after the process, however it ends (POSIX: made in TMPDIR or /tmp and unlinked at once;
// Windows: made in the temporary folder and deleted when its handle closes). nullptr, with
// errno set, when none can be made.
std::FILE* OpenScratchFile();

}  // namespace brindale

#endif  // BRINDALE_PLATFORM_SCRATCH_FILE_H_
