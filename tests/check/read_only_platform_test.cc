// brindale-check's platform: the real one's opens and reads, and no call that could change a file.
#include "app/check/read_only_platform.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fake_platform.h"

namespace brindale {
namespace {

// The log holds the calls that reached the fake, so a count of zero shows that the wrapper
// answered by itself instead of passing on a call that then failed.
int Count(const FakePlatform& fake, PlatformOp op) {
  int count = 0;
  for (const FakePlatform::Call& call : fake.calls) count += call.op == op;
  return count;
}

TEST(ReadOnlyPlatform, ReadsThroughTheRealPlatformWithItsRulesAndKeys) {
  FakePlatform fake;
  fake.AddFile("t.txt", "template");
  fake.LinkFile("same.txt", "t.txt");
  fake.AddFile("locked.txt", "x").lockedElsewhere = true;
  ReadOnlyPlatform platform(fake);
  FileId file = kNoFile;
  FileId alias = kNoFile;
  FileKey key, aliasKey;
  ASSERT_EQ(platform.OpenFile("t.txt", FileMode::kReadExisting, &file, &key), 0);
  ASSERT_EQ(platform.OpenFile("same.txt", FileMode::kReadExisting, &alias, &aliasKey), 0);
  EXPECT_TRUE(SameFile(key, aliasKey)) << "one file under two names, as brindale sees it";
  // The buffer is longer than the eight bytes of the file, so one read takes them all and leaves
  // the file at its end.
  char buffer[16];
  std::size_t got = 0;
  EXPECT_EQ(platform.ReadFile(file, buffer, sizeof buffer, &got), 0);
  EXPECT_EQ(std::string(buffer, got), "template");
  bool atEnd = false;
  EXPECT_EQ(platform.AtEnd(file, &atEnd), 0);
  EXPECT_TRUE(atEnd);
  EXPECT_EQ(platform.CloseFile(file), 0);
  EXPECT_EQ(platform.CloseFile(alias), 0);
  // What brindale refuses, the check refuses.
  EXPECT_NE(platform.OpenFile("locked.txt", FileMode::kReadExisting, &file, &key), 0);
  EXPECT_NE(platform.OpenFile("none.txt", FileMode::kReadExisting, &file, &key), 0);
  // Both closes went through to the fake, and the refused opens left nothing open.
  EXPECT_EQ(fake.OpenFileCount(), 0);
}

TEST(ReadOnlyPlatform, NeverCreatesEmptiesOrWrites) {
  FakePlatform fake;
  fake.AddFile("t.txt", "template");
  ReadOnlyPlatform platform(fake);
  FileId file = kNoFile;
  FileKey key;
  EXPECT_NE(platform.OpenFile("t.txt", FileMode::kReport, &file, &key), 0);
  EXPECT_NE(platform.OpenFile("new.txt", FileMode::kReport, &file, &key), 0);
  // The file is properly open for reading, so the refusal and the dropped bytes below are not owed
  // to a bad handle.
  ASSERT_EQ(platform.OpenFile("t.txt", FileMode::kReadExisting, &file, &key), 0);
  EXPECT_NE(platform.TruncateFile(file), 0);
  std::size_t written = 0;
  EXPECT_EQ(platform.WriteFile(file, "xyz", 3, &written), 0);
  EXPECT_EQ(written, 3u) << "dropped as if written, so the merge runs to its end";
  platform.RegisterFont("font.ttf");
  platform.CloseFile(file);
  EXPECT_EQ(fake.FileBytes("t.txt"), "template");
  EXPECT_FALSE(fake.HasFile("new.txt"));
  EXPECT_EQ(Count(fake, PlatformOp::kTruncate), 0);
  EXPECT_EQ(Count(fake, PlatformOp::kWrite), 0);
  EXPECT_TRUE(fake.fonts.empty());
}

// What --fix wrote is read from memory under OUT's name; every other name from the platform.
TEST(ReadOnlyPlatform, ServesTheBytesWrittenUnderTheirName) {
  FakePlatform fake;
  // A file of the same name with other bytes shows which of the two sources a read came from.
  fake.AddFile("out.rtf", "another run's copy");
  fake.AddFile("d.txt", "data");
  ReadOnlyPlatform platform(fake);
  // The length is given because of the NUL: 10 bytes, the NUL and 4 more make 15, where a plain
  // literal would end after 10.
  platform.Serve("out.rtf", std::string("this run's\0copy", 15));
  FileId first = kNoFile;
  FileId second = kNoFile;
  FileKey key, secondKey;
  ASSERT_EQ(platform.OpenFile("out.rtf", FileMode::kReadExisting, &first, &key), 0);
  ASSERT_EQ(platform.OpenFile("out.rtf", FileMode::kReadExisting, &second, &secondKey), 0);
  EXPECT_NE(first, second);
  // Each open of the served bytes has a key of its own, unlike two opens of one real file, whose
  // keys agree.
  EXPECT_FALSE(SameFile(key, secondKey));
  std::uint64_t size = 0;
  EXPECT_EQ(platform.FileSize(first, &size), 0);
  EXPECT_EQ(size, 15u);
  std::string read;
  char buffer[4];
  // The 15 bytes come in four reads of 4, 4, 4 and 3. A failing AtEnd also ends the loop, and the
  // comparison after it catches what is missing.
  for (bool atEnd = false; platform.AtEnd(first, &atEnd) == 0 && !atEnd;) {
    std::size_t got = 0;
    ASSERT_EQ(platform.ReadFile(first, buffer, sizeof buffer, &got), 0);
    read.append(buffer, got);
  }
  EXPECT_EQ(read, std::string("this run's\0copy", 15));
  std::size_t got = 0;
  EXPECT_EQ(platform.ReadFile(second, buffer, sizeof buffer, &got), 0);
  EXPECT_EQ(std::string(buffer, got), "this");  // each open reads from its own start
  EXPECT_EQ(platform.ReadFile(first, buffer, sizeof buffer, &got), 0);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(platform.CloseFile(first), 0);
  EXPECT_EQ(platform.CloseFile(second), 0);
  // Counted before d.txt is read, since that open does reach the fake.
  EXPECT_EQ(Count(fake, PlatformOp::kOpen), 0);  // the file itself was never opened
  std::string data;
  EXPECT_EQ(ReadWholeFile(platform, "d.txt", data), 0);
  EXPECT_EQ(data, "data");
  EXPECT_EQ(fake.OpenFileCount(), 0);
}

}  // namespace
}  // namespace brindale
