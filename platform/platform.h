// The operating system as Brindale sees it: message boxes, program start, environment and file
// tests, code-page conversion, fonts, the clock and raw file access. The engine and the front end
// reach the system only through this interface, so they build and run apart from it; the build
// links one real implementation (POSIX or Win32) and the tests install a fake.
#ifndef BRINDALE_PLATFORM_PLATFORM_H_
#define BRINDALE_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace brindale {

// An open file: a POSIX descriptor or a Win32 HANDLE, hence pointer-sized. kNoFile is neither a
// descriptor nor a valid HANDLE (it is INVALID_HANDLE_VALUE).
using FileId = std::intptr_t;
inline constexpr FileId kNoFile = -1;

// How the engine opens its files. Both modes give a raw byte file.
enum class FileMode {
  // Template and data file: must exist, opened for reading only. While it is open, others may
  // read it and nobody may write it; a file that someone already holds open for writing fails
  // to open. Win32 maps this to FILE_SHARE_READ; POSIX approximates it with a read lock.
  kReadExisting,
  // Report: opened or created for reading and writing, NOT emptied until TruncateFile. Others
  // may only read it (Win32 FILE_SHARE_READ; POSIX a write lock).
  kReport,
};

// Identity of an open file, so that a report that is the template or the data file under another
// name (a hard or symbolic link) is recognised before it is emptied: the volume and the file's
// index on it (POSIX device and inode; Win32 volume serial number and file index).
struct FileKey {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool operator==(const FileKey&) const = default;
};

struct LocalClock {
  int year = 0;   // four digits
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31
  int hour = 0;   // 0 to 23
  int minute = 0;
};

// Message box flags and answers, as the Windows box takes and returns them.
inline constexpr int kBoxError = 0x10;        // error icon, one OK button
inline constexpr int kBoxYesNoCancel = 0x03;  // Yes, No, Cancel; no icon
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;
inline constexpr int kAnswerCancel = 2;

// A program start that returns this or more succeeded; 0 to 31 are start errors.
inline constexpr int kStartedOk = 32;

// Exit code for a failed file operation that the engine has no error code for.
inline constexpr int kFatalExitCode = 217;

// Every call that can fail returns 0 or a nonzero operating-system error number.
class Platform {
 public:
  virtual ~Platform() = default;

  // Raw files. OpenFile fills *file and *key on success. A file that another program holds in a
  // conflicting way fails to open, as does a directory or an input that is not a regular file.
  virtual int OpenFile(const std::string& name, FileMode mode, FileId* file, FileKey* key) = 0;
  // Empties an open report file.
  virtual int TruncateFile(FileId file) = 0;
  // Reads up to size bytes; *got is 0 at the end of the file.
  virtual int ReadFile(FileId file, char* buffer, std::size_t size, std::size_t* got) = 0;
  // Writes up to size bytes; *written may be less than size.
  virtual int WriteFile(FileId file, const char* data, std::size_t size, std::size_t* written) = 0;
  // *atEnd is true when the read position has reached the end of the file.
  virtual int AtEnd(FileId file, bool* atEnd) = 0;
  // The size the system states for an open file: only a hint for reserving memory, since files
  // of /proc state 0 and files of /sys more than they hold.
  virtual int FileSize(FileId file, std::uint64_t* size) = 0;
  virtual int CloseFile(FileId file) = 0;

  // Shows a modal box captioned "Brindale" and returns the answer (0 when it cannot be shown).
  virtual int ShowMessage(const std::string& text, int flags) = 0;
  // The system's sound for a box of the given flags.
  virtual void Beep(int flags) = 0;

  // Starts program with the one argument, without waiting. Returns kStartedOk or more on
  // success, else a start error from 0 to 31 in the Windows numbering.
  virtual int StartProgram(const std::string& program, const std::string& argument) = 0;
  // The viewer used when the command line names none.
  virtual std::string DefaultViewerPath() = 0;
  // The viewer used when the chosen one is not a file; empty to keep the chosen one.
  virtual std::string FallbackViewerPath() = 0;

  // True when path names an existing entry that is not a directory.
  virtual bool FileExists(const std::string& path) = 0;
  // The value of the first environment entry whose name matches, ignoring ASCII case.
  virtual std::string GetEnv(const std::string& name) = 0;

  // Converts bytes in place from the OEM to the ANSI code page.
  virtual void OemToAnsi(char* bytes, std::size_t size) = 0;
  // Registers a font file for this session; the result is deliberately not reported.
  virtual void RegisterFont(const std::string& fileName) = 0;
  virtual LocalClock Now() = 0;
  // The first byte of the locale's time separator, as read when the program started.
  virtual char TimeSeparator() = 0;

  // Ends the process with code after showing text. Real platforms never return; the fake
  // records the call and returns, so callers must still unwind.
  virtual void FatalExit(int code, const std::string& text) = 0;
};

// The real platform of this build. Only the program's entry point takes it; everything else is
// handed a Platform&, so tests pass a fake.
Platform& RealPlatform();

// A box's text as a console shows it: "Brindale: " first, CR LF and lone CR as LF, one LF at
// the end. The POSIX build and the Windows console twin both write this.
std::string RenderBoxText(const std::string& text);

// The Windows viewer fallback: WordPad under the ProgramFiles folder, or empty when that value is
// one byte or shorter.
std::string WordPadFallback(const std::string& programFiles);

// Environment lookup over "NAME=value" entries, names compared without regard to ASCII case.
std::string FindEnvEntry(const char* const* entries, const std::string& name);

}  // namespace brindale

#endif  // BRINDALE_PLATFORM_PLATFORM_H_
