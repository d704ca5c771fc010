// The POSIX platform. Sections, in the order of the Win32 file:
//   files     open with open-file-description locks standing in for share modes
//   replace   a whole file written beside its target and renamed over it (brindale-check --fix)
//   messages  boxes on standard error, the step-through box on the controlling terminal
//   programs  the viewer through posix_spawn, errors mapped to the Windows start codes
//   system    file test, OEM table, fonts, clock and locale, start-up and fatal exit
// Two objects: the engine's (files, OEM table, fonts, clock) and the front end's (the rest).
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <exception>
#include <string>
#include <string_view>

#include "platform/engine_platform.h"
#include "platform/front_end_platform.h"
#include "platform/internal.h"
#include "platform/oem_table.h"

extern char** environ;

namespace brindale {
namespace {

// ---- files ----

int Descriptor(FileId file) {
  return static_cast<int>(file);
}

// Share modes do not exist here, so a read lock on the inputs and a write lock on the report
// keep two runs (or an editor that locks) from using a file while it is being written.
int LockWholeFile(int fd, short type) {
  struct flock lock;
  std::memset(&lock, 0, sizeof lock);
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
  const int error = errno;
  // Only a lock held elsewhere counts, told as EBUSY whichever the system gave, which no open of
  // a regular file gives otherwise; a file system without locks is used as it is.
  return (error == EAGAIN || error == EACCES) ? EBUSY : 0;
}

int OpenPosixFile(const std::string& name, FileMode mode, FileId* file, FileKey* key) {
  const bool report = mode == FileMode::kReport;
  // Never O_TRUNC: the report is emptied only after it has been checked and locked. Nothing
  // opens blocking, so that a FIFO is refused below instead of hanging the run.
  const int flags = (report ? (O_RDWR | O_CREAT) : O_RDONLY) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  int fd;
  do {
    fd = open(name.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  auto fail = [fd](int error) {
    close(fd);
    return error;
  };
  struct stat info;
  if (fstat(fd, &info) != 0) return fail(errno);
  if (S_ISDIR(info.st_mode)) return fail(EISDIR);
  // An input must have an end that AtEnd can find. A report is a file or a device that takes
  // what is written (/dev/null, a terminal): a FIFO or socket would lose the report when its
  // reader is gone, or block the run forever, and writing over a disk device destroys it.
  if (!report && !S_ISREG(info.st_mode)) return fail(EINVAL);
  if (report && !S_ISREG(info.st_mode) && !S_ISCHR(info.st_mode)) return fail(EINVAL);
  if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) return fail(errno);
  // The owner-write bit stands for the read-only attribute, also for root.
  if (report && (info.st_mode & S_IWUSR) == 0) return fail(EACCES);
  if (const int error = LockWholeFile(fd, report ? F_WRLCK : F_RDLCK); error != 0) {
    return fail(error);
  }
  key->volume = static_cast<std::uint64_t>(info.st_dev);
  key->index = static_cast<std::uint64_t>(info.st_ino);
  key->known = true;
  *file = fd;
  return 0;
}

// ---- replace ----

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Whether the kernel would refuse to follow the link at path (fs.protected_symlinks): a link in
// a sticky folder that anyone may write, owned by neither the user nor the folder's owner.
bool LinkProtected(const std::string& path) {
  const int setting = open("/proc/sys/fs/protected_symlinks", O_RDONLY | O_CLOEXEC);
  if (setting < 0) return false;
  char value = '0';
  const bool read = ::read(setting, &value, 1) == 1;
  close(setting);
  if (!read || value == '0') return false;
  struct stat link;
  struct stat folder;
  if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return false;
  if (stat(DirectoryOf(path).c_str(), &folder) != 0) return false;
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return shared && link.st_uid != geteuid() && link.st_uid != folder.st_uid;
}

// Where a write through name lands: every link at its end followed, a relative one from its own
// folder, to a path that is no link (and may not exist: a dangling link is written through).
// guarded: a link the kernel would not follow is refused (EACCES), as its own open refuses it;
// for a dangling link, which no open follows without creating its target.
int FinalTarget(const std::string& name, std::string* target, bool guarded) {
  std::string path = name;
  // As many hops as the kernel itself follows before it gives ELOOP.
  for (int hops = 0; hops <= 40; ++hops) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) {
      if (errno != ENOENT) return errno;
      *target = path;
      return 0;
    }
    if (!S_ISLNK(info.st_mode)) {
      *target = path;
      return 0;
    }
    if (guarded && LinkProtected(path)) return EACCES;
    std::string link(4096, '\0');
    const ssize_t n = readlink(path.c_str(), link.data(), link.size());
    if (n < 0) return errno;
    if (static_cast<std::size_t>(n) >= link.size()) return ENAMETOOLONG;
    link.resize(static_cast<std::size_t>(n));
    path = link.front() == '/' ? link : DirectoryOf(path) + "/" + link;
  }
  return ELOOP;
}

void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);  // some file systems refuse to sync a folder; the rename stands all the same
  close(fd);
}

