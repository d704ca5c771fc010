// The data phase: lines cut from the data file in large blocks, counted by the one-byte rule
// (every byte read inverts CountFlag, every ordinary byte clears it), offered to the callback,
// then classified and merged.
#include "engine/data_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "engine/data_line_kind.h"
#include "engine/limits.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/byte_scan.h"
#include "engine/data_line_parser.h"
#include "engine/markers.h"

namespace brindale {
namespace {

// Large enough that reading costs few system calls, small enough to be no burden.
constexpr std::size_t kDataBlockSize = 64 * 1024;

// The name of the parameter that the next line sets, when the bytes already read show one
// ("|" prefix ":" name ":"), handed to the merge as a hint; nothing else changes.
void PrefetchNextName(const DataReader& reader, const MergeState& merge) {
  constexpr std::size_t kLookAhead = 64;
  std::string_view ahead = reader.Ahead(kLookAhead);
  while (!ahead.empty() && (ahead[0] == '\n' || ahead[0] == '\r')) ahead.remove_prefix(1);
  if (ahead.empty() || ahead[0] != '|') return;
  const std::size_t colon = ahead.find(':', 1);
  if (colon == std::string_view::npos) return;
  const std::size_t nameEnd = ahead.find(':', colon + 1);
  if (nameEnd == std::string_view::npos || nameEnd == colon + 1) return;
  merge.PrefetchParam(ahead.substr(colon + 1, nameEnd - colon - 1));
}

}  // namespace

DataReader::DataReader(Platform& platform, FileId file) : platform_(platform), file_(file) {}

DataReader::~DataReader() {
  std::free(buffer_);
}

int DataReader::AtEnd(bool* atEnd) {
  *atEnd = false;
  if (pos_ < end_ || readError_ != 0) return 0;
  if (ended_) {
    *atEnd = true;
    return 0;
  }
  if (const int error = platform_.AtEnd(file_, atEnd); error != 0 || *atEnd) return error;
  // The stated size is not the end: files of /sys state more than they hold, pipes and network
  // files nothing. Only a read that delivers nothing is, so look ahead with one; its failure is
  // the next line's failed read.
  Fill();
  *atEnd = ended_;
  return 0;
}

void DataReader::Fill() {
  // The bytes not yet delivered move to the front; a line that fills the buffer doubles it, so a
  // long line is read in ever larger blocks without being copied block by block.
  if (pos_ > 0) {
    if (end_ > pos_) std::memmove(buffer_, buffer_ + pos_, end_ - pos_);
    end_ -= pos_;
    scanned_ -= pos_;
    pos_ = 0;
  }
  if (end_ == capacity_) {
    const std::size_t grown = capacity_ == 0 ? kDataBlockSize : 2 * capacity_;
    void* larger = std::realloc(buffer_, grown);
    if (larger == nullptr) throw std::bad_alloc();
    buffer_ = static_cast<char*>(larger);
    capacity_ = grown;
  }
  std::size_t got = 0;
  readError_ = platform_.ReadFile(file_, buffer_ + end_, capacity_ - end_, &got);
  if (readError_ == 0) end_ += got;
  ended_ = readError_ == 0 && got == 0;
}

// One pass finds the terminator and the marker bytes: they are the only bytes up to 0x0D that
// matter, and text holds few others (a tab).
void DataReader::ScanLine() {
  const char* p = buffer_ + scanned_;
  const char* const end = buffer_ + end_;
  const auto stopAt = [&](const char* at) {
    const char c = *at;
    if (c == '\r' || c == '\n') return true;
    if (c == kFieldMarkerByte || c == kParamMarkerByte) markerSeen_ = true;
    return false;
  };
#if defined(__SSE2__)
  const __m128i limit = _mm_set1_epi8(0x0D);
  const auto lowBytes = [&](const char* at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, limit), bytes)));
  };
  const auto stopIn = [&](const char* at, unsigned mask) -> const char* {
    for (; mask != 0; mask &= mask - 1) {
      const char* candidate = at + __builtin_ctz(mask);
      if (stopAt(candidate)) return candidate;
    }
    return nullptr;
  };
  if (end - p >= 16) {
    for (int chunk = 1; end - p >= 16; ++chunk) {
      if (const char* stop = stopIn(p, lowBytes(p)); stop != nullptr) {
        scanned_ = static_cast<std::size_t>(stop - buffer_);
        return;
      }
      p += 16;
#if defined(BRINDALE_WIDE_SCAN)
      // A long line is passed over in wider steps.
      if (chunk == 4 && end - p >= 64 && WideScan()) p = SkipWideAbove(p, end, 0x0D);
#endif
    }
    // The last bytes with one load that ends at end, leaving out those already looked at.
    if (p < end) {
      const char* stop = stopIn(p, lowBytes(end - 16) >> (16 - (end - p)));
      p = stop != nullptr ? stop : end;
    }
    scanned_ = static_cast<std::size_t>(p - buffer_);
    return;
  }
