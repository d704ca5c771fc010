// The Win32 platform. Sections, in the order of the POSIX file:
//   files     CreateFileW with share modes, identity by volume serial number and file index
//   replace   a whole file written beside its target and moved over it (brindale-check --fix)
//   messages  MessageBoxA and MessageBeep, or standard error and the console for brindalec.exe
//   programs  the viewer through WinExec
//   system    environment, file test, OEM conversion, fonts, clock and locale, start-up and
//             fatal exit
// Two objects: the engine's (files, OEM conversion, fonts, clock) and the front end's (the rest),
// one of the latter for each way of talking to the user.
#include <windows.h>
// After windows.h: _setmode for standard output.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_line.h"
#include "platform/engine_platform.h"
#include "platform/front_end_platform.h"
#include "platform/internal.h"
#include "platform/platform_win32.h"
#include "platform/utf16_stream.h"

namespace brindale {
namespace {

constexpr const char* kCaption = "Brindale";

// ---- files ----

HANDLE Handle(FileId file) {
  return reinterpret_cast<HANDLE>(file);
}

int LastError() {
  const DWORD error = GetLastError();
  return error == 0 ? static_cast<int>(ERROR_GEN_FAILURE) : static_cast<int>(error);
}

// File names are ANSI bytes. CreateFileW refuses a name whose full path has MAX_PATH characters
// or more (a short name in a deep folder too) unless it is a full path behind "\\?\", so such a
// name is made full first and then given that prefix; any other name is used as it is.
bool WideFileName(const std::string& name, std::wstring* wide) {
  if (name.empty() || name.find('\0') != std::string::npos) return false;
  const int length =
      MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
  if (length <= 0) return false;
  wide->assign(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), wide->data(), length);
  if (wide->rfind(L"\\\\?\\", 0) == 0) return true;
  // Where the full path cannot be had, CreateFileW judges the name itself.
  const DWORD needed = GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
  if (needed == 0) return true;
  std::wstring full(needed, L'\0');
  const DWORD got = GetFullPathNameW(wide->c_str(), needed, full.data(), nullptr);
  if (got == 0 || got >= needed) return true;
  full.resize(got);
  if (full.size() < MAX_PATH) return true;
  if (full.rfind(L"\\\\.\\", 0) == 0) {
    *wide = full;  // a device keeps its own prefix
  } else if (full.rfind(L"\\\\", 0) == 0) {
    *wide = L"\\\\?\\UNC\\" + full.substr(2);
  } else {
    *wide = L"\\\\?\\" + full;
  }
  return true;
}

// Inputs are opened for reading only, so a read-only template or data file works; sharing
// reading only still refuses a file that someone holds open for writing. The report is opened,
// not created anew, so that it can be checked against the inputs before TruncateFile empties it.
int OpenWin32File(const std::string& name, FileMode mode, FileId* file, FileKey* key) {
  std::wstring wide;
  if (!WideFileName(name, &wide)) return ERROR_INVALID_NAME;
  const bool report = mode == FileMode::kReport;
  const HANDLE handle = CreateFileW(
      wide.c_str(), report ? (GENERIC_READ | GENERIC_WRITE) : GENERIC_READ, FILE_SHARE_READ,
      nullptr, report ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  // An input must be a disk file, whose end AtEnd can find; a pipe or a console would block.
  const bool disk = GetFileType(handle) == FILE_TYPE_DISK;
  if (!report && !disk) {
    CloseHandle(handle);
    return ERROR_INVALID_FUNCTION;
  }
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = disk && GetFileInformationByHandle(handle, &info);
  // Windows refuses write access to a read-only file itself; Wine run by root does not.
  if (report && known && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    CloseHandle(handle);
    return ERROR_ACCESS_DENIED;
  }
  // Without an identity (a console, NUL) the key stays unknown and matches no other file.
  *key = FileKey{};
  if (known) {
    key->known = true;
    key->volume = info.dwVolumeSerialNumber;
    key->index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  }
  *file = reinterpret_cast<FileId>(handle);
  return 0;
}

// ---- replace ----

// The folder part of a full path, with its last separator.
std::wstring FolderOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring FullPath(const std::wstring& path) {
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD got = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (got == 0 || got >= needed) return path;
  full.resize(got);
  return full;
}

// A name nobody can guess, so that nothing planted or left by a killed run is ever met.
std::wstring RandomName() {
  static const wchar_t kDigits[] = L"0123456789abcdef";
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  std::random_device device;
  std::uint64_t bits = (static_cast<std::uint64_t>(device()) << 32) ^ device() ^
                       static_cast<std::uint64_t>(counter.QuadPart) ^
                       (static_cast<std::uint64_t>(GetCurrentProcessId()) << 17);
  std::wstring name = L".brindale-fix-";
  for (int i = 0; i < 16; ++i, bits >>= 4) name += kDigits[bits & 0x0F];
  return name + L".tmp";
}

int ReplaceWin32File(const std::string& name, std::string_view bytes) {
  std::wstring wide;
  if (!WideFileName(name, &wide)) return ERROR_INVALID_NAME;
  std::wstring target = FullPath(wide);
  // The file as brindale opens its report, for the same refusals (read-only, held by a viewer,
  // a folder, a device or pipe); a link is followed to the file it names.
  const HANDLE old = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  const bool replacing = old != INVALID_HANDLE_VALUE;
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  if (replacing) {
    int error = GetFileType(old) == FILE_TYPE_DISK ? 0 : ERROR_INVALID_FUNCTION;
    BY_HANDLE_FILE_INFORMATION info;
    if (error == 0 && !GetFileInformationByHandle(old, &info)) error = LastError();
    if (error == 0 && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
      error = ERROR_ACCESS_DENIED;  // Windows refuses this itself; Wine run by root does not
    }
    if (error == 0) {
      attributes =
          info.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                   FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
      if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
      wchar_t final[32768];
      const DWORD got = GetFinalPathNameByHandleW(old, final, 32768, FILE_NAME_NORMALIZED);
      if (got > 0 && got < 32768) target.assign(final, got);
    }
    CloseHandle(old);  // before the move: a handle without FILE_SHARE_DELETE would stop it
    if (error != 0) return error;
  } else if (const int error = LastError(); error != ERROR_FILE_NOT_FOUND) {
    return error;  // ERROR_PATH_NOT_FOUND: the folder does not exist
  }
  const std::wstring folder = FolderOf(target);
  std::wstring temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  // Only another random name's clash (or a killed run's, never reused) makes it try again.
  for (int attempt = 0; attempt < 16 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = folder + RandomName();
    file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
      return LastError();
    }
  }
  if (file == INVALID_HANDLE_VALUE) return ERROR_FILE_EXISTS;
  auto fail = [&](int error) {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    DeleteFileW(temporary.c_str());
    return error;
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr)) return fail(LastError());
    if (written == 0) return fail(ERROR_WRITE_FAULT);
    done += written;
  }
  if (!FlushFileBuffers(file)) return fail(LastError());
  const bool closed = CloseHandle(file);
  file = INVALID_HANDLE_VALUE;
  if (!closed) return fail(LastError());
  // The old file's attributes, which ReplaceFileW sets too, but not Wine's.
  if (!SetFileAttributesW(temporary.c_str(), attributes)) return fail(LastError());
  // ReplaceFileW gives the new file the old one's attributes, security and owner, as the mode
  // and owner are kept on POSIX; where it fails, the old file is as it was.
  if (replacing) {
    if (!ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                      REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                      nullptr)) {
      return fail(LastError());
    }
  } else if (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
    return fail(LastError());
  }
  return 0;
}

