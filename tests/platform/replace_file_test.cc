// FrontEndPlatform::ReplaceFile on the real platform in a scratch folder: a whole copy or the old
// file, links written through, the refusals brindale makes of a report, mode and owner kept,
// nothing left by a failed run, and neither a planted name nor a killed or concurrent run
// changing what lands in the file. The Win32 cases run under Wine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#endif

#include "platform/engine_platform.h"
#include "platform/front_end_platform.h"

namespace brindale {
namespace {

namespace fs = std::filesystem;

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ReplaceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int count = 0;
    dir_ =
        fs::temp_directory_path() / ("brindale-replace-" + std::to_string(std::random_device{}()) +
                                     "-" + std::to_string(++count));
#ifndef _WIN32
    dir_ += "-" + std::to_string(getpid());
#endif
    fs::remove_all(dir_);
    ASSERT_TRUE(fs::create_directories(dir_));
  }
  void TearDown() override {
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(dir_, ignored)) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(dir_, ignored);
  }
  std::string Path(const std::string& name) const {
    return (dir_ / name).string();
  }
  // The names in the folder, links as links.
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  FrontEndPlatform& system_ = RealFrontEndPlatform();
  fs::path dir_;
};

TEST_F(ReplaceFileTest, HoldsTheWholeNewCopyAndNothingElse) {
  ASSERT_EQ(system_.ReplaceFile(Path("out.rtf"), "one"), 0);
  EXPECT_EQ(ReadBytes(Path("out.rtf")), "one");
  const std::string large(3 * 1024 * 1024 + 7, 'x');
  ASSERT_EQ(system_.ReplaceFile(Path("out.rtf"), large), 0);
  EXPECT_EQ(ReadBytes(Path("out.rtf")), large);
  ASSERT_EQ(system_.ReplaceFile(Path("out.rtf"), std::string()), 0);
  EXPECT_EQ(ReadBytes(Path("out.rtf")), "");
  EXPECT_EQ(Entries(), std::set<std::string>{"out.rtf"});
}

// What the refusals leave: the file as it was and no file of their own.
TEST_F(ReplaceFileTest, RefusesWhatBrindaleRefusesAsAReport) {
  fs::create_directory(Path("folder"));
  WriteBytes(Path("locked.rtf"), "old");
  fs::permissions(Path("locked.rtf"), fs::perms::owner_read | fs::perms::group_read);
  std::vector<std::string> refused = {Path("missing/out.rtf"), Path("folder"), Path("locked.rtf")};
#ifndef _WIN32
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  refused.push_back(Path("pipe"));
  refused.push_back("/dev/null");
  ASSERT_EQ(symlink("missing/x.rtf", Path("dangling-into-nothing").c_str()), 0);
  refused.push_back(Path("dangling-into-nothing"));
#endif
  const std::set<std::string> before = Entries();
  for (const std::string& name : refused) {
    const int error = system_.ReplaceFile(name, "new");
    EXPECT_NE(error, 0) << name;
    EXPECT_FALSE(system_.ErrorText(error).empty()) << name;
  }
  EXPECT_EQ(Entries(), before);
  EXPECT_EQ(ReadBytes(Path("locked.rtf")), "old");
}

#ifndef _WIN32

TEST_F(ReplaceFileTest, GivesTheSystemsReasons) {
  fs::create_directory(Path("folder"));
  WriteBytes(Path("read-only.rtf"), "old");
  ASSERT_EQ(chmod(Path("read-only.rtf").c_str(), 0444),
            0);  // refused also for root, as by brindale
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  const std::pair<std::string, int> rows[] = {
      {Path("missing/out.rtf"), ENOENT}, {Path("folder"), EISDIR},
      {Path("read-only.rtf"), EACCES},   {Path("pipe"), EINVAL},
      {"/dev/stdout", EINVAL},           {"", ENOENT},
  };
  for (const auto& [name, expected] : rows) {
    if (name == "/dev/stdout") {
      struct stat info;
      if (stat(name.c_str(), &info) != 0 || S_ISREG(info.st_mode)) continue;
    }
    EXPECT_EQ(system_.ReplaceFile(name, "new"), expected) << name;
  }
}