#endif
  while (p < end && !stopAt(p)) ++p;
  scanned_ = static_cast<std::size_t>(p - buffer_);
}

void DataReader::FinishLine(std::int32_t& lineNumber) {
  CountFlag = !CountFlag;
  if (CountFlag) {
    lineNumber = static_cast<std::int32_t>(static_cast<std::uint32_t>(lineNumber) + 1u);
  }
}

bool DataReader::ReadDataLine(std::string_view& line, std::int32_t& lineNumber) {
  while (true) {
    ScanLine();
    const std::size_t stop = scanned_;
    if (stop < end_ || readError_ != 0 || ended_) {
      // A terminator, the end of the data or a failed read finishes the line; the failure is
      // reported once.
      if (stop > pos_) {
        // Terminators are recognised on the bytes as read, before conversion.
        if (OemMode) platform_.OemToAnsi(buffer_ + pos_, stop - pos_);
        CountFlag = false;
      }
      line = std::string_view(buffer_ + pos_, stop - pos_);
      // Converted bytes may be any.
      lineFreeOfMarkers_ = !markerSeen_ && !OemMode;
      markerSeen_ = false;
      FinishLine(lineNumber);
      if (stop < end_) {
        pos_ = stop + 1;  // the terminator is not kept
        scanned_ = pos_;
        return true;
      }
      pos_ = end_;
      scanned_ = end_;
      const bool ok = readError_ == 0;
      readError_ = 0;
      return ok;
    }
    Fill();
  }
}

EngineError RunDataPhase(DataPhase& phase) {
  DataReader reader(phase.platform, phase.dataFile);
  EngineError errorCode = kOk;
  std::string_view line;
  std::string offered;
  DataRecord record;
  while (true) {
    bool atEnd = false;
    if (reader.AtEnd(&atEnd) != 0) {
      phase.endTestFailed = true;
      return kErrFatal;
    }
    if (atEnd) break;
    if (!reader.ReadDataLine(line, phase.lineNumber)) return kErrDataFile;
    if (phase.lineCallback) {
      offered.assign(line);
      errorCode = phase.lineCallback(phase.lineNumber, offered);
      if (errorCode != kOk) return errorCode;
    }
    const DataLineKind kind = KindOfDataLine(line);
    if (kind != DataLineKind::kFields) {
      if (kind == DataLineKind::kOemSwitch) reader.OemMode = true;
      if (kind == DataLineKind::kAnsiSwitch) reader.OemMode = false;
      continue;
    }
    ParseDataRecord(line, record, static_cast<std::size_t>(-1));
    record.freeOfMarkerBytes = reader.LineFreeOfMarkerBytes();
    if (record.fieldNumber < 0 || record.fieldNumber > kMaxFieldNumber) return kErrFieldNumber;
    if (record.fieldNumber == 0) {
      // Parameter lines tend to come in runs, each a lookup in tables too large for the caches:
      // the next line's name is looked for ahead, so its memory is on the way.
      PrefetchNextName(reader, phase.merge);
      phase.merge.MergeParamLine(record);  // it sets the first parameter only
    } else {
      phase.merge.MergeRecordLine(record, errorCode);
      if (errorCode != kOk) return errorCode;
    }
  }
  phase.merge.FinishMerge(errorCode);
  return errorCode;
}

}  // namespace brindale
