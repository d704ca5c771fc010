// The real Win32 platform in a scratch folder (under Wine in the cross-build): share modes,
// file identity through hard links, the read-only attribute, long names, the file test, the
// viewers and the environment, the OEM conversion against the POSIX table, and the locale's time
// separator.
#include <gtest/gtest.h>

#ifdef _WIN32

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/engine_platform.h"
#include "platform/front_end_platform.h"
#include "platform/oem_table.h"
#include "platform/platform_win32.h"
#include "platform/scratch_file.h"
#include "tests/support/bytes.h"

namespace brindale {
namespace {

namespace fs = std::filesystem;

// A fresh folder under the temporary folder, removed with everything in it. Names are relative
// to it: the test runs with it as the current folder.
class Win32PlatformTest : public ::testing::Test {
 protected:
  // The process id and the counter make a name of its own for each test, such as
  // brindale-test-4321-2 for the second one in process 4321, so runs side by side do not share a
  // folder.
  void SetUp() override {
    previous_ = fs::current_path();
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    static int count = 0;
    dir_ = fs::path(temp) / (L"brindale-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                             std::to_wstring(++count));
    // Process ids come round again, so a killed run may have left this very name behind.
    // create_directories returns false for a folder that exists, which would fail the assertion
    // below.
    RemoveTree(dir_.wstring());
    ASSERT_TRUE(fs::create_directories(dir_));
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Windows does not remove a folder that is some process's current folder, so the test must
    // leave it first. The prefix passes into each child path that RemoveTree builds, which lets it
    // reach names beyond MAX_PATH.
    fs::current_path(previous_);
    RemoveTree(L"\\\\?\\" + dir_.wstring());
  }

  // Everything under path, read-only files and names longer than MAX_PATH included.
  static void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        // Every listing holds these two entries; following them would recurse into the folder
        // itself or climb to its parent.
        if (name == L"." || name == L"..") continue;
        const std::wstring child = path + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          RemoveTree(child);
        } else {
          // DeleteFileW refuses a read-only file, so the attribute goes first.
          SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
          DeleteFileW(child.c_str());
        }
      } while (FindNextFileW(search, &found));
      // An open search handle keeps the folder from going away, so it is closed before
      // RemoveDirectoryW. That call takes only an empty folder, hence children first; on a missing
      // folder it just fails, which is the usual case in SetUp.
      FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
  }

  static void Write(const std::string& name, const std::string& bytes) {
    const HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
  }
  static std::string Read(const std::wstring& name) {
    // Sharing write access lets a test look at a report that the platform still holds open for
    // writing; without it this open would be a sharing violation. A failed open gives a marker
    // text, so that a missing file differs from an empty one.
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string bytes;
    char block[512];
    DWORD got = 0;
    // At the end of a file ReadFile succeeds with zero bytes, so the count ends the loop and not
    // only the result.
    while (::ReadFile(file, block, sizeof block, &got, nullptr) && got > 0)
      bytes.append(block, got);
    CloseHandle(file);
    return bytes;
  }

  // A failed open is recorded but does not stop the test, so the long-name tests compare the
  // returned file with kNoFile before they write. The caller closes the file.
  FileId Open(const std::string& name, FileMode mode, FileKey* key = nullptr) {
    FileId file = kNoFile;
    FileKey ignored;
    EXPECT_EQ(platform_.OpenFile(name, mode, &file, key ? key : &ignored), 0) << name;
    return file;
  }
  // A file that does open is closed at once, so a probe leaves no handle behind to disturb the
  // share modes of later opens.
  int OpenError(const std::string& name, FileMode mode) {
    FileId file = kNoFile;
    FileKey key;
    const int error = platform_.OpenFile(name, mode, &file, &key);
    if (error == 0) platform_.CloseFile(file);
    return error;
  }

  EnginePlatform& platform_ = RealEnginePlatform();
  FrontEndPlatform& frontEnd_ = RealFrontEndPlatform();
  fs::path dir_;
  fs::path previous_;
};