// ---- messages ----

// Without a display, or where the box cannot be made, this is 0 or -1, which callers treat as
// no answer.
int ShowBox(const std::string& text, int flags) {
  return MessageBoxA(nullptr, text.c_str(), kCaption, static_cast<UINT>(flags));
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// A console shows the ANSI text through UTF-16, whatever its own code page; a file or a pipe
// gets the bytes unchanged.
bool WriteText(HANDLE handle, const std::string& text) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  if (text.empty()) return true;
  if (IsConsole(handle)) {
    const int length =
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) return false;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    DWORD written = 0;
    return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  }
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD written = 0;
    if (!::WriteFile(handle, text.data() + done, static_cast<DWORD>(text.size() - done), &written,
                     nullptr) ||
        written == 0) {
      return false;
    }
    done += written;
  }
  return true;
}

// brindalec.exe's step-through prompt, on the console even when standard input and output are
// redirected; 0 when there is no console or its input ends.
int AskOnConsole(const std::string& text) {
  const HANDLE input =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (input == INVALID_HANDLE_VALUE) return 0;
  const HANDLE output =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  int answer = 0;
  if (output != INVALID_HANDLE_VALUE && WriteText(output, RenderBoxText(text))) {
    while (answer == 0) {
      if (!WriteText(output, "[Y]es, [N]o, [C]ancel? ")) break;
      std::string line;
      bool ended = false;
      while (true) {
        char c = 0;
        DWORD got = 0;
        if (!::ReadFile(input, &c, 1, &got, nullptr) || got == 0) {
          ended = true;
          break;
        }
        if (c == '\n') break;
        if (c != '\r') line += c;
      }
      if (ended && line.empty()) break;
      const char first = line.empty() ? '\0' : line[0];
      if (first == 'y' || first == 'Y') answer = kAnswerYes;
      if (first == 'n' || first == 'N') answer = kAnswerNo;
      if (first == 'c' || first == 'C') answer = kAnswerCancel;
      if (ended) break;
    }
  }
  if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
  CloseHandle(input);
  return answer;
}

