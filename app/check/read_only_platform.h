// The platform brindale-check runs the engine on: inputs are read with portable standard C++,
// nothing is ever written, no font is registered, no box is shown and no program is started.
// The clock, the time separator and the OEM conversion are the real platform's.
#ifndef BRINDALE_APP_CHECK_READ_ONLY_PLATFORM_H_
#define BRINDALE_APP_CHECK_READ_ONLY_PLATFORM_H_

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace brindale {

class ReadOnlyPlatform : public Platform {
 public:
  explicit ReadOnlyPlatform(Platform& real) : real_(real) {}

  // Only kReadExisting opens succeed.
  int OpenFile(const std::string& name, FileMode mode, FileId* file, FileKey* key) override;
  int TruncateFile(FileId file) override;
  int ReadFile(FileId file, char* buffer, std::size_t size, std::size_t* got) override;
  // Report text is counted and dropped.
  int WriteFile(FileId file, const char* data, std::size_t size, std::size_t* written) override;
  int AtEnd(FileId file, bool* atEnd) override;
  // Not known here; the engine then reserves nothing ahead.
  int FileSize(FileId file, std::uint64_t* size) override;
  int CloseFile(FileId file) override;

  int ShowMessage(const std::string& text, int flags) override;
  void Beep(int flags) override;
  int StartProgram(const std::string& program, const std::string& argument) override;
  std::string DefaultViewerPath() override { return std::string(); }
  std::string FallbackViewerPath() override { return std::string(); }
  bool FileExists(const std::string& path) override;
  std::string GetEnv(const std::string& name) override;
  void OemToAnsi(char* bytes, std::size_t size) override { real_.OemToAnsi(bytes, size); }
  void RegisterFont(const std::string& fileName) override;
  LocalClock Now() override { return real_.Now(); }
  char TimeSeparator() override { return real_.TimeSeparator(); }
  void FatalExit(int code, const std::string& text) override;

  std::size_t BytesDropped() const { return bytesDropped_; }

 private:
  std::ifstream* Stream(FileId file);

  Platform& real_;
  std::vector<std::unique_ptr<std::ifstream>> files_;
  std::size_t bytesDropped_ = 0;
};

}  // namespace brindale

#endif  // BRINDALE_APP_CHECK_READ_ONLY_PLATFORM_H_