TEST_F(Win32PlatformTest, ReadOnlyInputOpensAndReadsToItsEnd) {
  // The length is given because a plain literal would end at its zero byte. The zero and the CR LF
  // pair must both come back unchanged.
  Write("in.txt", Bytes("a\0\r\nb", 5));
  ASSERT_TRUE(SetFileAttributesA("in.txt", FILE_ATTRIBUTE_READONLY));
  const FileId file = Open("in.txt", FileMode::kReadExisting);
  std::string bytes;
  bool atEnd = false;
  while (platform_.AtEnd(file, &atEnd) == 0 && !atEnd) {
    // Two bytes at a time, the five bytes need at least three reads, so AtEnd is asked between
    // reads and not only before the first.
    char block[2];
    std::size_t got = 0;
    ASSERT_EQ(platform_.ReadFile(file, block, sizeof block, &got), 0);
    bytes.append(block, got);
  }
  EXPECT_EQ(bytes, Bytes("a\0\r\nb", 5));
  EXPECT_EQ(platform_.CloseFile(file), 0);
  EXPECT_EQ(OpenError("in.txt", FileMode::kReport), ERROR_ACCESS_DENIED);
  SetFileAttributesA("in.txt", FILE_ATTRIBUTE_NORMAL);
}

TEST_F(Win32PlatformTest, OpensThatAreRefused) {
  ASSERT_TRUE(CreateDirectoryA("folder", nullptr));
  EXPECT_EQ(OpenError("missing.txt", FileMode::kReadExisting), ERROR_FILE_NOT_FOUND);
  EXPECT_NE(OpenError("folder", FileMode::kReadExisting), 0);
  EXPECT_NE(OpenError("folder", FileMode::kReport), 0);
  EXPECT_NE(OpenError("none\\report.rtf", FileMode::kReport), 0);
  EXPECT_NE(OpenError("", FileMode::kReport), 0);
  // Passed on as a C string this name would be just "a", which is a valid one; the check below
  // shows that no such file was made.
  EXPECT_NE(OpenError(Bytes("a\0b", 3), FileMode::kReport), 0) << "no name cut at a zero byte";
  EXPECT_FALSE(fs::exists("a"));
}

TEST_F(Win32PlatformTest, ReportKeepsItsBytesUntilTruncate) {
  Write("report.rtf", "old");
  const FileId file = Open("report.rtf", FileMode::kReport);
  // Read while the report is still open: opening alone must not empty the file, only TruncateFile
  // does.
  EXPECT_EQ(Read(L"report.rtf"), "old");
  EXPECT_EQ(platform_.TruncateFile(file), 0);
  std::size_t written = 0;
  EXPECT_EQ(platform_.WriteFile(file, "new", 3, &written), 0);
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(platform_.CloseFile(file), 0);
  EXPECT_EQ(Read(L"report.rtf"), "new");
}

