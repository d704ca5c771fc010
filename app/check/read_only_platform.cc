#include "app/check/read_only_platform.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace brindale {
namespace {

// The error numbers the engine only tests for being nonzero.
constexpr int kAccessDenied = EACCES;
constexpr int kBadFile = EBADF;
constexpr int kIoError = EIO;

}  // namespace

std::ifstream* ReadOnlyPlatform::Stream(FileId file) {
  const auto index = static_cast<std::size_t>(file);
  if (file < 0 || index >= files_.size() || !files_[index]) return nullptr;
  return files_[index].get();
}

int ReadOnlyPlatform::OpenFile(const std::string& name, FileMode mode, FileId* file, FileKey* key) {
  if (mode != FileMode::kReadExisting) return kAccessDenied;
  // A FIFO would block the open until another program writes to it.
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(name, error);
  if (std::filesystem::is_fifo(status) || std::filesystem::is_directory(status))
    return kAccessDenied;
  auto stream = std::make_unique<std::ifstream>(name, std::ios::binary);
  if (!stream->is_open()) return ENOENT;
  // A folder opens on some systems and fails at the first read; find out now.
  stream->peek();
  if (stream->bad()) return kIoError;
  stream->clear();
  files_.push_back(std::move(stream));
  *file = static_cast<FileId>(files_.size() - 1);
  *key = FileKey{};
  return 0;
}

int ReadOnlyPlatform::TruncateFile(FileId) {
  return kAccessDenied;
}

int ReadOnlyPlatform::ReadFile(FileId file, char* buffer, std::size_t size, std::size_t* got) {
  *got = 0;
  std::ifstream* stream = Stream(file);
  if (stream == nullptr) return kBadFile;
  stream->read(buffer, static_cast<std::streamsize>(size));
  *got = static_cast<std::size_t>(stream->gcount());
  if (stream->bad()) return kIoError;
  stream->clear();
  return 0;
}

int ReadOnlyPlatform::WriteFile(FileId, const char*, std::size_t size, std::size_t* written) {
  bytesDropped_ += size;
  *written = size;
  return 0;
}

int ReadOnlyPlatform::AtEnd(FileId file, bool* atEnd) {
  std::ifstream* stream = Stream(file);
  if (stream == nullptr) return kBadFile;
  *atEnd = stream->peek() == std::ifstream::traits_type::eof();
  if (stream->bad()) return kIoError;
  stream->clear();
  return 0;
}

int ReadOnlyPlatform::FileSize(FileId, std::uint64_t*) {
  return ENOSYS;
}

int ReadOnlyPlatform::CloseFile(FileId file) {
  if (Stream(file) == nullptr) return kBadFile;
  files_[static_cast<std::size_t>(file)].reset();
  return 0;
}

int ReadOnlyPlatform::ShowMessage(const std::string&, int) {
  return 0;
}

void ReadOnlyPlatform::Beep(int) {}

int ReadOnlyPlatform::StartProgram(const std::string&, const std::string&) {
  return 0;
}

bool ReadOnlyPlatform::FileExists(const std::string&) {
  return false;
}

std::string ReadOnlyPlatform::GetEnv(const std::string&) {
  return std::string();
}

void ReadOnlyPlatform::RegisterFont(const std::string&) {}

void ReadOnlyPlatform::FatalExit(int, const std::string&) {}

}  // namespace brindale