// A link stays a link, and the copy goes where a write through it goes, also when the file it
// names is not there yet.
TEST_F(ReplaceFileTest, WritesThroughLinksDanglingOrNot) {
  fs::create_directory(Path("sub"));
  WriteBytes(Path("sub/real.rtf"), "old");
  ASSERT_EQ(symlink("sub/real.rtf", Path("link.rtf").c_str()), 0);
  ASSERT_EQ(symlink("link.rtf", Path("link-to-link.rtf").c_str()), 0);
  ASSERT_EQ(symlink("new.rtf", Path("sub/dangling.rtf").c_str()), 0);
  ASSERT_EQ(system_.ReplaceFile(Path("link-to-link.rtf"), "through"), 0);
  EXPECT_EQ(ReadBytes(Path("sub/real.rtf")), "through");
  ASSERT_EQ(system_.ReplaceFile(Path("sub/dangling.rtf"), "created"), 0);
  EXPECT_EQ(ReadBytes(Path("sub/new.rtf")), "created");
  for (const char* link : {"link.rtf", "link-to-link.rtf", "sub/dangling.rtf"}) {
    EXPECT_TRUE(fs::is_symlink(Path(link))) << link;
  }
  EXPECT_EQ(Entries(), (std::set<std::string>{"link-to-link.rtf", "link.rtf", "sub"}));
  ASSERT_EQ(symlink("loop-b", Path("loop-a").c_str()), 0);
  ASSERT_EQ(symlink("loop-a", Path("loop-b").c_str()), 0);
  EXPECT_EQ(system_.ReplaceFile(Path("loop-a"), "x"), ELOOP);
}

// Names in the folder that a racer could have planted, the old temporary names among them, are
// never opened, followed or removed.
TEST_F(ReplaceFileTest, NeverTouchesWhatOthersPutInTheFolder) {
  WriteBytes(Path("victim"), "precious");
  WriteBytes(Path("out.rtf"), "old");
  for (const char* planted : {"out.rtf.fix0.tmp", ".fix0.tmp", ".brindale-fix-XXXXXX",
                              ".brindale-fix-aaaaaa", ".brindale-fix-"}) {
    ASSERT_EQ(symlink(Path("victim").c_str(), Path(planted).c_str()), 0) << planted;
  }
  const std::set<std::string> before = Entries();
  for (int run = 0; run < 50; ++run) {
    ASSERT_EQ(system_.ReplaceFile(Path("out.rtf"), "new " + std::to_string(run)), 0);
  }
  EXPECT_EQ(ReadBytes(Path("victim")), "precious");
  EXPECT_EQ(ReadBytes(Path("out.rtf")), "new 49");
  EXPECT_EQ(Entries(), before);
}

