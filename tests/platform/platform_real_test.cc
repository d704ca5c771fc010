// The real POSIX platform in a scratch folder: open modes and locks, file identity, reads and
// writes, the file test, the environment lookup, the OEM table, the boxes on standard error, the
// viewer start and the start-up of the process.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine_platform.h"
#include "platform/front_end_platform.h"
#include "platform/internal.h"
#include "platform/scratch_file.h"
#include "tests/support/bytes.h"

namespace brindale {
namespace {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScopedTempDir {
 public:
  ScopedTempDir() {
    std::string pattern = (fs::temp_directory_path() / "brindale-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScopedTempDir() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  std::string Path(const std::string& name) const { return (path_ / name).string(); }
  bool Ok() const { return !path_.empty(); }

 private:
  fs::path path_;
};

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class PosixPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.Ok()); }

  // Opens or fails the test; returns the file.
  FileId Open(const std::string& name, FileMode mode, FileKey* key = nullptr) {
    FileId file = kNoFile;
    FileKey ignored;
    EXPECT_EQ(platform_.OpenFile(dir_.Path(name), mode, &file, key ? key : &ignored), 0) << name;
    return file;
  }
  int OpenError(const std::string& path, FileMode mode) {
    FileId file = kNoFile;
    FileKey key;
    const int error = platform_.OpenFile(path, mode, &file, &key);
    if (error == 0) platform_.CloseFile(file);
    return error;
  }

