/*
 * Creates a uniquely named file, unlinks it while it is open and wraps its descriptor in a stream,
 * which alone keeps it alive.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/scratch_file.h"

namespace brindale {

std::FILE* OpenScratchFile() {
  const char* folder = std::getenv("TMPDIR");
  std::string name = folder != nullptr && folder[0] == '/' ? folder : "/tmp";
  name += "/brindale-scratch-XXXXXX";
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return nullptr;
  unlink(name.c_str());
  std::FILE* file = fdopen(fd, "w+b");
  if (file == nullptr) {
    // close may overwrite the errno that fdopen left for the caller.
    const int error = errno;
    close(fd);
    errno = error;
  }
  return file;
}

}  // namespace brindale
