#include "app/check/read_only_platform.h"

#include <cerrno>

#include "engine/limits.h"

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

int ReadWholeFile(EnginePlatform& platform, const std::string& fileName, std::string& text) {
  FileId file = kNoFile;
  FileKey key;
  if (const int error = platform.OpenFile(fileName, FileMode::kReadExisting, &file, &key);
      error != 0) {
    return error;
  }
  char block[kFileBlockSize];
  int error = 0;
  while (true) {
    bool atEnd = false;
    if ((error = platform.AtEnd(file, &atEnd)) != 0 || atEnd) break;
    std::size_t got = 0;
    if ((error = platform.ReadFile(file, block, sizeof block, &got)) != 0 || got == 0) break;
    text.append(block, got);
  }
  platform.CloseFile(file);
  return error;
}

}  // namespace brindale
