#ifndef BRINDALE_ENGINE_REPORT_WRITER_H_
#define BRINDALE_ENGINE_REPORT_WRITER_H_

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "engine/engine_error.h"
#include "engine/limits.h"
#include "platform/engine_platform.h"

namespace brindale {

// At most this many bytes go to one write call.
inline constexpr std::size_t kReportBlockSize = kFileBlockSize;

// The open report file that a flush appends to.
struct ReportSink {
  EnginePlatform& platform;
  FileId file;
};

// Cuts the text of one flush into blocks of kReportBlockSize bytes (the last one shorter) and
// writes each with one call, only while errorCode is kOk. A failed write, or one that stores
// nothing, sets errorCode to kErrReportWrite; everything after it is dropped.
class BlockWriter {
 public:
  explicit BlockWriter(const ReportSink& sink);
  BlockWriter(const ReportSink& sink, EngineError& errorCode) : BlockWriter(sink) {
    Start(errorCode);
  }

  // Begins the text of one flush; errorCode must outlive it.
  void Start(EngineError& errorCode) {
    errorCode_ = &errorCode;
    used_ = 0;
  }

  void Append(const char* data, std::size_t size) {
    if (size < kReportBlockSize - used_) {
      CopyShort(block_.get() + used_, data, size);
      used_ += size;
    } else {
      AppendBlocks(data, size);
    }
  }
  void Append(std::string_view text) { Append(text.data(), text.size()); }
  // Writes the last, shorter block of the flush.
  void Finish();
  bool Failed() const { return *errorCode_ != kOk; }

 private:
  // Most pieces of a record are a few bytes long, where a library call costs more than the copy:
  // two copies of a fixed size that overlap cover them.
  static void CopyShort(char* to, const char* from, std::size_t size) {
    if (size >= 8 && size <= 16) {
      std::memcpy(to, from, 8);
      std::memcpy(to + size - 8, from + size - 8, 8);
    } else if (size >= 4 && size < 8) {
      std::memcpy(to, from, 4);
      std::memcpy(to + size - 4, from + size - 4, 4);
    } else if (size < 4) {
      for (std::size_t i = 0; i < size; ++i) to[i] = from[i];
    } else if (size <= 32) {
      std::memcpy(to, from, 16);
      std::memcpy(to + size - 16, from + size - 16, 16);
    } else {
      std::memcpy(to, from, size);
    }
  }
  void Write(const char* data, std::size_t size);
  // Append when the text fills the block: writes whole blocks.
  void AppendBlocks(const char* data, std::size_t size);

  ReportSink sink_;
  EngineError* errorCode_ = nullptr;
  std::unique_ptr<char[]> block_;
  std::size_t used_ = 0;
};

// Removes, strictly left to right, every marker byte with the text up to the next equal marker
// (a 0x03 byte; for a 0x02 byte the four bytes from it), or the marker alone when none follows,
// appending what is kept to out, in time proportional to the text.
void StripMarkersInto(std::string_view text, BlockWriter& out);

}  // namespace brindale

#endif  // BRINDALE_ENGINE_REPORT_WRITER_H_