// OUT, or a link on the way to it, was replaced between the open and the lock: another run's
// rename got in. Tried again, the run replaces that run's copy, as it would have a moment later.
constexpr int kReplacedMeanwhile = -1;

int ReplacePosixFile(const std::string& name, std::string_view bytes) {
  if (name.empty()) return ENOENT;
  // What name stands for now, links followed: only a regular file may be replaced. A rename
  // would put a plain file in place of a device or pipe (/dev/stdout), and lose what it meant.
  struct stat now;
  const bool exists = stat(name.c_str(), &now) == 0;
  if (exists && S_ISDIR(now.st_mode)) return EISDIR;
  if (exists && !S_ISREG(now.st_mode)) return EINVAL;
  if (!exists && errno != ENOENT) return errno;

  // An existing file is opened as brindale opens its report, through its links as the kernel
  // follows them: the same refusals, and its lock, held until the new file has taken its
  // place, so that a brindale run or a second --fix cannot write it meanwhile.
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  struct stat info;
  int old = -1;
  if (exists) {
    old = open(name.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (old < 0) return errno;
    int error = fstat(old, &info) != 0 ? errno : 0;
    if (error == 0 && !S_ISREG(info.st_mode)) error = EINVAL;
    if (error == 0 && (info.st_mode & S_IWUSR) == 0) error = EACCES;  // as brindale, also for root
    if (error == 0) error = LockWholeFile(old, F_WRLCK);
    if (error != 0) {
      close(old);
      return error;
    }
    mode = info.st_mode & 07777;
    owner = info.st_uid;
    group = info.st_gid;
  } else {
    // What brindale's create would give a new report.
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  auto refuse = [&](int error) {
    if (old >= 0) close(old);
    return error;
  };
  // The path the new file is renamed to: where those links end.
  std::string target;
  if (const int error = FinalTarget(name, &target, !exists); error != 0) return refuse(error);
  struct stat at;
  if (exists &&
      (lstat(target.c_str(), &at) != 0 || at.st_dev != info.st_dev || at.st_ino != info.st_ino)) {
    return refuse(kReplacedMeanwhile);  // nothing is written
  }
  const std::string folder = DirectoryOf(target);
  struct stat folderInfo;
  if (stat(folder.c_str(), &folderInfo) != 0) return refuse(errno);
  if (!S_ISDIR(folderInfo.st_mode)) return refuse(ENOTDIR);
  auto fail = [&](int error, const std::string& made) {
    if (!made.empty()) unlink(made.c_str());
    if (old >= 0) close(old);
    return error;
  };

  // A random name, created exclusively (never through a link someone planted), readable by
  // nobody else until it has the mode of the file it replaces.
  std::string temporary = folder + "/.brindale-fix-XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return fail(errno, std::string());
  auto failOpen = [&](int error) {
    close(fd);
    return fail(error, temporary);
  };
  if (old >= 0 && (owner != geteuid() || group != getegid())) {
    // Only root may give a file away; anyone may give it a group they belong to.
    if (fchown(fd, owner, group) != 0 && fchown(fd, static_cast<uid_t>(-1), group) != 0) {
      // The user's own file, as any editor that saves anew leaves it.
    }
  }
  // After the owner: a change of owner clears the set-id bits.
  if (fchmod(fd, mode) != 0) return failOpen(errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failOpen(errno);
    if (n == 0) return failOpen(EIO);
    done += static_cast<std::size_t>(n);
  }
  if (fsync(fd) != 0) return failOpen(errno);
  if (close(fd) != 0) return fail(errno, temporary);
  if (rename(temporary.c_str(), target.c_str()) != 0) return fail(errno, temporary);
  SyncFolder(folder);
  if (old >= 0) close(old);
  return 0;
}

// ---- messages ----

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

int AskOnTerminal(const std::string& text) {
  const int tty = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (tty < 0) return 0;  // no terminal: the box cannot be shown
  int answer = 0;
  const std::string rendered = RenderBoxText(text);
  if (WriteAll(tty, rendered)) {
    while (answer == 0) {
      if (!WriteAll(tty, "[Y]es, [N]o, [C]ancel? ")) break;
      std::string line;
      char c;
      ssize_t n;
      while (true) {
        n = read(tty, &c, 1);
        if (n < 0 && errno == EINTR) continue;  // a signal is no answer
        if (n != 1 || c == '\n') break;
        line += c;
      }
      if (n <= 0 && line.empty()) break;  // end of input
      const char first = line.empty() ? '\0' : line[0];
      if (first == 'y' || first == 'Y') answer = kAnswerYes;
      if (first == 'n' || first == 'N') answer = kAnswerNo;
      if (first == 'c' || first == 'C') answer = kAnswerCancel;
      if (n <= 0) break;
    }
  }
  close(tty);
  return answer;
}

// ---- programs ----

// The Windows start codes that callers already test for.
int StartErrorCode(int error, const std::string& program) {
  switch (error) {
    case ENOENT: {
      struct stat info;
      const std::string folder = DirectoryOf(program);
      const bool folderExists = stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
      return folderExists ? 2 : 3;  // file not found, path not found
    }
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return 3;
    case EACCES:
    case EPERM:
    case EISDIR:
      return 5;  // access denied
    case ENOEXEC:
      return 11;  // not a valid program
    case ENOMEM:
    case EAGAIN:
    case E2BIG:
      return 8;  // out of memory or resources
    default:
      return 31;  // general failure
  }
}

// In the child, where the C library can; else MarkDescriptorsAboveTwoCloseOnExec does it here.
bool CloseDescriptorsAboveTwo(posix_spawn_file_actions_t* actions) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  return posix_spawn_file_actions_addclosefrom_np(actions, 3) == 0;
#else
  (void)actions;
  return false;
#endif
}

void MarkDescriptorsAboveTwoCloseOnExec() {
  const long limit = sysconf(_SC_OPEN_MAX);
  const int last = limit > 0 && limit < 65536 ? static_cast<int>(limit) : 65536;
  for (int fd = 3; fd < last; ++fd) {
    const int flags = fcntl(fd, F_GETFD);
    if (flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

int SpawnDetached(const std::string& program, const std::string& argument, int* osError) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (const int error = posix_spawn_file_actions_init(&actions); error != 0) {
    *osError = error;
    return 8;
  }
  if (const int error = posix_spawnattr_init(&attributes); error != 0) {
    posix_spawn_file_actions_destroy(&actions);
    *osError = error;
    return 8;
  }
  // A caller that reads our output must not wait for the viewer, nor may it share our session.
  for (int fd = 0; fd <= 2; ++fd) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  // Nor may it hold the caller's other descriptors, which would keep a caller's pipe open as
  // long as the viewer runs.
  const bool closesOthers = CloseDescriptorsAboveTwo(&actions);
  // The signals this program ignores are the viewer's to handle as usual.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF);
  if (!closesOthers) MarkDescriptorsAboveTwoCloseOnExec();
  std::string programCopy = program;
  std::string argumentCopy = argument;
  char* argv[] = {programCopy.data(), argumentCopy.data(), nullptr};
  pid_t pid;
  // posix_spawn, not posix_spawnp: no search path, and no shell to re-split the names.
  const int error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  *osError = error;
  return error == 0 ? kStartedOk : StartErrorCode(error, program);
}

// ---- system ----

// Start-up. A descriptor from 0 to 2 that the caller closed would be taken by the next file
// opened, and the messages meant for standard error would end up in the report. A file-size
// limit or a reader of standard error that has gone would kill the process with a signal;
// ignored, the write fails instead and the run ends with its own code.
void PrepareStandardDescriptorsAndSignals() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

// Whether byte, as the locale encodes text, is a character of its own (without a known encoding,
// only an ASCII byte is). The report gets one byte of separator, so the first byte of a longer
// character would be left alone in it.
bool IsWholeCharacter(char byte, locale_t locale, bool encodingKnown) {
  if (static_cast<unsigned char>(byte) < 0x80) return true;
  if (!encodingKnown) return false;
  const locale_t previous = uselocale(locale);
  std::mbstate_t state{};
  const std::size_t length = std::mbrlen(&byte, 1, &state);
  uselocale(previous);
  return length == 1;
}

char ReadTimeSeparator() {
  bool encodingKnown = true;
  locale_t locale = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) {
    encodingKnown = false;
    locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  }
  if (locale == static_cast<locale_t>(0)) return ':';
  struct tm sample;
  std::memset(&sample, 0, sizeof sample);
  sample.tm_hour = 11;  // before noon, two digits, so no AM/PM form pads or reorders it
  sample.tm_min = 22;
  sample.tm_sec = 33;
  char text[64];
  const std::size_t length = strftime_l(text, sizeof text, "%X", &sample, locale);
  const std::string formatted(text, length);
  const std::size_t hours = formatted.find("11");
  char separator = ':';
  if (hours != std::string::npos && hours + 2 < formatted.size()) {
    separator = formatted[hours + 2];
    // A space is a separator too, as LOCALE_STIME gives it on Windows; digits mean none (a
    // format such as "%H%M%S"), and a character of several bytes is none that fits in one.
    if ((separator >= '0' && separator <= '9') ||
        !IsWholeCharacter(separator, locale, encodingKnown)) {
      separator = ':';
    }
  }
  freelocale(locale);
  return separator;
}

class PosixEnginePlatform final : public EnginePlatform {
 public:
  PosixEnginePlatform() : timeSeparator_(ReadTimeSeparator()) {}

  int OpenFile(const std::string& name, FileMode mode, FileId* file, FileKey* key) override {
    const int error = OpenPosixFile(name, mode, file, key);
    if (error == 0) Forget(Descriptor(*file));
    return error;
  }

  int TruncateFile(FileId file) override {
    struct stat info;
    if (fstat(Descriptor(file), &info) != 0) return errno;
    if (!S_ISREG(info.st_mode)) return 0;  // a device such as /dev/null has nothing to empty
    // A new report is empty already. Emptying it all the same is not free: ext4 then writes
    // every page of the report out at close, which took longer than writing a large report.
    if (info.st_size == 0) return 0;
    return ftruncate(Descriptor(file), 0) == 0 ? 0 : errno;
  }

  int ReadFile(FileId file, char* buffer, std::size_t size, std::size_t* got) override {
    ssize_t n;
    do {
      n = read(Descriptor(file), buffer, size);
    } while (n < 0 && errno == EINTR);
    *got = n > 0 ? static_cast<std::size_t>(n) : 0;
    const int error = n < 0 ? errno : 0;
    // A read that delivers nothing may have met an end that came early: the next test asks.
    if (EndState* state = Known(Descriptor(file)); state != nullptr) {
      if (n > 0) {
        state->position += n;
      } else {
        *state = EndState();
      }
    }
    return error;
  }

  int WriteFile(FileId file, const char* data, std::size_t size, std::size_t* written) override {
    ssize_t n;
    do {
      n = write(Descriptor(file), data, size);
    } while (n < 0 && errno == EINTR);
    *written = n > 0 ? static_cast<std::size_t>(n) : 0;
    return n < 0 ? errno : 0;
  }

  int AtEnd(FileId file, bool* atEnd) override {
    const int fd = Descriptor(file);
    // Most tests come while the reads are still before the size found last time.
    if (const EndState* state = Known(fd); state != nullptr && state->position < state->size) {
      *atEnd = false;
      return 0;
    }
    const off_t position = lseek(fd, 0, SEEK_CUR);
    if (position < 0) return errno;
    struct stat info;
    if (fstat(fd, &info) != 0) return errno;
    *atEnd = false;
    Remember(fd, position, info.st_size);
    if (position < info.st_size) return 0;
    // Files of /proc state a size of 0 and hold text all the same: only a read can tell. One byte
    // read in place leaves the position alone; when that read fails, the next real read reports it.
    char probe;
    ssize_t n;
    do {
      n = pread(fd, &probe, 1, position);
    } while (n < 0 && errno == EINTR);
    *atEnd = n == 0;
    return 0;
  }

  int FileSize(FileId file, std::uint64_t* size) override {
    struct stat info;
    if (fstat(Descriptor(file), &info) != 0) return errno;
    *size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    return 0;
  }

  int CloseFile(FileId file) override {
    Forget(Descriptor(file));
    return close(Descriptor(file)) == 0 ? 0 : errno;
  }

  void OemToAnsi(char* bytes, std::size_t size) override { OemToAnsiByTable(bytes, size); }

  // Fonts named by a template need no registration here: the viewer finds installed fonts.
  void RegisterFont(const std::string&) override {}

  LocalClock Now() override {
    const std::time_t now = std::time(nullptr);
    struct tm local;
    std::memset(&local, 0, sizeof local);
    localtime_r(&now, &local);
    return LocalClock{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min};
  }

  char TimeSeparator() override { return timeSeparator_; }

 private:
  // What the last end test of an input found: its read position, moved on since by the bytes
  // each read delivered, and its size then. A position before that size is no end, without two
  // system calls for every block. Should the file have shrunk since, the next read delivers
  // nothing, which ends the reading just as the end would have, and the test after it asks the
  // system again.
  struct EndState {
    int fd = -1;
    off_t position = 0;
    off_t size = 0;
  };
  EndState* Known(int fd) {
    for (EndState& state : ends_) {
      if (state.fd == fd) return &state;
    }
    return nullptr;
  }
  void Remember(int fd, off_t position, off_t size) {
    EndState* state = Known(fd);
    if (state == nullptr) state = Known(-1);
    if (state == nullptr) return;  // more inputs open than are kept: asked each time
    *state = EndState{fd, position, size};
  }
  void Forget(int fd) {
    if (EndState* state = Known(fd); state != nullptr) *state = EndState();
  }

  const char timeSeparator_;
  // The engine reads one input at a time; the checker at most a few.
  EndState ends_[4];
};

class PosixFrontEndPlatform final : public FrontEndPlatform {
 public:
  int ShowMessage(const std::string& text, int flags) override {
    if (flags == kBoxYesNoCancel) return AskOnTerminal(text);
    WriteAll(STDERR_FILENO, RenderBoxText(text));
    return 1;  // OK
  }

  void Beep(int flags) override {
    if (flags == kBoxError && isatty(STDERR_FILENO)) WriteAll(STDERR_FILENO, "\a");
  }

  int StartProgram(const std::string& program, const std::string& argument, int* osError) override {
    int error = 0;
    const int result = SpawnDetached(program, argument, &error);
    if (osError != nullptr) *osError = error;
    return result;
  }

  std::string DefaultViewerPath() override { return "/usr/bin/lowriter"; }
  std::string FallbackViewerPath() override { return "/usr/bin/xdg-open"; }

  bool FileExists(const std::string& path) override {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
  }

  int ReplaceFile(const std::string& name, std::string_view bytes) override {
    int error = kReplacedMeanwhile;
    for (int attempt = 0; attempt < 8 && error == kReplacedMeanwhile; ++attempt) {
      error = ReplacePosixFile(name, bytes);
    }
    return error == kReplacedMeanwhile ? EAGAIN : error;
  }

  std::string ErrorText(int osError) override {
    // The refusals that this platform's own rules make, where the system's text would mislead.
    if (osError == EBUSY) return "locked by a program that has it open";
    if (osError == EINVAL) return "not a regular file";
    return std::strerror(osError);
  }

  void ShowCause(const std::string& line) override { WriteAll(STDERR_FILENO, line + "\n"); }

  void FatalExit(int code, std::string_view text) override {
    Beep(kBoxError);
    static const char kCaption[] = "Brindale: ";
    struct iovec parts[] = {{const_cast<char*>(kCaption), sizeof kCaption - 1},
                            {const_cast<char*>(text.data()), text.size()},
                            {const_cast<char*>("\n"), 1}};
    ssize_t n;
    do {
      n = writev(STDERR_FILENO, parts, 3);
    } while (n < 0 && errno == EINTR);
    _exit(code);
  }
};

}  // namespace

EnginePlatform& RealEnginePlatform() {
  static PosixEnginePlatform platform;
  return platform;
}

FrontEndPlatform& RealFrontEndPlatform() {
  static PosixFrontEndPlatform platform;
  return platform;
}

void UseBinaryStandardOutput() {}

void UseUtf8ConsoleOutput() {}

void PrepareProcess(void (*onCrash)()) {
  PrepareStandardDescriptorsAndSignals();
  // Whatever escapes after all ends like any other failure without a code, not with an abort.
  std::set_terminate(onCrash);
}

}  // namespace brindale
