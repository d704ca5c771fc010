/*
 * Passes opens and reads on to the real platform, except for one name whose bytes Serve keeps in
 * memory. An open of that name gets its own id and a read position in servedOpen_; read, end test,
 * size and close look there first and hand other ids to the real platform. Opens in other modes
 * and truncation fail with EACCES. ReadWholeFile uses only the platform interface, so served and
 * real files read alike.
 */
#include "app/check/read_only_platform.h"

#include <algorithm>
#include <cerrno>

#include "engine/probe.h"

namespace brindale {

int ReadOnlyPlatform::OpenFile(const std::string& name, FileMode mode, FileId* file, FileKey* key) {
  if (mode != FileMode::kReadExisting) return EACCES;
  if (!serving_ || name != servedName_) return real_.OpenFile(name, mode, file, key);
  *file = nextServed_--;
  *key = FileKey{};
  servedOpen_[*file] = 0;
  return 0;
}

void ReadOnlyPlatform::Serve(const std::string& name, std::string bytes) {
  servedName_ = name;
  served_ = std::move(bytes);
  serving_ = true;
}

int ReadOnlyPlatform::ReadFile(FileId file, char* buffer, std::size_t size, std::size_t* got) {
  // std::string::copy throws when its start lies past the end, and Serve can swap in shorter bytes
  // while a file is open, so the position is capped at the size.
  const auto open = servedOpen_.find(file);
  if (open == servedOpen_.end()) return real_.ReadFile(file, buffer, size, got);
  *got = served_.copy(buffer, size, std::min(open->second, served_.size()));
  open->second += *got;
  return 0;
}

int ReadOnlyPlatform::AtEnd(FileId file, bool* atEnd) {
  const auto open = servedOpen_.find(file);
  if (open == servedOpen_.end()) return real_.AtEnd(file, atEnd);
  *atEnd = open->second >= served_.size();
  return 0;
}

int ReadOnlyPlatform::FileSize(FileId file, std::uint64_t* size) {
  if (servedOpen_.count(file) == 0) return real_.FileSize(file, size);
  *size = served_.size();
  return 0;
}

int ReadOnlyPlatform::CloseFile(FileId file) {
  if (servedOpen_.erase(file) != 0) return 0;
  return real_.CloseFile(file);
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
  // The end test's error wins when both are set.
  const int error = read.endTestError != 0 ? read.endTestError : read.readError;
  platform.CloseFile(file);
  return error;
}

}  // namespace brindale