// ---- programs ----

int StartViewer(const std::string& program, const std::string& argument) {
  // The program and the report, each in its own double quotes, nothing escaped.
  const std::string commandLine = "\"" + program + "\" \"" + argument + "\"";
  return static_cast<int>(WinExec(commandLine.c_str(), SW_SHOWMAXIMIZED));
}

// ---- system ----

// The value of the first environment entry whose name matches, ignoring ASCII case.
std::string GetEnv(const std::string& name) {
  // The block is "NAME=value" entries, each ended by a zero byte, and one more zero at its end.
  char* block = GetEnvironmentStringsA();
  if (block == nullptr) return std::string();
  std::vector<const char*> entries;
  for (const char* entry = block; *entry != '\0';
       entry += std::char_traits<char>::length(entry) + 1) {
    entries.push_back(entry);
  }
  entries.push_back(nullptr);
  std::string value = FindEnvEntry(entries.data(), name);
  FreeEnvironmentStringsA(block);
  return value;
}

char ReadTimeSeparator() {
  char separator[8] = {};
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIME, separator, sizeof separator) <= 1 ||
      separator[0] == '\0') {
    return ':';
  }
  // The report gets one byte of separator: the first byte of a double-byte character would be
  // left alone in it.
  if (IsDBCSLeadByte(static_cast<BYTE>(separator[0]))) return ':';
  return separator[0];
}

class Win32EnginePlatform final : public EnginePlatform {
 public:
  Win32EnginePlatform() : timeSeparator_(ReadTimeSeparator()) {}

  int OpenFile(const std::string& name, FileMode mode, FileId* file, FileKey* key) override {
    return OpenWin32File(name, mode, file, key);
  }

  int TruncateFile(FileId file) override {
    const HANDLE handle = Handle(file);
    if (GetFileType(handle) != FILE_TYPE_DISK) return 0;  // NUL has nothing to empty
    LARGE_INTEGER start;
    start.QuadPart = 0;
    if (!SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) {
      return LastError();
    }
    return 0;
  }

  int ReadFile(FileId file, char* buffer, std::size_t size, std::size_t* got) override {
    const DWORD ask = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    DWORD read = 0;
    const BOOL ok = ::ReadFile(Handle(file), buffer, ask, &read, nullptr);
    *got = ok ? read : 0;
    return ok ? 0 : LastError();
  }

  int WriteFile(FileId file, const char* data, std::size_t size, std::size_t* written) override {
    const DWORD offer = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    DWORD done = 0;
    const BOOL ok = ::WriteFile(Handle(file), data, offer, &done, nullptr);
    *written = ok ? done : 0;
    return ok ? 0 : LastError();
  }

  int AtEnd(FileId file, bool* atEnd) override {
    const HANDLE handle = Handle(file);
    LARGE_INTEGER zero, position, size;
    zero.QuadPart = 0;
    if (!SetFilePointerEx(handle, zero, &position, FILE_CURRENT)) return LastError();
    if (!GetFileSizeEx(handle, &size)) return LastError();
    *atEnd = position.QuadPart >= size.QuadPart;
    return 0;
  }

  int FileSize(FileId file, std::uint64_t* size) override {
    LARGE_INTEGER stated;
    if (!GetFileSizeEx(Handle(file), &stated)) return LastError();
    *size = stated.QuadPart > 0 ? static_cast<std::uint64_t>(stated.QuadPart) : 0;
    return 0;
  }

  int CloseFile(FileId file) override { return CloseHandle(Handle(file)) ? 0 : LastError(); }

  void OemToAnsi(char* bytes, std::size_t size) override {
    // In place, and unlike OemToCharA it does not stop at a zero byte.
    while (size > 0) {
      const DWORD part = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
      OemToCharBuffA(bytes, bytes, part);
      bytes += part;
      size -= part;
    }
  }

  void RegisterFont(const std::string& fileName) override { AddFontResourceA(fileName.c_str()); }

  LocalClock Now() override {
    SYSTEMTIME local;
    GetLocalTime(&local);
    return LocalClock{local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute};
  }

  char TimeSeparator() override { return timeSeparator_; }

 private:
  const char timeSeparator_;
};

class Win32FrontEnd final : public FrontEndPlatform {
 public:
  explicit Win32FrontEnd(MessageStyle style) : style_(style) {}

  int ShowMessage(const std::string& text, int flags) override {
    if (style_ == MessageStyle::kBoxes) return ShowBox(text, flags);
    if (flags == kBoxYesNoCancel) return AskOnConsole(text);
    WriteText(GetStdHandle(STD_ERROR_HANDLE), RenderBoxText(text));
    return IDOK;
  }