TEST_F(Win32PlatformTest, ReadersShareAndNobodyWrites) {
  Write("f.txt", "x");
  const FileId reader = Open("f.txt", FileMode::kReadExisting);
  EXPECT_EQ(OpenError("f.txt", FileMode::kReadExisting), 0) << "a second reader is welcome";
  EXPECT_EQ(OpenError("f.txt", FileMode::kReport), ERROR_SHARING_VIOLATION);
  // The reader has to go first, since the open for a report below would otherwise be refused as
  // the one above was.
  platform_.CloseFile(reader);
  const FileId writer = Open("f.txt", FileMode::kReport);
  EXPECT_EQ(OpenError("f.txt", FileMode::kReadExisting), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(OpenError("f.txt", FileMode::kReport), ERROR_SHARING_VIOLATION);
  platform_.CloseFile(writer);
}

TEST_F(Win32PlatformTest, FileKeyIsOneThroughAHardLink) {
  Write("a.txt", "a");
  Write("b.txt", "b");
  ASSERT_TRUE(CreateHardLinkA("link.txt", "a.txt", nullptr));
  FileKey original, link, other;
  // All three stay open together. Two of the names are one file, so they are opened for reading,
  // which is shared; a second open as a report would be refused.
  const FileId files[] = {Open("a.txt", FileMode::kReadExisting, &original),
                          Open("link.txt", FileMode::kReadExisting, &link),
                          Open("b.txt", FileMode::kReadExisting, &other)};
  EXPECT_TRUE(SameFile(original, link));
  EXPECT_FALSE(SameFile(original, other));
  for (const FileId file : files) platform_.CloseFile(file);
  // A report that is no disk file has no identity, so it is the same as no file, not even as
  // another open of itself.
  FileKey first, second;
  const FileId consoles[] = {Open("NUL", FileMode::kReport, &first),
                             Open("NUL", FileMode::kReport, &second)};
  EXPECT_FALSE(first.known);
  EXPECT_FALSE(SameFile(first, second));
  for (const FileId file : consoles) platform_.CloseFile(file);
}

// Longer than MAX_PATH, relative, and with forward slashes: made full behind "\\?\".
TEST_F(Win32PlatformTest, NamesLongerThanMaxPathWork) {
  std::string folder;
  // Six parts of 60 letters and five slashes make 365 characters; the slash, 40 letters and ".rtf"
  // added below bring the name to 410, against a MAX_PATH of 260.
  for (int i = 0; i < 6; ++i)
    folder += (i ? "/" : "") + std::string(60, static_cast<char>('a' + i));
  // The prefix turns off the system's path parsing, so the slashes must already be backslashes
  // here. The test makes the folder and reads the file back by this name, independently of how the
  // platform treats the relative one.
  const std::wstring full =
      L"\\\\?\\" + dir_.wstring() + L"\\" + fs::path(folder).make_preferred().wstring();
  ASSERT_TRUE(fs::create_directories(fs::path(full)));
  const std::string name = folder + "/" + std::string(40, 'r') + ".rtf";
  ASSERT_GT(name.size(), static_cast<std::size_t>(MAX_PATH));
  const FileId file = Open(name, FileMode::kReport);
  ASSERT_NE(file, kNoFile);
  std::size_t written = 0;
  EXPECT_EQ(platform_.WriteFile(file, "long", 4, &written), 0);
  platform_.CloseFile(file);
  EXPECT_EQ(Read(full + L"\\" + std::wstring(40, L'r') + L".rtf"), "long");
  EXPECT_EQ(platform_.CloseFile(Open(name, FileMode::kReadExisting)), 0);
}

// A short name whose full path is longer than MAX_PATH, in a folder near that limit.
TEST_F(Win32PlatformTest, ShortNamesInDeepFoldersWork) {
  // If dir_ has 50 characters, room is 190 and the folder's path 50 + 1 + 190 = 241, still short
  // enough to create and enter without a prefix. A separator and the 40-letter name then make 282,
  // past MAX_PATH.
  const std::size_t room = MAX_PATH - 20 - dir_.wstring().size();
  ASSERT_GT(room, 10u);
  const fs::path deep = dir_ / std::wstring(room, L'd');
  ASSERT_TRUE(fs::create_directories(deep));
  fs::current_path(deep);
  const std::string name(40, 'r');
  const FileId file = Open(name, FileMode::kReport);
  ASSERT_NE(file, kNoFile);
  std::size_t written = 0;
  EXPECT_EQ(platform_.WriteFile(file, "deep", 4, &written), 0);
  platform_.CloseFile(file);
  EXPECT_EQ(Read(L"\\\\?\\" + (deep / std::wstring(40, L'r')).wstring()), "deep");
}

TEST_F(Win32PlatformTest, NamesAreInTheAnsiCodePage) {
  if (GetACP() != 1251) GTEST_SKIP() << "needs ANSI code page 1251 (run under ru_RU)";
  const FileId file = Open("\xEE\xF2\xF7\xB8\xF2.rtf", FileMode::kReport);  // "отчёт.rtf"
  platform_.CloseFile(file);
  // The wide name finds the file only if the bytes were read in code page 1251. Nothing was
  // written, so success is an empty text and not the missing marker.
  EXPECT_EQ(Read(L"\u043E\u0442\u0447\u0451\u0442.rtf"), "");
}

TEST_F(Win32PlatformTest, FileTest) {
  Write("viewer.exe", "");
  ASSERT_TRUE(CreateDirectoryA("folder.exe", nullptr));
  EXPECT_TRUE(frontEnd_.FileExists("viewer.exe"));
  EXPECT_TRUE(frontEnd_.FileExists(".\\viewer.exe"));
  EXPECT_FALSE(frontEnd_.FileExists("folder.exe"));
  EXPECT_FALSE(frontEnd_.FileExists("missing.exe"));
  EXPECT_FALSE(frontEnd_.FileExists("cmd.exe")) << "no search path";
}

TEST_F(Win32PlatformTest, ScratchFileIsInTheTemporaryFolderAndGoneWhenClosed) {
  wchar_t saved[32768];
  const DWORD had = GetEnvironmentVariableW(L"TMP", saved, 32768);
  ASSERT_TRUE(SetEnvironmentVariableW(L"TMP", dir_.wstring().c_str()));
  std::FILE* file = OpenScratchFile();
  // Put back before the assertions, so that a failure cannot leave TMP pointing at a folder that
  // TearDown removes. A length of 0 means it was not set, and a null value removes it again.
  SetEnvironmentVariableW(L"TMP", had > 0 && had < 32768 ? saved : nullptr);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite("abc\0\r\n", 1, 6, file), 6u);
  // C streams need a reposition between writing and reading, and this one also goes back to the
  // first byte.
  ASSERT_EQ(std::fseek(file, 0, SEEK_SET), 0);
  char back[8] = {};
  EXPECT_EQ(std::fread(back, 1, sizeof back, file), 6u);
  EXPECT_EQ(std::string(back, 6), std::string("abc\0\r\n", 6));
  EXPECT_FALSE(fs::is_empty(dir_));
  std::fclose(file);
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST(Win32Platform, ViewersFollowTheRulesAndProgramFilesIgnoresCase) {
  FrontEndPlatform& frontEnd = RealFrontEndPlatform();
  EXPECT_EQ(frontEnd.DefaultViewerPath(),
            "C:\\Program Files\\Microsoft Office\\Office\\winword.exe");
  char saved[MAX_PATH] = {};
  const DWORD savedLength = GetEnvironmentVariableA("ProgramFiles", saved, MAX_PATH);
  struct Row {
    const char* value;
    std::string fallback;
  };
  const Row rows[] = {
      {"D:\\Apps", "D:\\Apps\\Windows NT\\Accessories\\wordpad.exe"}, {"D", ""}, {"", ""}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    // Set under another case: the lookup folds ASCII case, as the system's names do.
    ASSERT_TRUE(SetEnvironmentVariableA("PROGRAMFILES", *row.value ? row.value : nullptr));
    EXPECT_EQ(frontEnd.FallbackViewerPath(), row.fallback);
  }
  SetEnvironmentVariableA("ProgramFiles", savedLength > 0 ? saved : nullptr);
}

// The system's own conversion gives the bytes of the table that the POSIX build uses.
TEST(Win32Platform, OemToAnsiIsThePosixTable) {
  if (GetOEMCP() != 866 || GetACP() != 1251) {
    GTEST_SKIP() << "needs OEM 866 and ANSI 1251 (run under ru_RU)";
  }
  std::string bytes(256, '\0');
  // Each byte starts as its own index, so after the conversion in place the index is the OEM byte
  // and the content its ANSI counterpart.
  for (int i = 0; i < 256; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>(i);
  RealEnginePlatform().OemToAnsi(bytes.data(), bytes.size());
  for (int i = 0; i < 256; ++i) {
    // Without the unsigned step a signed char such as 0x80 would compare as -128 instead of 128.
    EXPECT_EQ(static_cast<int>(static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)])),
              static_cast<int>(kOemToAnsiTable[static_cast<std::size_t>(i)]))
        << "OEM byte " << i;
  }
}

