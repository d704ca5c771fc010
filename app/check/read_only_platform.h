// The platform brindale-check runs the engine on: a thin layer over the real platform's reads,
// so the checker opens and reads its inputs exactly as brindale does (the same open rules,
// the same file keys, /proc and /sys alike). Nothing is ever written and no font is registered.
#ifndef BRINDALE_APP_CHECK_READ_ONLY_PLATFORM_H_
#define BRINDALE_APP_CHECK_READ_ONLY_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "platform/engine_platform.h"

namespace brindale {

class ReadOnlyPlatform : public EnginePlatform {
 public:
  explicit ReadOnlyPlatform(EnginePlatform& real) : real_(real) {}

  // Only kReadExisting opens are passed on; a report open is refused.
  int OpenFile(const std::string& name, FileMode mode, FileId* file, FileKey* key) override;
  // Refused: nothing is ever emptied.
  int TruncateFile(FileId file) override;
  int ReadFile(FileId file, char* buffer, std::size_t size, std::size_t* got) override;
  // Report text is dropped as if written; nothing reaches the real platform.
  int WriteFile(FileId file, const char* data, std::size_t size, std::size_t* written) override;
  int AtEnd(FileId file, bool* atEnd) override;
  int FileSize(FileId file, std::uint64_t* size) override;
  int CloseFile(FileId file) override;

  // From now on, opens of name read bytes instead of the file: what --fix has just written, so
  // that its check reads this run's copy even when another run replaces the file meanwhile.
  // Such a file has no key, as no other file is the same as it.
  void Serve(const std::string& name, std::string bytes);

  void OemToAnsi(char* bytes, std::size_t size) override { real_.OemToAnsi(bytes, size); }
  // A check registers nothing with the system.
  void RegisterFont(const std::string&) override {}
  LocalClock Now() override { return real_.Now(); }
  char TimeSeparator() override { return real_.TimeSeparator(); }

 private:
  EnginePlatform& real_;
  std::string servedName_;
  std::string served_;
  bool serving_ = false;
  // Open served files by id (ids no real open gives) and their read positions.
  std::map<FileId, std::size_t> servedOpen_;
  FileId nextServed_ = -2;
};

// Reads the whole of fileName into text, opened as brindale opens its inputs. Returns 0, or the
// system's error number of the open or of a read (text then holds what was read before).
int ReadWholeFile(EnginePlatform& platform, const std::string& fileName, std::string& text);

}  // namespace brindale

#endif  // BRINDALE_APP_CHECK_READ_ONLY_PLATFORM_H_
