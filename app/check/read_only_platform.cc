#include "app/check/read_only_platform.h"

#include <cerrno>

#include "engine/probe.h"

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
  const WholeRead read = ReadWhole(platform, file, text);
  const int error = read.endTestError != 0 ? read.endTestError : read.readError;
  platform.CloseFile(file);
  return error;
}

}  // namespace brindale