TEST(Win32Platform, TimeSeparatorIsTheLocales) {
  char separator[8] = {};
  GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIME, separator, sizeof separator);
  // Only the first character of the locale's separator counts. The buffer starts zeroed, so an
  // empty separator or a failed query leads to the colon.
  EXPECT_EQ(RealEnginePlatform().TimeSeparator(), separator[0] != '\0' ? separator[0] : ':');
}

TEST(Win32Platform, ClockIsLocal) {
  SYSTEMTIME before, after;
  GetLocalTime(&before);
  const LocalClock now = RealEnginePlatform().Now();
  GetLocalTime(&after);
  // The minute may turn between the readings, so either one may match. Counting the day in keeps
  // midnight apart: day 5 at 23:59 is 8639 and day 6 at 00:00 is 8640.
  auto minutes = [](int day, int hour, int minute) { return (day * 24 + hour) * 60 + minute; };
  const int at = minutes(now.day, now.hour, now.minute);
  EXPECT_TRUE(at == minutes(before.wDay, before.wHour, before.wMinute) ||
              at == minutes(after.wDay, after.wHour, after.wMinute));
}

// A crash ends in the function main gave PrepareProcess, never in a system dialog.
TEST(Win32PlatformDeathTest, CrashEndsInTheHandlerThatMainGave) {
  EXPECT_EXIT(
      {
        PrepareProcess([] { ExitProcess(3); });
        RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr);
      },
      ::testing::ExitedWithCode(3), "");
}

TEST(Win32PlatformDeathTest, ConsoleFatalExitEndsWith217AndOneLine) {
  // The exit happens in a child process, whose error output is searched for the pattern; the
  // escaped dot and the newline pin the end of the message.
  EXPECT_EXIT(Win32FrontEndPlatform(MessageStyle::kConsole)
                  .FatalExit(217, "The template file could not be closed."),
              ::testing::ExitedWithCode(217),
              "Brindale: The template file could not be closed\\.\n");
}

}  // namespace
}  // namespace brindale

#endif  // _WIN32