  void Beep(int flags) override {
    if (style_ == MessageStyle::kBoxes) {
      MessageBeep(static_cast<UINT>(flags));
      return;
    }
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (flags == kBoxError && IsConsole(error)) WriteText(error, "\a");
  }

  int StartProgram(const std::string& program, const std::string& argument, int* osError) override {
    const int result = StartViewer(program, argument);
    // The start errors are the system's error numbers, except 0 for lack of memory.
    if (osError != nullptr) *osError = result >= kStartedOk ? 0 : result == 0 ? 8 : result;
    return result;
  }

  int ReplaceFile(const std::string& name, std::string_view bytes) override {
    return ReplaceWin32File(name, bytes);
  }

  std::string ErrorText(int osError) override {
    // In English, as the messages it follows are.
    char text[512];
    DWORD size = 0;
    for (const DWORD language : {DWORD{MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)},
                                 DWORD{MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)}}) {
      size = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                            static_cast<DWORD>(osError), language, text, sizeof text, nullptr);
      if (size != 0) break;
    }
    std::string reason(text, size);
    while (!reason.empty() &&
           (reason.back() == '\r' || reason.back() == '\n' || reason.back() == ' ')) {
      reason.pop_back();
    }
    return reason.empty() ? "error " + std::to_string(osError) : reason;
  }

  void ShowCause(const std::string& line) override {
    if (style_ == MessageStyle::kConsole) WriteText(GetStdHandle(STD_ERROR_HANDLE), line + "\n");
  }

  std::string DefaultViewerPath() override {
    return "C:\\Program Files\\Microsoft Office\\Office\\winword.exe";
  }
  std::string FallbackViewerPath() override { return WordPadFallback(GetEnv("ProgramFiles")); }

  bool FileExists(const std::string& path) override {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }

  void FatalExit(int code, std::string_view text) override {
    Beep(kBoxError);
    ShowMessage(std::string(text), kBoxError);
    ExitProcess(static_cast<UINT>(code));
  }

 private:
  const MessageStyle style_;
};

// A crash ends the run like any other failure without a code of its own, never in a system
// dialog: through the terminate handler that main gave PrepareProcess.
LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS*) {
  std::terminate();
}

}  // namespace

EnginePlatform& RealEnginePlatform() {
  static Win32EnginePlatform platform;
  return platform;
}

FrontEndPlatform& Win32FrontEndPlatform(MessageStyle style) {
  if (style == MessageStyle::kConsole) {
    static Win32FrontEnd console(MessageStyle::kConsole);
    return console;
  }
  static Win32FrontEnd boxes(MessageStyle::kBoxes);
  return boxes;
}

FrontEndPlatform& RealFrontEndPlatform() {
  return Win32FrontEndPlatform(MessageStyle::kBoxes);
}

void UseBinaryStandardOutput() {
  _setmode(_fileno(stdout), _O_BINARY);
}

namespace {

bool WriteConsoleText(void* console, const char16_t* text, std::size_t size) {
  // In pieces the console takes at once.
  constexpr std::size_t kPiece = 8192;
  for (std::size_t done = 0; done < size;) {
    const auto piece = static_cast<DWORD>(std::min(kPiece, size - done));
    DWORD written = 0;
    if (!WriteConsoleW(static_cast<HANDLE>(console), reinterpret_cast<const wchar_t*>(text + done),
                       piece, &written, nullptr) ||
        written == 0) {
      return false;
    }
    done += written;
  }
  return true;
}

char16_t AnsiCharacter(unsigned char byte) {
  wchar_t wide = 0;
  const char narrow = static_cast<char>(byte);
  if (MultiByteToWideChar(CP_ACP, 0, &narrow, 1, &wide, 1) != 1) return u'\uFFFD';
  return static_cast<char16_t>(wide);
}

void WriteToConsole(std::ostream& stream, DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  if (!IsConsole(handle)) return;
  stream.flush();
  // Never freed: the streams may be flushed at exit, after every static object is gone.
  stream.rdbuf(new Utf16StreamBuf(WriteConsoleText, handle, AnsiCharacter));
}

}  // namespace

void UseUtf8ConsoleOutput() {
  WriteToConsole(std::cout, STD_OUTPUT_HANDLE);
  WriteToConsole(std::cerr, STD_ERROR_HANDLE);
}

void PrepareProcess(void (*onCrash)()) {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  std::set_terminate(onCrash);
  SetUnhandledExceptionFilter(OnUnhandledException);
}

std::vector<std::string> ProcessArguments() {
  const char* commandLine = GetCommandLineA();
  std::vector<std::string> items = SplitCommandLine(commandLine != nullptr ? commandLine : "");
  if (!items.empty()) items.erase(items.begin());
  return items;
}

}  // namespace brindale
