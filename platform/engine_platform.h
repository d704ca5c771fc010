// What the report engine needs of the operating system: raw files, the OEM conversion, fonts,
// the clock and the locale's time separator. The engine reaches the system only through this
// interface; the front end's needs (boxes, the viewer, the environment) are FrontEndPlatform's.
// The build links one real implementation (POSIX or Win32), tests a fake, brindale-check a layer
// over the real one that never writes.
#ifndef BRINDALE_PLATFORM_ENGINE_PLATFORM_H_
#define BRINDALE_PLATFORM_ENGINE_PLATFORM_H_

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
// index on it (POSIX device and inode; Win32 volume serial number and file index). A file whose
// identity the system does not tell (a Windows console) has no key and is the same as no file.
struct FileKey {
  bool known = false;
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
};

// True when both keys are known and name one file.
inline bool SameFile(const FileKey& a, const FileKey& b) {
  return a.known && b.known && a.volume == b.volume && a.index == b.index;
}

struct LocalClock {
  int year = 0;   // four digits
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31
  int hour = 0;   // 0 to 23
  int minute = 0;
};

// Every call that can fail returns 0 or a nonzero operating-system error number.
class EnginePlatform {
 public:
  virtual ~EnginePlatform() = default;

  // OpenFile fills *file and *key on success. A file that another program holds in a conflicting
  // way fails to open, as does a directory or an input that is not a regular file.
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

  // Converts bytes in place from the OEM to the ANSI code page.
  virtual void OemToAnsi(char* bytes, std::size_t size) = 0;
  // Registers a font file for this session; the result is deliberately not reported.
  virtual void RegisterFont(const std::string& fileName) = 0;
  virtual LocalClock Now() = 0;
  // The first byte of the locale's time separator, as read when the platform was made.
  virtual char TimeSeparator() = 0;
};

// The real one of this build, made on first use (the program's main makes it first, so the time
// separator is the one at start-up). Only entry points take it; everything else is handed an
// EnginePlatform&, so tests pass a fake.
EnginePlatform& RealEnginePlatform();

}  // namespace brindale

#endif  // BRINDALE_PLATFORM_ENGINE_PLATFORM_H_