TEST_F(ReplaceFileTest, KeepsTheModeAndWhereItMayTheOwner) {
  WriteBytes(Path("private.rtf"), "old");
  ASSERT_EQ(chmod(Path("private.rtf").c_str(), 0640), 0);
  ASSERT_EQ(system_.ReplaceFile(Path("private.rtf"), "new"), 0);
  struct stat info;
  ASSERT_EQ(stat(Path("private.rtf").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  // A new file gets what brindale's create gives a report: 0666 less the umask.
  const mode_t mask = umask(027);
  ASSERT_EQ(system_.ReplaceFile(Path("new.rtf"), "new"), 0);
  umask(mask);
  ASSERT_EQ(stat(Path("new.rtf").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  if (geteuid() != 0) GTEST_SKIP() << "giving a file another owner needs root";
  WriteBytes(Path("theirs.rtf"), "old");
  ASSERT_EQ(chown(Path("theirs.rtf").c_str(), 12345, 23456), 0);
  ASSERT_EQ(chmod(Path("theirs.rtf").c_str(), 0600), 0);
  ASSERT_EQ(system_.ReplaceFile(Path("theirs.rtf"), "new"), 0);
  ASSERT_EQ(stat(Path("theirs.rtf").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 12345u);
  EXPECT_EQ(info.st_gid, 23456u);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(ReadBytes(Path("theirs.rtf")), "new");
}

// Runs body in a child process as a throwaway user and returns what it exits with.
template <typename Body>
int AsOtherUser(Body body) {
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(23456) != 0 || setuid(12345) != 0) _exit(255);
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 254;
}

TEST_F(ReplaceFileTest, AnotherUserMayReplaceOnlyWhatTheyMayWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  ASSERT_EQ(chmod(dir_.c_str(), 01777), 0);  // a shared folder such as /tmp
  WriteBytes(Path("roots.rtf"), "old");
  ASSERT_EQ(chmod(Path("roots.rtf").c_str(), 0644), 0);
  WriteBytes(Path("shared.rtf"), "old");
  ASSERT_EQ(chmod(Path("shared.rtf").c_str(), 0666), 0);
  WriteBytes(Path("own.rtf"), "old");
  ASSERT_EQ(chown(Path("own.rtf").c_str(), 12345, 23456), 0);
  FrontEndPlatform& system = system_;
  const std::string roots = Path("roots.rtf");
  const std::string own = Path("own.rtf");
  const std::string shared = Path("shared.rtf");
  EXPECT_EQ(AsOtherUser([&] { return system.ReplaceFile(roots, "new"); }), EACCES);
  EXPECT_EQ(ReadBytes(roots), "old");
  EXPECT_EQ(AsOtherUser([&] { return system.ReplaceFile(own, "new"); }), 0);
  EXPECT_EQ(ReadBytes(own), "new");
  // The sticky folder lets nobody but the owner rename over root's file, however writable.
  EXPECT_EQ(AsOtherUser([&] { return system.ReplaceFile(shared, "new"); }), EPERM);
  EXPECT_EQ(ReadBytes(shared), "old");
  EXPECT_EQ(Entries(), (std::set<std::string>{"own.rtf", "roots.rtf", "shared.rtf"}));
}

// Where the kernel would not follow a link (fs.protected_symlinks: a link in a sticky folder that
// anyone may write, owned by neither the user nor the folder's owner), a dangling link is not
// followed either. The child sees the setting on, in a mount namespace of its own.
TEST_F(ReplaceFileTest, ADanglingLinkTheKernelWouldNotFollowIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a link away and to mount";
  ASSERT_EQ(chmod(dir_.c_str(), 01777), 0);
  ASSERT_EQ(mkdir(Path("private").c_str(), 0700), 0);
  ASSERT_EQ(symlink("private/target.rtf", Path("planted.rtf").c_str()), 0);
  ASSERT_EQ(lchown(Path("planted.rtf").c_str(), 12345, 12345), 0);
  ASSERT_EQ(symlink("private/own.rtf", Path("own.rtf").c_str()), 0);
  WriteBytes(Path("on"), "1\n");
  const std::string planted = Path("planted.rtf");
  const std::string own = Path("own.rtf");
  const std::string on = Path("on");
  FrontEndPlatform& system = system_;
  const pid_t child = fork();
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(on.c_str(), "/proc/sys/fs/protected_symlinks", nullptr, MS_BIND, nullptr) != 0) {
      _exit(77);
    }
    const bool refused = system.ReplaceFile(planted, "x") == EACCES;
    const bool written = system.ReplaceFile(own, "y") == 0;
    _exit(refused && written ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadBytes(Path("private/target.rtf")), "<missing>");
  EXPECT_EQ(ReadBytes(Path("private/own.rtf")), "y");
}

// A run that fails in the middle of its write (here at the file-size limit) removes its file.
TEST_F(ReplaceFileTest, AFailedWriteLeavesTheOldFileAndNothingElse) {
  WriteBytes(Path("out.rtf"), "old");
  const std::string name = Path("out.rtf");
  FrontEndPlatform& system = system_;
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit = {1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(system.ReplaceFile(name, std::string(5000, 'x')));
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), EFBIG);
  EXPECT_EQ(ReadBytes(name), "old");
  EXPECT_EQ(Entries(), std::set<std::string>{"out.rtf"});
}

// kill -9 at any moment leaves the old file or a whole new one, and the next run works.
TEST_F(ReplaceFileTest, AKilledRunLeavesAWholeFile) {
  const std::string name = Path("out.rtf");
  const std::string old(1 << 20, 'o');
  WriteBytes(name, old);
  FrontEndPlatform& system = system_;
  for (int round = 0; round < 5; ++round) {
    // What it held before: the first file, or a copy that a run before this one completed.
    const std::string before = ReadBytes(name);
    const pid_t child = fork();
    if (child == 0) {
      const std::string copy(16 << 20, static_cast<char>('a' + round));
      while (true) system.ReplaceFile(name, copy);
    }
    // Killed once its own file is being written (those of killed runs stay behind).
    const std::size_t entries = Entries().size();
    for (int wait = 0; wait < 20000 && Entries().size() <= entries; ++wait) {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    const std::string now = ReadBytes(name);
    const bool whole =
        now == before || now == std::string(16 << 20, static_cast<char>('a' + round));
    EXPECT_TRUE(whole) << "round " << round << ": " << now.size() << " bytes";
  }
  // Some runs were killed in the middle of their write.
  EXPECT_GT(Entries().size(), 1u);
  ASSERT_EQ(system_.ReplaceFile(name, "after"), 0);
  EXPECT_EQ(ReadBytes(name), "after");
}

// Runs at once on one file: each either replaces it or is refused while another holds it, and
// the file always holds one whole copy.
TEST_F(ReplaceFileTest, ConcurrentRunsLeaveOneWholeCopy) {
  const std::string name = Path("out.rtf");
  constexpr std::size_t kSize = 1 << 20;
  WriteBytes(name, std::string(kSize, '0'));
  FrontEndPlatform& system = system_;
  std::vector<pid_t> children;
  for (int k = 1; k <= 4; ++k) {
    const pid_t child = fork();
    if (child == 0) {
      const std::string copy(kSize, static_cast<char>('0' + k));
      for (int run = 0; run < 40; ++run) {
        const int error = system.ReplaceFile(name, copy);
        if (error != 0 && error != EBUSY) _exit(100 + error % 100);
      }
      _exit(0);
    }
    children.push_back(child);
  }
  int reads = 0;
  bool running = true;
  while (running) {
    const std::string now = ReadBytes(name);
    ASSERT_EQ(now.size(), kSize);
    EXPECT_EQ(now.find_first_not_of(now[0]), std::string::npos);
    ++reads;
    running = false;
    for (const pid_t child : children) running = running || waitpid(child, nullptr, WNOHANG) == 0;
  }
  for (const pid_t child : children) {
    int status = 0;
    if (waitpid(child, &status, 0) == child) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
    }
  }
  EXPECT_GT(reads, 0);
  EXPECT_EQ(Entries(), std::set<std::string>{"out.rtf"});
}

// A brindale run writing its report holds the file: a replace is refused, as a second run is.
TEST_F(ReplaceFileTest, AReportBeingWrittenIsRefused) {
  WriteBytes(Path("out.rtf"), "old");
  FileId report = kNoFile;
  FileKey key;
  ASSERT_EQ(RealEnginePlatform().OpenFile(Path("out.rtf"), FileMode::kReport, &report, &key), 0);
  const int error = system_.ReplaceFile(Path("out.rtf"), "new");
  RealEnginePlatform().CloseFile(report);
  EXPECT_EQ(error, EBUSY);
  EXPECT_EQ(system_.ErrorText(error), "locked by a program that has it open");
  EXPECT_EQ(ReadBytes(Path("out.rtf")), "old");
}

#else

// As a viewer holds the report it shows: read and write access, others may only read.
TEST_F(ReplaceFileTest, AFileHeldOpenIsRefused) {
  WriteBytes(Path("out.rtf"), "old");
  const HANDLE held = CreateFileA(Path("out.rtf").c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_NE(system_.ReplaceFile(Path("out.rtf"), "new"), 0);
  CloseHandle(held);
  EXPECT_EQ(ReadBytes(Path("out.rtf")), "old");
  EXPECT_EQ(Entries(), std::set<std::string>{"out.rtf"});
  ASSERT_EQ(system_.ReplaceFile(Path("out.rtf"), "new"), 0);
  EXPECT_EQ(ReadBytes(Path("out.rtf")), "new");
}

TEST_F(ReplaceFileTest, GivesTheSystemsReasons) {
  fs::create_directory(Path("folder"));
  WriteBytes(Path("read-only.rtf"), "old");
  SetFileAttributesA(Path("read-only.rtf").c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(system_.ReplaceFile(Path("missing\\out.rtf"), "x"), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(system_.ReplaceFile(Path("read-only.rtf"), "x"), ERROR_ACCESS_DENIED);
  EXPECT_NE(system_.ReplaceFile(Path("folder"), "x"), 0);
  EXPECT_NE(system_.ReplaceFile("NUL", "x"), 0);
  SetFileAttributesA(Path("read-only.rtf").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The new file takes the old one's attributes, as it takes its mode on POSIX.
TEST_F(ReplaceFileTest, KeepsTheAttributesOfTheFileItReplaces) {
  WriteBytes(Path("hidden.rtf"), "old");
  ASSERT_TRUE(SetFileAttributesA(Path("hidden.rtf").c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_EQ(system_.ReplaceFile(Path("hidden.rtf"), "new"), 0);
  const DWORD attributes = GetFileAttributesA(Path("hidden.rtf").c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(ReadBytes(Path("hidden.rtf")), "new");
  SetFileAttributesA(Path("hidden.rtf").c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(Entries(), std::set<std::string>{"hidden.rtf"});
}

TEST_F(ReplaceFileTest, RelativeNamesLandInTheCurrentFolder) {
  const fs::path previous = fs::current_path();
  fs::current_path(dir_);
  const int error = system_.ReplaceFile("here.rtf", "x");
  fs::current_path(previous);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(ReadBytes(Path("here.rtf")), "x");
  EXPECT_EQ(Entries(), std::set<std::string>{"here.rtf"});
}

#endif

}  // namespace
}  // namespace brindale
