// What the Windows end-to-end tests need from another Windows process:
//   hold FILE ACCESS SHARE READY  opens FILE (created when missing) with ACCESS (r, w, rw) and
//                                 share mode SHARE (none, r, w, rw), creates the file READY, and
//                                 keeps FILE open until READY is removed (at most 60 s)
#include <windows.h>

#include <cstring>

namespace {

DWORD Access(const char* text) {
  if (std::strcmp(text, "r") == 0) return GENERIC_READ;
  if (std::strcmp(text, "w") == 0) return GENERIC_WRITE;
  return GENERIC_READ | GENERIC_WRITE;
}

DWORD Share(const char* text) {
  if (std::strcmp(text, "r") == 0) return FILE_SHARE_READ;
  if (std::strcmp(text, "w") == 0) return FILE_SHARE_WRITE;
  if (std::strcmp(text, "rw") == 0) return FILE_SHARE_READ | FILE_SHARE_WRITE;
  return 0;
}

int Hold(char** argv) {
  const HANDLE file = CreateFileA(argv[2], Access(argv[3]), Share(argv[4]), nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  const HANDLE ready = CreateFileA(argv[5], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  if (ready == INVALID_HANDLE_VALUE) return 1;
  CloseHandle(ready);
  for (int i = 0; i < 1200 && GetFileAttributesA(argv[5]) != INVALID_FILE_ATTRIBUTES; ++i) {
    Sleep(50);
  }
  CloseHandle(file);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "hold") == 0) return Hold(argv);
  return 2;
}
