// The whole engine on arbitrary template and data bytes, in the fake platform. Byte 0 picks a
// write to fault (its low three bits; 0: none) and how (bits 3 and 4: an error, a write of half
// the bytes, a write of none), the most bytes a read delivers (bits 5 and 6: any, 1, 3 or 7) and
// whether the inputs misstate their sizes as real files do (bit 7: one states 4096, as files of
// /sys do whatever they hold, the other 0, as files of /proc do); byte 1 is the template's share
// of the rest, and its low bit says which of the two states 4096. Whatever the input, the run must
// end with one of the engine's codes, close every file, leave the inputs as they were, write no
// marker byte to the report and give the same code, line number and report when run again; a
// partial write, a read size and a misstated size must give the same result as none at all.
//
// Size bound: every byte of the report comes from compiled template text moved or copied into the
// report buffer (the head and tail once, one section per record line, so at most
// (lines + 1) * |W| bytes for a compiled template W) or from a value put in place of a parameter
// marker. Each such replacement removes two 0x03 bytes and inserts no 0x03 byte when the data
// holds none, so there are at most half as many as copied bytes, and an encoded value is at most
// 4 * |D| + 39 bytes. Hence |report| <= (lines + 1) * |W| * (1 + (4 * |D| + 39) / 2).
// When data values hold 0x03 bytes they are markers themselves and a chain of parameters can
// double the text at every line, so no bound of the inputs holds; inputs with more than a few
// such bytes are skipped, as they only exhaust memory.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/directive_compiler.h"
#include "engine/report_engine.h"
#include "engine/template_prep.h"
#include "platform/fake_platform.h"

namespace {

// Every rule is reached by inputs of a few kilobytes; parameter lines cost time in proportion to
// the text waiting to be written, so larger inputs only slow the fuzzer down.
constexpr std::size_t kMaxInput = 32 * 1024;
// See the size bound above.
constexpr std::size_t kMaxDataMarkerBytes = 4;

bool IsEngineCode(brindale::EngineError code) {
  switch (code) {
    case brindale::kOk:
    case brindale::kErrFieldNumber:
    case brindale::kErrReportWrite:
    case brindale::kErrStructure:
      return true;
    default:
      return false;
  }
}

struct Outcome {
  brindale::EngineError code = brindale::kOk;
  std::int32_t lineNumber = 0;
  std::string report;
};

struct Setup {
  int failingWrite = 0;  // 0: none
  brindale::FaultKind kind = brindale::FaultKind::kError;
  std::size_t readLimit = 0;
  bool misstatedSize = false;
  std::int64_t templateStatedSize = -1;  // -1: the real size
  std::int64_t dataStatedSize = -1;
};

Outcome Run(const std::string& templateText, const std::string& dataText, const Setup& setup) {
  brindale::FakePlatform fake;
  fake.readLimit = setup.readLimit;
  fake.AddFile("template.rtf", templateText).statedSize = setup.templateStatedSize;
  fake.AddFile("data.txt", dataText).statedSize = setup.dataStatedSize;
  fake.AddFile("report.rtf", "old report");
  if (setup.failingWrite != 0) {
    fake.FailNth(brindale::PlatformOp::kWrite, setup.failingWrite, false, 5, setup.kind);
  }
  Outcome run;
  run.code = brindale::GenerateReport("data.txt", "template.rtf", "report.rtf",
                                      brindale::LineCallback(), run.lineNumber, fake);
  run.report = fake.FileBytes("report.rtf");
  if (fake.OpenFileCount() != 0) std::abort();
  if (fake.FileBytes("template.rtf") != templateText) std::abort();
  if (fake.FileBytes("data.txt") != dataText) std::abort();
  return run;
}

bool Same(const Outcome& a, const Outcome& b) {
  return a.code == b.code && a.lineNumber == b.lineNumber && a.report == b.report;
}

std::size_t CompiledSize(std::string text) {
  brindale::FakePlatform fake;
  std::string delimiter = "#";
  bool rtfMode = false;
  brindale::PrepareTemplate(text, delimiter, rtfMode);
  brindale::CompileDirectives(text, rtfMode, delimiter, fake);
  return text.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > kMaxInput) return 0;
  Setup setup;
  setup.failingWrite = data[0] % 8;
  constexpr brindale::FaultKind kKinds[] = {
      brindale::FaultKind::kError, brindale::FaultKind::kShort, brindale::FaultKind::kNothing,
      brindale::FaultKind::kError};
  setup.kind = kKinds[(data[0] >> 3) & 3];
  constexpr std::size_t kReadLimits[] = {0, 1, 3, 7};
  setup.readLimit = kReadLimits[(data[0] >> 5) & 3];
  setup.misstatedSize = (data[0] & 0x80) != 0;
  if (setup.misstatedSize) {
    const bool templateLikeSys = (data[1] & 1) != 0;
    setup.templateStatedSize = templateLikeSys ? 4096 : 0;
    setup.dataStatedSize = templateLikeSys ? 0 : 4096;
  }
  const std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::size_t templateSize = rest.size() * data[1] / 255;
  const std::string templateText = rest.substr(0, templateSize);
  const std::string dataText = rest.substr(templateSize);

  const std::size_t markerBytes =
      static_cast<std::size_t>(std::count(dataText.begin(), dataText.end(), '\x03'));
  if (markerBytes > kMaxDataMarkerBytes) return 0;

  const Outcome run = Run(templateText, dataText, setup);
  if (!IsEngineCode(run.code)) std::abort();
  const bool writeFails = setup.failingWrite != 0 && setup.kind != brindale::FaultKind::kShort;
  if (run.code == brindale::kErrReportWrite && !writeFails) std::abort();
  if (run.report.find_first_of("\x02\x03") != std::string::npos) std::abort();
  if (run.lineNumber < 0) std::abort();

  if (!Same(Run(templateText, dataText, setup), run)) std::abort();
  // What must not change the result: a partial write, the read size, a misstated size.
  Setup plain;
  if (writeFails) {
    plain.failingWrite = setup.failingWrite;
    plain.kind = setup.kind;
  }
  if ((setup.failingWrite != 0 && !writeFails) || setup.readLimit != 0 || setup.misstatedSize) {
    if (!Same(Run(templateText, dataText, plain), run)) std::abort();
  }

  if (markerBytes == 0) {
    const std::uint64_t lines =
        static_cast<std::uint64_t>(std::count(dataText.begin(), dataText.end(), '\n') +
                                   std::count(dataText.begin(), dataText.end(), '\r')) +
        1;
    const std::uint64_t copied = (lines + 1) * CompiledSize(templateText);
    const std::uint64_t bound = copied + (copied + 1) / 2 * (4 * dataText.size() + 39);
    if (run.report.size() > bound) std::abort();
  }
  return 0;
}
