// A viewer stand-in: writes its command line, as the system hands it over, next to itself
// (<program>.cmdline) and ends at once, so no test waits for a real viewer.
#include <windows.h>

#include <string>

int main() {
  char path[MAX_PATH * 2] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) return 1;
  const std::string target = std::string(path, length) + ".cmdline";
  const std::string partial = target + ".part";
  const char* commandLine = GetCommandLineA();
  const HANDLE file = CreateFileA(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, commandLine, lstrlenA(commandLine), &written, nullptr);
  CloseHandle(file);
  // Renamed when complete, so the test never reads half of it.
  return ok && MoveFileExA(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
