// An in-memory platform for tests, both halves in one object: files in a map, every call logged,
// boxes and program starts recorded and answered from a script, and a fault countdown that makes
// the Nth call of a kind fail, so every failure path can be reached without the real system.
#ifndef BRINDALE_PLATFORM_FAKE_PLATFORM_H_
#define BRINDALE_PLATFORM_FAKE_PLATFORM_H_

#include <cstddef>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine_platform.h"
#include "platform/front_end_platform.h"

namespace brindale {

enum class PlatformOp { kOpen, kTruncate, kRead, kWrite, kAtEnd, kClose, kReplace };

// How an injected fault shows: the call fails with its error, or (reads and writes) it succeeds
// with fewer bytes than asked for (half, at least one), or with none, or it throws
// std::bad_alloc as an allocation at that point would when memory runs out.
enum class FaultKind { kError, kShort, kNothing, kOutOfMemory };

class FakePlatform : public EnginePlatform, public FrontEndPlatform {
 public:
  struct File {
    std::string bytes;
    bool readOnly = false;         // refuses kReport opens, as the read-only attribute does
    bool lockedElsewhere = false;  // refuses every open, as another program's lock does
    std::uint64_t inode = 0;       // equal inodes are one file under two names
    // The size FileSize states and before which AtEnd never finds the end, as files of /sys
    // (4096, holding less) and /proc (0) state it; -1: the real size.
    std::int64_t statedSize = -1;
  };
  struct Box {
    std::string text;
    int flags = 0;
  };
  struct Start {
    std::string program;
    std::string argument;
  };
  struct Call {
    PlatformOp op;
    std::string name;      // the file's name
    std::size_t size = 0;  // bytes asked for (read, write)
  };

  FakePlatform();

  // Files. Names are compared byte for byte.
  File& AddFile(const std::string& name, const std::string& bytes);
  // Makes alias the same file as name (a hard link).
  void LinkFile(const std::string& alias, const std::string& name);
  bool HasFile(const std::string& name) const;
  const std::string& FileBytes(const std::string& name) const;
  void AddDirectory(const std::string& name);

  // The Nth call of op from now (1 = the next) fails with osError, or as kind says; when
  // persistent, every later one fails too.
  void FailNth(PlatformOp op, int n, bool persistent = false, int osError = 5,
               FaultKind kind = FaultKind::kError);
  // After this many reads in a row that deliver nothing, reads fail with EIO, so that a reader
  // that never stops shows as a failure instead of hanging the test.
  int zeroReadLimit = 1000;
  // Writes store at most this many bytes per call (0: no limit).
  std::size_t writeLimit = 0;
  // Reads deliver at most this many bytes per call (0: no limit).
  std::size_t readLimit = 0;

  // Scripted answers of Yes/No/Cancel boxes, in order; 0 when the script is used up.
  std::deque<int> boxAnswers;
  // The result of every StartProgram call.
  int startResult = kStartedOk;
  // Where the Windows fallback finds ProgramFiles, looked up ignoring ASCII case.
  std::map<std::string, std::string> environment;
  std::set<std::string> existingPaths;  // FileExists answers true for these and for files
  std::string defaultViewer = "C:\\Program Files\\Microsoft Office\\Office\\winword.exe";
  // Empty: the Windows rule (WordPad under ProgramFiles); otherwise this path.
  std::string fallbackViewer;
  LocalClock clock{2024, 3, 5, 14, 7};
  char timeSeparator = ':';

  // What happened.
  std::vector<Call> calls;
  std::vector<Box> boxes;
  std::vector<int> beeps;
  std::vector<std::string> causes;
  std::vector<Start> starts;
  std::vector<std::string> fonts;
  int fatalCode = 0;
  std::string fatalText;
  int OpenFileCount() const { return static_cast<int>(open_.size()); }
  // Sizes of the successful writes to name, in order.
  std::vector<std::size_t> WriteSizes(const std::string& name) const;
  // How many calls of op were made on the file called name.
  int CallCount(PlatformOp op, const std::string& name) const;

  int OpenFile(const std::string& name, FileMode mode, FileId* file, FileKey* key) override;
  int TruncateFile(FileId file) override;
  int ReadFile(FileId file, char* buffer, std::size_t size, std::size_t* got) override;
  int WriteFile(FileId file, const char* data, std::size_t size, std::size_t* written) override;
  int AtEnd(FileId file, bool* atEnd) override;
  // The stated size; not logged, since it changes nothing.
  int FileSize(FileId file, std::uint64_t* size) override;
  int CloseFile(FileId file) override;
  int ShowMessage(const std::string& text, int flags) override;
  void Beep(int flags) override;
  int StartProgram(const std::string& program, const std::string& argument, int* osError) override;
  // The refusals of the real ones on the files of the map; a replaced file is a new one (a new
  // inode), as after a rename.
  int ReplaceFile(const std::string& name, std::string_view bytes) override;
  // "error N", so that a test sees which number was passed on.
  std::string ErrorText(int osError) override { return "error " + std::to_string(osError); }
  void ShowCause(const std::string& line) override { causes.push_back(line); }
  std::string DefaultViewerPath() override { return defaultViewer; }
  std::string FallbackViewerPath() override;
  bool FileExists(const std::string& path) override;
  void OemToAnsi(char* bytes, std::size_t size) override;
  void RegisterFont(const std::string& fileName) override { fonts.push_back(fileName); }
  LocalClock Now() override { return clock; }
  char TimeSeparator() override { return timeSeparator; }
  void FatalExit(int code, std::string_view text) override;

 private:
  struct Fault {
    int countdown = 0;  // 0: none pending
    bool persistent = false;
    bool firing = false;
    int osError = 0;
    FaultKind kind = FaultKind::kError;
  };
  struct OpenState {
    std::string name;
    std::size_t position = 0;
    bool writable = false;
    int zeroReads = 0;
  };
  // The pending fault of op that this call meets, or null.
  const Fault* Inject(PlatformOp op);
  // 0, or the error of the fault this call meets (kError faults only).
  int InjectError(PlatformOp op);
  // How many of size bytes a read or write that meets fault (or null) moves.
  static std::size_t Shorten(const Fault* fault, std::size_t size);
  std::string Resolve(const std::string& name) const;

  std::map<std::string, File> files_;
  std::map<std::string, std::string> links_;
  std::set<std::string> directories_;
  std::map<FileId, OpenState> open_;
  std::map<PlatformOp, Fault> faults_;
  FileId nextId_ = 3;
  std::uint64_t nextInode_ = 1;
};

}  // namespace brindale

#endif  // BRINDALE_PLATFORM_FAKE_PLATFORM_H_