  EnginePlatform& platform_ = RealEnginePlatform();
  FrontEndPlatform& frontEnd_ = RealFrontEndPlatform();
  ScopedTempDir dir_;
};

TEST_F(PosixPlatformTest, ReadOnlyInputOpensAndReadsToItsEnd) {
  WriteBytes(dir_.Path("in.txt"), Bytes("a\0\r\nb", 5));
  ASSERT_EQ(chmod(dir_.Path("in.txt").c_str(), 0444), 0);
  const FileId file = Open("in.txt", FileMode::kReadExisting);
  bool atEnd = true;
  EXPECT_EQ(platform_.AtEnd(file, &atEnd), 0);
  EXPECT_FALSE(atEnd);
  char buffer[16];
  std::size_t got = 0;
  EXPECT_EQ(platform_.ReadFile(file, buffer, 2, &got), 0);
  EXPECT_EQ(std::string(buffer, got), Bytes("a\0", 2));
  EXPECT_EQ(platform_.ReadFile(file, buffer, sizeof buffer, &got), 0);
  EXPECT_EQ(ShowMarkers(std::string(buffer, got)), "<CR><LF>b");
  EXPECT_EQ(platform_.AtEnd(file, &atEnd), 0);
  EXPECT_TRUE(atEnd);
  EXPECT_EQ(platform_.ReadFile(file, buffer, sizeof buffer, &got), 0);
  EXPECT_EQ(got, 0u);
  // An input is never written, whatever its mode bits allow.
  std::size_t written = 1;
  EXPECT_NE(platform_.WriteFile(file, "x", 1, &written), 0);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(platform_.CloseFile(file), 0);
  EXPECT_EQ(ReadBytes(dir_.Path("in.txt")), Bytes("a\0\r\nb", 5));
}

// The end test remembers what it found, so it must still see a file that grew or shrank since.
TEST_F(PosixPlatformTest, EndTestFollowsAnInputThatChangesWhileItIsRead) {
  char buffer[16];
  std::size_t got = 0;
  bool atEnd = true;
  WriteBytes(dir_.Path("grows.txt"), "abc");
  FileId file = Open("grows.txt", FileMode::kReadExisting);
  EXPECT_EQ(platform_.AtEnd(file, &atEnd), 0);
  EXPECT_FALSE(atEnd);
  EXPECT_EQ(platform_.ReadFile(file, buffer, 2, &got), 0);
  EXPECT_EQ(platform_.AtEnd(file, &atEnd), 0);
  EXPECT_FALSE(atEnd);
  EXPECT_EQ(platform_.ReadFile(file, buffer, sizeof buffer, &got), 0);
  EXPECT_EQ(std::string(buffer, got), "c");
  {
    std::ofstream more(dir_.Path("grows.txt"), std::ios::binary | std::ios::app);
    more << "de";
  }
  EXPECT_EQ(platform_.AtEnd(file, &atEnd), 0);
  EXPECT_FALSE(atEnd);
  EXPECT_EQ(platform_.ReadFile(file, buffer, sizeof buffer, &got), 0);
  EXPECT_EQ(std::string(buffer, got), "de");
  EXPECT_EQ(platform_.AtEnd(file, &atEnd), 0);
  EXPECT_TRUE(atEnd);
  EXPECT_EQ(platform_.CloseFile(file), 0);

  WriteBytes(dir_.Path("shrinks.txt"), "abcdef");
  file = Open("shrinks.txt", FileMode::kReadExisting);
  EXPECT_EQ(platform_.AtEnd(file, &atEnd), 0);
  EXPECT_FALSE(atEnd);
  EXPECT_EQ(platform_.ReadFile(file, buffer, 2, &got), 0);
  ASSERT_EQ(truncate(dir_.Path("shrinks.txt").c_str(), 1), 0);
  // Either the test finds the end, or the read after it delivers nothing; then the test does.
  EXPECT_EQ(platform_.AtEnd(file, &atEnd), 0);
  if (!atEnd) {
    EXPECT_EQ(platform_.ReadFile(file, buffer, sizeof buffer, &got), 0);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(platform_.AtEnd(file, &atEnd), 0);
  }
  EXPECT_TRUE(atEnd);
  EXPECT_EQ(platform_.CloseFile(file), 0);
}

TEST_F(PosixPlatformTest, EmptyInputIsAtItsEndAtOnce) {
  WriteBytes(dir_.Path("empty.txt"), "");
  const FileId file = Open("empty.txt", FileMode::kReadExisting);
  bool atEnd = false;
  EXPECT_EQ(platform_.AtEnd(file, &atEnd), 0);
  EXPECT_TRUE(atEnd);
  platform_.CloseFile(file);
}

TEST_F(PosixPlatformTest, OpensThatAreRefused) {
  ASSERT_EQ(mkdir(dir_.Path("folder").c_str(), 0755), 0);
  WriteBytes(dir_.Path("locked.rtf"), "old");
  ASSERT_EQ(chmod(dir_.Path("locked.rtf").c_str(), 0444), 0);
  // Others may write, the owner may not: still read-only.
  WriteBytes(dir_.Path("group.rtf"), "old");
  ASSERT_EQ(chmod(dir_.Path("group.rtf").c_str(), 0577), 0);
  // A FIFO that nobody writes to: the open must fail at once, not wait for a writer.
  ASSERT_EQ(mkfifo(dir_.Path("fifo").c_str(), 0644), 0);
  struct Row {
    const char* name;
    std::string path;
    FileMode mode;
  };
  const Row rows[] = {
      {"missing input", dir_.Path("none.txt"), FileMode::kReadExisting},
      {"directory as input", dir_.Path("folder"), FileMode::kReadExisting},
      {"device as input", "/dev/null", FileMode::kReadExisting},
      {"FIFO as input", dir_.Path("fifo"), FileMode::kReadExisting},
      {"directory as report", dir_.Path("folder"), FileMode::kReport},
      {"report in a missing folder", dir_.Path("none/report.rtf"), FileMode::kReport},
      {"report without owner-write bit", dir_.Path("locked.rtf"), FileMode::kReport},
      {"report with only others' write bits", dir_.Path("group.rtf"), FileMode::kReport},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_NE(OpenError(row.path, row.mode), 0);
  }
  EXPECT_FALSE(fs::exists(dir_.Path("none")));
  EXPECT_EQ(ReadBytes(dir_.Path("locked.rtf")), "old");
  EXPECT_EQ(ReadBytes(dir_.Path("group.rtf")), "old");
}

TEST_F(PosixPlatformTest, ReportIsEmptiedOnlyByTruncate) {
  WriteBytes(dir_.Path("report.rtf"), "old report");
  const FileId file = Open("report.rtf", FileMode::kReport);
  EXPECT_EQ(ReadBytes(dir_.Path("report.rtf")), "old report");
  EXPECT_EQ(platform_.TruncateFile(file), 0);
  EXPECT_EQ(ReadBytes(dir_.Path("report.rtf")), "");
  std::size_t written = 0;
  EXPECT_EQ(platform_.WriteFile(file, Bytes("new\0\r", 5).data(), 5, &written), 0);
  EXPECT_EQ(written, 5u);
  EXPECT_EQ(platform_.CloseFile(file), 0);
  EXPECT_EQ(ReadBytes(dir_.Path("report.rtf")), Bytes("new\0\r", 5));
}

TEST_F(PosixPlatformTest, NewReportIsCreatedEmpty) {
  const FileId file = Open("new.rtf", FileMode::kReport);
  EXPECT_EQ(platform_.CloseFile(file), 0);
  ASSERT_TRUE(fs::is_regular_file(dir_.Path("new.rtf")));
  EXPECT_EQ(fs::file_size(dir_.Path("new.rtf")), 0u);
}

TEST_F(PosixPlatformTest, DeviceReportNeedsNoEmptying) {
  FileId file = kNoFile;
  FileKey key;
  ASSERT_EQ(platform_.OpenFile("/dev/null", FileMode::kReport, &file, &key), 0);
  EXPECT_EQ(platform_.TruncateFile(file), 0);
  platform_.CloseFile(file);
}

TEST_F(PosixPlatformTest, FileKeyIsOneThroughHardAndSymbolicLinks) {
  WriteBytes(dir_.Path("a.txt"), "a");
  WriteBytes(dir_.Path("other.txt"), "a");
  ASSERT_EQ(link(dir_.Path("a.txt").c_str(), dir_.Path("hard.txt").c_str()), 0);
  ASSERT_EQ(symlink("a.txt", dir_.Path("soft.txt").c_str()), 0);
  FileKey original, hard, soft, other;
  // Readers share: all four are open at once.
  const FileId files[] = {Open("a.txt", FileMode::kReadExisting, &original),
                          Open("hard.txt", FileMode::kReadExisting, &hard),
                          Open("soft.txt", FileMode::kReadExisting, &soft),
                          Open("other.txt", FileMode::kReadExisting, &other)};
  EXPECT_TRUE(SameFile(hard, original));
  EXPECT_TRUE(SameFile(soft, original));
  EXPECT_FALSE(SameFile(other, original));
  for (const FileId file : files) platform_.CloseFile(file);
}

TEST_F(PosixPlatformTest, LocksLetReadersShareAndKeepWritersAlone) {
  WriteBytes(dir_.Path("f.txt"), "bytes");
  ASSERT_EQ(link(dir_.Path("f.txt").c_str(), dir_.Path("alias.txt").c_str()), 0);
  const std::string path = dir_.Path("f.txt");
  const std::string alias = dir_.Path("alias.txt");
  {
    const FileId reader = Open("f.txt", FileMode::kReadExisting);
    EXPECT_EQ(OpenError(path, FileMode::kReadExisting), 0);
    EXPECT_NE(OpenError(path, FileMode::kReport), 0) << "report over an open input";
    EXPECT_NE(OpenError(alias, FileMode::kReport), 0) << "the same through a hard link";
    platform_.CloseFile(reader);
  }
  {
    const FileId writer = Open("f.txt", FileMode::kReport);
    EXPECT_NE(OpenError(path, FileMode::kReadExisting), 0);
    EXPECT_NE(OpenError(path, FileMode::kReport), 0);
    platform_.CloseFile(writer);
  }
  // Closing releases the lock.
  EXPECT_EQ(OpenError(path, FileMode::kReport), 0);
  EXPECT_EQ(ReadBytes(path), "bytes");
}

TEST_F(PosixPlatformTest, FileTest) {
  WriteBytes(dir_.Path("file"), "");
  ASSERT_EQ(mkdir(dir_.Path("folder").c_str(), 0755), 0);
  ASSERT_EQ(symlink("file", dir_.Path("to-file").c_str()), 0);
  ASSERT_EQ(symlink("folder", dir_.Path("to-folder").c_str()), 0);
  ASSERT_EQ(symlink("none", dir_.Path("dangling").c_str()), 0);
  struct Row {
    const char* name;
    bool exists;
  };
  const Row rows[] = {{"file", true},    {"folder", false},    {"none", false},
                      {"to-file", true}, {"to-folder", false}, {"dangling", false},
                      {"file/x", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(frontEnd_.FileExists(dir_.Path(row.name)), row.exists);
  }
  EXPECT_FALSE(frontEnd_.FileExists(""));
}

TEST_F(PosixPlatformTest, ScratchFileIsInTheTemporaryFolderAndNamedByNone) {
  const char* before = std::getenv("TMPDIR");
  const std::string saved = before != nullptr ? before : "";
  ASSERT_EQ(setenv("TMPDIR", dir_.Path("").c_str(), 1), 0);
  std::FILE* file = OpenScratchFile();
  ASSERT_NE(file, nullptr) << std::strerror(errno);
  struct stat info;
  ASSERT_EQ(fstat(fileno(file), &info), 0);
  EXPECT_EQ(info.st_nlink, 0u);
  EXPECT_TRUE(fs::is_empty(dir_.Path("")));
  ASSERT_EQ(std::fwrite("abc\0\r\n", 1, 6, file), 6u);
  ASSERT_EQ(std::fseek(file, 0, SEEK_SET), 0);
  char back[8] = {};
  EXPECT_EQ(std::fread(back, 1, sizeof back, file), 6u);
  EXPECT_EQ(std::string(back, 6), std::string("abc\0\r\n", 6));
  std::fclose(file);
  // A folder that is not there gives no file, and says why.
  ASSERT_EQ(setenv("TMPDIR", dir_.Path("none").c_str(), 1), 0);
  errno = 0;
  EXPECT_EQ(OpenScratchFile(), nullptr);
  EXPECT_EQ(errno, ENOENT);
  if (before != nullptr) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

TEST(FindEnvEntry, NamesMatchIgnoringAsciiCase) {
  const char* const entries[] = {"PATH=/bin",
                                 "NOEQUALS",
                                 "ProgramFilesX=wrong",
                                 "Program=short",
                                 "programFILES=C:\\PF=x",
                                 "ProgramFiles=second",
                                 "\xC9=upper",
                                 "EMPTY=",
                                 "ZONE=z",
                                 "LASTA=a",
                                 "A[=bracket",
                                 "A@=at",
                                 nullptr};
  struct Row {
    const char* name;
    std::string value;
  };
  const Row rows[] = {
      {"ProgramFiles", "C:\\PF=x"},  // the first match, all after its first "="
      {"PROGRAMFILES", "C:\\PF=x"},
      {"path", "/bin"},
      {"NOEQUALS", ""},
      {"EMPTY", ""},
      {"\xE9", ""},  // only ASCII letters fold
      {"\xC9", "upper"},
      {"Progra", ""},
      {"", ""},
      // The ends of the letter ranges, and names that differ in their last letter only.
      {"zone", "z"},
      {"lastA", "a"},
      {"LASTB", ""},
      {"LAST", ""},
      {"A{", ""},  // the bytes after Z and z do not fold
      {"a[", "bracket"},
      {"A`", ""},  // nor the bytes before A and a
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FindEnvEntry(entries, row.name), row.value);
  }
  EXPECT_EQ(FindEnvEntry(nullptr, "PATH"), "");
  // Names that differ in their first letter only.
  const char* const firstLetter[] = {"XATH=/x", "PATH=/y", nullptr};
  EXPECT_EQ(FindEnvEntry(firstLetter, "PATH"), "/y");
}

TEST(PosixPlatform, OemToAnsiMapsCyrillicAndBoxDrawing) {
  // OEM 866 bytes and their ANSI 1251 values: letters, Yo, the numero sign, box drawing,
  // the no-break space, and bytes below 0x80 unchanged.
  const unsigned char oem[] = {0x80, 0x8F, 0x9F, 0xA0, 0xAF, 0xE0, 0xEF, 0xF0,
                               0xF1, 0xFC, 0xB0, 0xC5, 0xFF, 0x41, 0x7F, 0x00};
  const unsigned char ansi[] = {0xC0, 0xCF, 0xDF, 0xE0, 0xEF, 0xF0, 0xFF, 0xA8,
                                0xB8, 0xB9, 0x2D, 0x2B, 0xA0, 0x41, 0x7F, 0x00};
  std::string bytes(reinterpret_cast<const char*>(oem), sizeof oem);
  RealEnginePlatform().OemToAnsi(bytes.data(), bytes.size());
  EXPECT_EQ(ShowMarkers(bytes),
            ShowMarkers(std::string(reinterpret_cast<const char*>(ansi), sizeof ansi)));
}

TEST(PosixPlatform, ViewersAreTheOfficeWriterThenTheDesktopOpener) {
  EXPECT_EQ(RealFrontEndPlatform().DefaultViewerPath(), "/usr/bin/lowriter");
  EXPECT_EQ(RealFrontEndPlatform().FallbackViewerPath(), "/usr/bin/xdg-open");
}

TEST(PosixPlatform, TimeSeparatorIsOneSeparatingByte) {
  const char separator = RealEnginePlatform().TimeSeparator();
  EXPECT_NE(separator, '\0');
  EXPECT_NE(separator, ' ');
  EXPECT_FALSE(separator >= '0' && separator <= '9');
}

// Runs body with standard error sent to a file and returns what was written there.
template <typename Body>
std::string CaptureStderr(const ScopedTempDir& dir, Body body) {
  const std::string path = dir.Path("stderr.txt");
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int saved = dup(STDERR_FILENO);
  dup2(file, STDERR_FILENO);
  close(file);
  body();
  dup2(saved, STDERR_FILENO);
  close(saved);
  return ReadBytes(path);
}

TEST_F(PosixPlatformTest, ErrorBoxGoesToStandardErrorWithLineBreaks) {
  struct Row {
    std::string text;
    std::string shown;
  };
  const Row rows[] = {
      {"a\r\nb", "Brindale: a\nb\n"},
      {"a\rb\r\rc", "Brindale: a\nb\n\nc\n"},
      {"a\r\n\r\nb", "Brindale: a\n\nb\n"},
      {"a\n\rb", "Brindale: a\n\nb\n"},
      {"x\n", "Brindale: x\n\n"},
      {"\r", "Brindale: \n\n"},
      {"", "Brindale: \n"},
      {"tab\there", "Brindale: tab\there\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(ShowMarkers(row.text));
    int answer = 0;
    const std::string written = CaptureStderr(dir_, [&] {
      // Standard error is a file here, not a terminal: no bell.
      frontEnd_.Beep(kBoxError);
      answer = frontEnd_.ShowMessage(row.text, kBoxError);
    });
    EXPECT_EQ(ShowMarkers(written), ShowMarkers(row.shown));
    EXPECT_NE(answer, 0);
  }
}

TEST_F(PosixPlatformTest, StartErrorsUseTheWindowsNumbers) {
  WriteBytes(dir_.Path("plain.sh"), "#!/bin/sh\nexit 0\n");
  ASSERT_EQ(chmod(dir_.Path("plain.sh").c_str(), 0644), 0);
  WriteBytes(dir_.Path("garbage.bin"), Bytes("\x01\x02\x03 not a program\n", 18));
  ASSERT_EQ(chmod(dir_.Path("garbage.bin").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir_.Path("folder").c_str(), 0755), 0);
  struct Row {
    const char* name;
    std::string program;
    int code;
  };
  const Row rows[] = {
      {"missing file", dir_.Path("none"), 2},
      {"missing folder", dir_.Path("none/viewer"), 3},
      {"a file as folder", dir_.Path("plain.sh/viewer"), 3},
      {"no execute bit", dir_.Path("plain.sh"), 5},
      {"a folder", dir_.Path("folder"), 5},
      {"not a valid program", dir_.Path("garbage.bin"), 11},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(frontEnd_.StartProgram(row.program, dir_.Path("report.rtf")), row.code);
  }
}

// The fields of /proc/<pid>/stat after the command name, which may hold spaces.
std::vector<std::string> StatFields(const std::string& stat) {
  std::vector<std::string> fields;
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return fields;
  std::istringstream rest(stat.substr(close + 1));
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

TEST_F(PosixPlatformTest, StartsProgramWithTwoArgumentsDetached) {
  const std::string out = dir_.Path("argv.txt");
  // A descriptor of the caller's without close-on-exec, as a shell's 9>&1 leaves it.
  const int inherited = open(dir_.Path("held.txt").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(inherited, 3);
  // Its descriptors are read before the output is redirected; the output is written under
  // another name and renamed, so the poll below never reads half a file. Then: whether its
  // standard input can be read, whether it holds the caller's descriptor, and which signals it
  // ignores.
  WriteBytes(dir_.Path("viewer.sh"),
             "#!/bin/sh\n"
             "fds=$(for fd in 0 1 2; do readlink /proc/$$/fd/$fd || echo none; done)\n"
             "{ printf '%s\\n' \"$#\" \"$0\" \"$1\" \"$(pwd -P)\" \"$fds\" $$;\n"
             "  cat /proc/$$/stat 2>/dev/null || echo\n"
             "  if cat >/dev/null 2>&1; then echo readable; else echo unreadable; fi\n"
             "  if [ -e /proc/$$/fd/" +
                 std::to_string(inherited) +
                 " ]; then echo inherited; else echo closed; fi\n"
                 "  grep '^SigIgn:' /proc/$$/status 2>/dev/null || echo; } > '" +
                 out + ".part'\n" + "mv '" + out + ".part' '" + out + "'\n");
  ASSERT_EQ(chmod(dir_.Path("viewer.sh").c_str(), 0755), 0);
  // Spaces, quotes and a dollar sign reach the viewer as one argument: no shell in between.
  const std::string argument = "my \"report\" $HOME 'x'.rtf";
  // Ignored as the program's start-up ignores them.
  const auto oldPipe = signal(SIGPIPE, SIG_IGN);
  const auto oldFileSize = signal(SIGXFSZ, SIG_IGN);
  EXPECT_GE(frontEnd_.StartProgram(dir_.Path("viewer.sh"), argument), kStartedOk);
  signal(SIGPIPE, oldPipe);
  signal(SIGXFSZ, oldFileSize);
  close(inherited);
  for (int i = 0; i < 1000 && !fs::exists(out); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(fs::exists(out)) << "the viewer did not run";
  std::istringstream recorded(ReadBytes(out));
  std::vector<std::string> lines;
  for (std::string line; std::getline(recorded, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 12u);
  EXPECT_EQ(lines[0], "1");
  EXPECT_EQ(lines[1], dir_.Path("viewer.sh"));
  EXPECT_EQ(lines[2], argument);
  EXPECT_EQ(lines[3], fs::canonical(fs::current_path()).string());
  EXPECT_EQ(lines[9], "readable");
  if (fs::exists("/proc/self/stat")) {
    for (int fd = 0; fd <= 2; ++fd) EXPECT_EQ(lines[4 + fd], "/dev/null") << "fd " << fd;
    // A session of its own: the session id is the viewer's own process id.
    const std::vector<std::string> fields = StatFields(lines[8]);
    ASSERT_GE(fields.size(), 4u);
    EXPECT_EQ(fields[3], lines[7]);
    EXPECT_EQ(lines[10], "closed");
    // This process ignored SIGPIPE (13) and SIGXFSZ (25); the viewer must not.
    ASSERT_EQ(lines[11].rfind("SigIgn:", 0), 0u) << lines[11];
    const unsigned long long ignored = std::stoull(lines[11].substr(7), nullptr, 16);
    EXPECT_EQ(ignored & ((1ull << (SIGPIPE - 1)) | (1ull << (SIGXFSZ - 1))), 0u) << lines[11];
  }
}

TEST_F(PosixPlatformTest, StartErrorsOutsideTheMappedOnes) {
  // Directly under "/": its folder exists, so the file is what is missing.
  EXPECT_EQ(frontEnd_.StartProgram("/brindale-no-such-viewer", "r.rtf"), 2);
  // A program file that is open for writing cannot be run: the general failure.
  WriteBytes(dir_.Path("busy.sh"), "#!/bin/sh\n");
  ASSERT_EQ(chmod(dir_.Path("busy.sh").c_str(), 0755), 0);
  const int writer = open(dir_.Path("busy.sh").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  EXPECT_EQ(frontEnd_.StartProgram(dir_.Path("busy.sh"), "r.rtf"), 31);
  close(writer);
}

TEST_F(PosixPlatformTest, ReportMayBeAFileOrACharacterDeviceOnly) {
  ASSERT_EQ(mkfifo(dir_.Path("fifo").c_str(), 0644), 0);
  EXPECT_NE(OpenError(dir_.Path("fifo"), FileMode::kReport), 0);
  EXPECT_EQ(OpenError("/dev/null", FileMode::kReport), 0);
  EXPECT_EQ(OpenError(dir_.Path("plain.rtf"), FileMode::kReport), 0);
}

TEST_F(PosixPlatformTest, FileKeyHoldsTheDeviceAndTheInode) {
  WriteBytes(dir_.Path("a.txt"), "a");
  FileKey key;
  const FileId file = Open("a.txt", FileMode::kReadExisting, &key);
  struct stat info;
  ASSERT_EQ(stat(dir_.Path("a.txt").c_str(), &info), 0);
  EXPECT_EQ(key.volume, static_cast<std::uint64_t>(info.st_dev));
  EXPECT_EQ(key.index, static_cast<std::uint64_t>(info.st_ino));
  platform_.CloseFile(file);
  // The same inode number on another device is another file.
  FileId device = kNoFile;
  FileKey deviceKey;
  ASSERT_EQ(platform_.OpenFile("/dev/null", FileMode::kReport, &device, &deviceKey), 0);
  ASSERT_EQ(stat("/dev/null", &info), 0);
  EXPECT_EQ(deviceKey.volume, static_cast<std::uint64_t>(info.st_dev));
  platform_.CloseFile(device);
}

TEST(PosixPlatform, NowIsTheLocalClock) {
  // Read the clock around the call, so that a month or year that ends meanwhile still matches.
  auto local = [] {
    const std::time_t now = std::time(nullptr);
    struct tm parts;
    localtime_r(&now, &parts);
    return parts;
  };
  const struct tm before = local();
  const LocalClock clock = RealEnginePlatform().Now();
  const struct tm after = local();
  const bool matchesBefore =
      clock.year == before.tm_year + 1900 && clock.month == before.tm_mon + 1;
  const bool matchesAfter = clock.year == after.tm_year + 1900 && clock.month == after.tm_mon + 1;
  EXPECT_TRUE(matchesBefore || matchesAfter) << clock.year << "-" << clock.month;
  EXPECT_GE(clock.day, 1);
  EXPECT_LE(clock.day, 31);
  EXPECT_GE(clock.hour, 0);
  EXPECT_LE(clock.hour, 23);
  EXPECT_GE(clock.minute, 0);
  EXPECT_LE(clock.minute, 59);
}

TEST(PosixPlatformDeathTest, PrepareProcessOpensStandardDescriptorsIgnoresWriteSignals) {
  // A child of its own that runs only this test, so that the process is prepared there afresh.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        for (int fd = 0; fd <= 2; ++fd) close(fd);
        PrepareProcess([] { _exit(3); });
        struct stat null;
        bool ok = stat("/dev/null", &null) == 0;
        for (int fd = 0; fd <= 2 && ok; ++fd) {
          struct stat info;
          const int wanted = fd == 0 ? O_RDONLY : O_WRONLY;
          ok = fstat(fd, &info) == 0 && info.st_rdev == null.st_rdev &&
               (fcntl(fd, F_GETFL) & O_ACCMODE) == wanted;
        }
        // A write past a file-size limit or into a pipe without reader fails instead of killing
        // the process.
        struct sigaction action;
        ok = ok && sigaction(SIGXFSZ, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
        int pipeEnds[2];
        ok = ok && pipe(pipeEnds) == 0;
        close(pipeEnds[0]);
        std::size_t written = 1;
        ok = ok && RealEnginePlatform().WriteFile(pipeEnds[1], "x", 1, &written) == EPIPE &&
             written == 0;
        if (!ok) _exit(1);
        // And what escapes ends in the handler that main gave.
        std::terminate();
      },
      ::testing::ExitedWithCode(3), "");
}

TEST(PosixPlatformDeathTest, FatalExitEndsTheProcessWith217AndOneLine) {
  EXPECT_EXIT(RealFrontEndPlatform().FatalExit(217, "The template file could not be closed."),
              ::testing::ExitedWithCode(217),
              "^Brindale: The template file could not be closed\\.\n$");
}

}  // namespace
}  // namespace brindale

#endif  // _WIN32
