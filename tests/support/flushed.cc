/*
 * Sends a buffer through marker stripping and the block writer into a fake report, then reads the
 * stored bytes back.
 */
#include "tests/support/flushed.h"

#include "platform/fake_platform.h"

namespace brindale {

void FlushReport(std::string& reportBuffer, EngineError& errorCode, const ReportSink& sink) {
  if (errorCode == kOk && !reportBuffer.empty()) {
    BlockWriter out(sink, errorCode);
    StripMarkersInto(reportBuffer, out);
    out.Finish();
  }
  reportBuffer.clear();
}

std::string Flushed(std::string buffer) {
  FakePlatform fake;
  FileId file = kNoFile;
  FileKey key;
  // A failed open or write comes back as text, so it shows in the test's comparison.
  if (fake.OpenFile("r.rtf", FileMode::kReport, &file, &key) != 0) return "(not opened)";
  EngineError code = kOk;
  FlushReport(buffer, code, ReportSink{fake, file});
  fake.CloseFile(file);
  return code == kOk ? fake.FileBytes("r.rtf") : "(failed)";
}

}  // namespace brindale
