// Out of memory at every allocation of a run: this binary replaces operator new, so that the Nth
// allocation after arming fails (once, or that one and every later one, as memory that has run
// out stays out). Each run on the fake platform must end with kErrFatal and its message, with
// every file closed and the inputs unchanged. The replacement forwards to malloc, which the
// sanitizers watch as they watch their own operator new.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "engine/report_engine.h"
#include "platform/fake_platform.h"

namespace {

struct AllocationWatch {
  bool armed = false;
  std::int64_t countdown = 0;  // the allocation that fails, counted from 1; 0: none
  bool persistent = false;
  bool failing = false;
  std::int64_t count = 0;  // allocations while armed
  std::size_t largest = 0;
};

AllocationWatch gWatch;

void* Allocate(std::size_t size) {
  if (gWatch.armed) {
    ++gWatch.count;
    if (size > gWatch.largest) gWatch.largest = size;
    if (gWatch.countdown != 0 && gWatch.count == gWatch.countdown) gWatch.failing = true;
    if (gWatch.failing) {
      if (!gWatch.persistent) gWatch.countdown = 0;
      gWatch.failing = gWatch.persistent;
      throw std::bad_alloc();
    }
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace brindale {
namespace {

// Arms the watch for one scope: the failing allocation is the nth (0: none) from here on.
class ArmedScope {
 public:
  ArmedScope(std::int64_t n, bool persistent) {
    gWatch = AllocationWatch{};
    gWatch.countdown = n;
    gWatch.persistent = persistent;
    gWatch.armed = true;
  }
  ~ArmedScope() { gWatch.armed = false; }
  ArmedScope(const ArmedScope&) = delete;
  ArmedScope& operator=(const ArmedScope&) = delete;
};

struct Fixture {
  const char* name;
  std::string templateText;
  std::string dataText;
  EngineError code;  // of the run without a failure
};

// Small runs that between them reach every step: the RTF head, sections, parameters and their
// encodings, the date, a page break, a code-page switch, and the failures with codes.
const Fixture kFixtures[] = {
    {"records and parameters", "H#T#,#D1#[#N#]#D1#Z#S#", "|0:T:t\n|1:N:a\n|1:N:b\n|0:S:s\n", kOk},
    {"RTF with escapes", "{\\rtf1\\fcharset0 #DATE# #TIME# #D1#{#_SYMV#|#V#}#D1#}",
     "|1:V:{x}\\n|1:_SYMV:\xC0\r\n|DOS:\r\n|1:V:\x80|EOP\n", kOk},
    {"field number out of range", "#D1#[#N#]#D1#", "|1:N:a\n|1000:N:b\n", kErrFieldNumber},
    {"unclosed directive", "a#b", "|0:N:a\n", kErrStructure},
};

struct Outcome {
  EngineError code = kOk;
  std::string report;
  std::int64_t allocations = 0;
};

Outcome RunWithFailure(const Fixture& fixture, std::int64_t failAt, bool persistent) {
  FakePlatform fake;
  // The fake's own log must not allocate while a file is closed, or a failure there would keep
  // the file open whatever the engine does.
  fake.calls.reserve(1024);
  fake.AddFile("t.txt", fixture.templateText);
  fake.AddFile("d.txt", fixture.dataText);
  fake.AddFile("r.txt", "old report");
  Outcome outcome;
  std::int32_t lineNumber = 0;
  FailureDetail detail;
  {
    ArmedScope armed(failAt, persistent);
    bool escaped = false;
    try {
      outcome.code =
          GenerateReport("d.txt", "t.txt", "r.txt", LineCallback(), lineNumber, fake, &detail);
    } catch (const std::bad_alloc&) {
      escaped = true;
    }
    outcome.allocations = gWatch.count;
    gWatch.armed = false;
    if (escaped) {
      ADD_FAILURE() << "out of memory escaped the engine";
      outcome.code = -1;
    }
  }
  outcome.report = fake.FileBytes("r.txt");
  EXPECT_EQ(fake.OpenFileCount(), 0);
  EXPECT_EQ(fake.FileBytes("t.txt"), fixture.templateText);
  EXPECT_EQ(fake.FileBytes("d.txt"), fixture.dataText);
  if (outcome.code == kErrFatal) {
    EXPECT_EQ(outcome.code, 217);
    EXPECT_EQ(detail.fatalText, "There is not enough memory for this run.");
  }
  return outcome;
}

TEST(AllocationFailure, EveryAllocationOfARunEndsItWithTheMemoryFailure) {
  for (const Fixture& fixture : kFixtures) {
    SCOPED_TRACE(fixture.name);
    const Outcome clean = RunWithFailure(fixture, 0, false);
    ASSERT_EQ(clean.code, fixture.code);
    ASSERT_GT(clean.allocations, 0);
    for (const bool persistent : {false, true}) {
      for (std::int64_t n = 1; n <= clean.allocations; ++n) {
        SCOPED_TRACE((persistent ? "from allocation " : "allocation ") + std::to_string(n));
        const Outcome failed = RunWithFailure(fixture, n, persistent);
        // A failure the engine catches itself (it only asked for room ahead) may let the run
        // succeed; then its report is the one of the run without a failure.
        if (failed.code != kErrFatal && failed.code != -1) {
          EXPECT_EQ(failed.code, fixture.code);
          EXPECT_EQ(failed.report, clean.report);
        }
      }
    }
  }
}

// The stated size is a hint: a template that states a gigabyte and holds a few bytes must not
// make the run ask for anything near it.
TEST(AllocationFailure, AStatedSizeFarAboveTheTextAsksForLittle) {
  FakePlatform fake;
  fake.AddFile("t.txt", "H#T#").statedSize = std::int64_t{1} << 30;
  fake.AddFile("d.txt", "|0:T:x").statedSize = std::int64_t{1} << 30;
  std::int32_t lineNumber = 0;
  std::size_t largest = 0;
  {
    ArmedScope armed(0, false);
    EXPECT_EQ(GenerateReport("d.txt", "t.txt", "r.txt", LineCallback(), lineNumber, fake), kOk);
    largest = gWatch.largest;
  }
  EXPECT_EQ(fake.FileBytes("r.txt"), "Hx");
  EXPECT_LT(largest, std::size_t{1} << 20);
}

// The size the system states is asked for first, so that a large template is read into memory
// of its own size, not into a string that doubled past it. The template's text is a section that
// no record asks for, so the report (which the fake holds in a string of its own) stays small.
TEST(AllocationFailure, ATemplateIsReadIntoMemoryOfItsStatedSize) {
  const std::size_t size = 3000 * 1000;
  FakePlatform fake;
  fake.AddFile("t.txt", "#T#.#D1#" + std::string(size - 12, 'a') + "#D1#");
  fake.AddFile("d.txt", "|0:T:x");
  std::int32_t lineNumber = 0;
  std::size_t largest = 0;
  {
    ArmedScope armed(0, false);
    EXPECT_EQ(GenerateReport("d.txt", "t.txt", "r.txt", LineCallback(), lineNumber, fake), kOk);
    largest = gWatch.largest;
  }
  EXPECT_EQ(fake.FileBytes("r.txt"), "x.");
  EXPECT_GE(largest, size);
  EXPECT_LT(largest, size + size / 8);
}

// A data line that is mostly one long plain value is kept, not copied: the reader's buffer is
// handed to the store and the ReportBuffer, and no allocation of the run is as large as the
// value. The report's writes are counted and dropped, since the fake would hold them in a string.
TEST(AllocationFailure, ALongValueIsKeptNotCopied) {
  class CountingFake final : public FakePlatform {
   public:
    int WriteFile(FileId, const char*, std::size_t size, std::size_t* written) override {
      *written = size;
      bytes += size;
      return 0;
    }
    std::size_t bytes = 0;
  };
  const std::size_t size = 3000 * 1000;
  CountingFake fake;
  fake.AddFile("t.txt", "#A#.");
  fake.AddFile("d.txt", "|0:A:" + std::string(size, 'v') + "\n");
  std::int32_t lineNumber = 0;
  std::size_t largest = 0;
  {
    ArmedScope armed(0, false);
    EXPECT_EQ(GenerateReport("d.txt", "t.txt", "r.txt", LineCallback(), lineNumber, fake), kOk);
    largest = gWatch.largest;
  }
  EXPECT_EQ(fake.bytes, size + 1);
  EXPECT_LT(largest, size / 2);
}

}  // namespace
}  // namespace brindale
