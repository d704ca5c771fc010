// The report writer: marker stripping in one forward walk, then block writes. It is the only
// code that writes to the report file.
#include "engine/report_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/markers.h"

namespace brindale {
namespace {

// Where the next copy of each 0x02 group lies. The walk never changes the text after its
// position, so one pass from the right answers every group: without it, many distinct unpaired
// groups would each search to the end of the text.
struct FieldGroups {
  std::vector<std::size_t> at;    // positions of the 0x02 bytes, ascending
  std::vector<std::size_t> next;  // the next copy of the group at at[k], or npos

  explicit FieldGroups(std::string_view text) {
    if (text.empty()) return;
    const char* data = text.data();
    const char* end = data + text.size();
    for (const char* p = data;
         (p = static_cast<const char*>(std::memchr(p, kFieldMarkerByte, end - p))) != nullptr;
         ++p) {
      at.push_back(static_cast<std::size_t>(p - data));
    }
    next.assign(at.size(), std::string_view::npos);
    std::unordered_map<std::uint32_t, std::size_t> seen;
    seen.reserve(at.size());
    for (std::size_t k = at.size(); k-- > 0;) {
      if (at[k] + kFieldMarkerSize > text.size()) continue;  // a short group never recurs
      std::uint32_t key;
      std::memcpy(&key, data + at[k], sizeof key);
      auto [entry, added] = seen.try_emplace(key, at[k]);
      if (!added) {
        next[k] = entry->second;
        entry->second = at[k];
      }
    }
  }
};

template <typename Out>
void Strip(std::string_view text, Out& out) {
  const std::size_t size = text.size();
  const char* data = text.data();
  const auto find03 = [&](std::size_t from) {
    if (from >= size) return size;
    const void* hit = std::memchr(data + from, kParamMarkerByte, size - from);
    return hit == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(hit) - data);
  };
  const bool anyField = HasFieldMarkerByte(text);
  const FieldGroups groups(anyField ? text : std::string_view());
  std::size_t k = 0;
  std::size_t next03 = find03(0);
  std::size_t i = 0;
  while (i < size) {
    while (k < groups.at.size() && groups.at[k] < i) ++k;
    if (next03 < i) next03 = find03(i);
    const std::size_t next02 = k < groups.at.size() ? groups.at[k] : size;
    const std::size_t marker = std::min(next02, next03);
    out.Append(data + i, marker - i);
    if (marker >= size) break;
    if (marker == next03) {
      const std::size_t pair = find03(marker + 1);
      i = pair < size ? pair + 1 : marker + 1;
      next03 = pair;  // size when there is none: no 0x03 is left to pair
    } else if (marker + kFieldMarkerSize > size) {
      break;  // a group cut short by the end takes the rest with it
    } else {
      const std::size_t pair = groups.next[k];
      i = (pair == std::string_view::npos ? marker : pair) + kFieldMarkerSize;
    }
  }
}

}  // namespace

BlockWriter::BlockWriter(const ReportSink& sink)
    : sink_(sink), block_(new char[kReportBlockSize]) {}

void BlockWriter::Write(const char* data, std::size_t size) {
  // A short write is no success: the rest of the block is written before the next one.
  std::size_t done = 0;
  while (*errorCode_ == kOk && done < size) {
    std::size_t written = 0;
    const int error = sink_.platform.WriteFile(sink_.file, data + done, size - done, &written);
    if (error != 0 || written == 0) {
      *errorCode_ = kErrReportWrite;
      return;
    }
    done += written;
  }
}

void BlockWriter::AppendBlocks(const char* data, std::size_t size) {
  if (*errorCode_ != kOk) return;
  if (used_ > 0) {
    const std::size_t take = std::min(size, kReportBlockSize - used_);
    std::memcpy(block_.get() + used_, data, take);
    used_ += take;
    data += take;
    size -= take;
    if (used_ < kReportBlockSize) return;
    used_ = 0;
    Write(block_.get(), kReportBlockSize);
  }
  // Whole blocks straight from the text, without copying them.
  while (size >= kReportBlockSize && *errorCode_ == kOk) {
    Write(data, kReportBlockSize);
    data += kReportBlockSize;
    size -= kReportBlockSize;
  }
  if (*errorCode_ != kOk) return;
  std::memcpy(block_.get(), data, size);
  used_ = size;
}

void BlockWriter::Finish() {
  if (used_ > 0) Write(block_.get(), used_);
  used_ = 0;
}

void StripMarkersInto(std::string_view text, BlockWriter& out) {
  if (out.Failed()) return;
  Strip(text, out);
}

}  // namespace brindale
