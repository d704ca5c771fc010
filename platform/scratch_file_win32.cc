/*
 * Opens a new file in the temporary folder and passes it up from Win32 handle to C descriptor to
 * stream, each owning the one before. Closing the outermost owner therefore deletes the file. A
 * name already taken costs one of 16 attempts.
 */
#include <windows.h>
// After windows.h: _open_osfhandle.
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "platform/scratch_file.h"

namespace brindale {
namespace {

// A name nobody can guess, so that nothing planted there is ever opened.
std::wstring RandomScratchName() {
  static const wchar_t kDigits[] = L"0123456789abcdef";
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  std::random_device device;
  std::uint64_t bits = (static_cast<std::uint64_t>(device()) << 32) ^ device() ^
                       static_cast<std::uint64_t>(counter.QuadPart) ^
                       (static_cast<std::uint64_t>(GetCurrentProcessId()) << 17);
  std::wstring name = L"brindale-scratch-";
  // Each digit takes the low four bits, so 16 digits use all 64; bits ending in 0x2F give "f",
  // then "2".
  for (int i = 0; i < 16; ++i, bits >>= 4) name += kDigits[bits & 0x0F];
  return name + L".tmp";
}

}  // namespace

std::FILE* OpenScratchFile() {
  static wchar_t folder[32768];
  const DWORD got = GetTempPathW(32768, folder);
  // A result above the buffer's size is the room needed, not a length written, so folder would
  // hold no usable path.
  if (got == 0 || got >= 32768) {
    errno = ENOENT;
    return nullptr;
  }
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::wstring name = std::wstring(folder, got) + RandomScratchName();
    // Shared with nobody, and gone when the handle closes, also at a crash or a kill.
    const HANDLE handle =
        CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS) continue;
      errno = EACCES;
      return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (fd < 0) {
      CloseHandle(handle);
      return nullptr;
    }
    std::FILE* file = _fdopen(fd, "w+b");
    // fd owns the handle by now, so _close releases both; CloseHandle is only for a failed
    // _open_osfhandle.
    if (file == nullptr) _close(fd);
    return file;
  }
  errno = EEXIST;
  return nullptr;
}

}  // namespace brindale
