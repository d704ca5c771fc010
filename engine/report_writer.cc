// The report writer: marker stripping in one forward walk, then block writes. It is the only
// code that writes to the report file.
#include "engine/report_writer.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace brindale {
namespace {

// Where the next copy of a marker lies, at or after some position. The buffer does not change
// during the walk and positions only grow, so one search answers every later query up to its
// result; without this, many unpaired markers would each search to the end of the buffer.
class MarkerFinder {
 public:
  explicit MarkerFinder(const std::string& text) : text_(text) {}

  std::size_t Find(std::string_view marker, std::size_t from) {
    Entry& entry = cache_[std::string(marker)];
    if (!entry.valid || entry.from > from || (entry.at != std::string::npos && entry.at < from)) {
      entry.valid = true;
      entry.from = from;
      entry.at = std::string_view(text_).find(marker, from);
    }
    return entry.at;
  }

 private:
  struct Entry {
    bool valid = false;
    std::size_t from = 0;
    std::size_t at = std::string::npos;
  };
  const std::string& text_;
  std::unordered_map<std::string, Entry> cache_;
};

}  // namespace

std::string StripMarkers(const std::string& buffer) {
  std::string out;
  out.reserve(buffer.size());
  MarkerFinder finder(buffer);
  std::size_t i = 0;
  while (i < buffer.size()) {
    // A plain loop: find_first_of calls memchr over the set once per byte.
    std::size_t plain = i;
    while (plain < buffer.size() && buffer[plain] != '\x02' && buffer[plain] != '\x03') ++plain;
    out.append(buffer, i, plain - i);
    i = plain;
    if (i >= buffer.size()) break;
    const bool paramMarker = buffer[i] == '\x03';
    // A 0x02 byte stands for the four bytes from it, or what is left of them.
    const std::string_view marker = std::string_view(buffer).substr(i, paramMarker ? 1 : 4);
    const std::size_t pair = paramMarker ? buffer.find('\x03', i + 1) : finder.Find(marker, i + 1);
    i = pair == std::string::npos ? i + marker.size() : pair + marker.size();
  }
  return out;
}

void FlushReport(std::string& reportBuffer, EngineError& errorCode, const ReportSink& sink) {
  if (errorCode == kOk && !reportBuffer.empty()) {
    const std::string text = StripMarkers(reportBuffer);
    std::size_t done = 0;
    while (errorCode == kOk && done < text.size()) {
      const std::size_t block = std::min(kReportBlockSize, text.size() - done);
      // A short write is no success: the rest of the block is written before the next one.
      std::size_t blockDone = 0;
      while (blockDone < block) {
        std::size_t written = 0;
        const int error = sink.platform.WriteFile(sink.file, text.data() + done + blockDone,
                                                  block - blockDone, &written);
        if (error != 0 || written == 0) {
          errorCode = kErrReportWrite;
          break;
        }
        blockDone += written;
      }
      done += block;
    }
  }
  reportBuffer.clear();
}

}  // namespace brindale
