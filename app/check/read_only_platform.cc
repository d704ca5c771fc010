/*
 * Passes opens for reading to the real platform and answers other opens and truncation with
 * EACCES, while a write reports its full size as written.
 */
#include "app/check/read_only_platform.h"

#include <cerrno>

namespace brindale {

int ReadOnlyPlatform::OpenFile(const std::string& name, FileMode mode, FileId* file, FileKey* key) {
  if (mode != FileMode::kReadExisting) return EACCES;
  return real_.OpenFile(name, mode, file, key);
}

int ReadOnlyPlatform::TruncateFile(FileId) {
  return EACCES;
}

int ReadOnlyPlatform::WriteFile(FileId, const char*, std::size_t size, std::size_t* written) {
  *written = size;
  return 0;
}

}  // namespace brindale
