// The data phase: lines cut from the data file in large blocks, counted by the one-byte rule
// (every byte read inverts CountFlag, every ordinary byte clears it), offered to the callback,
// then classified and merged.
#include "engine/data_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "engine/data_line_parser.h"

namespace brindale {
namespace {

// Large enough that reading costs few system calls, small enough to be no burden.
constexpr std::size_t kDataBlockSize = 64 * 1024;

bool StartsWith(std::string_view line, std::string_view prefix) {
  return line.substr(0, prefix.size()) == prefix;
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
    pos_ = 0;
    nextCr_ = NextByte();
    nextLf_ = NextByte();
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

// The next CR and the next LF are each found once and kept until the position passes them, so a
// block of one kind of line end is not searched to its end for the other at every line.
std::size_t DataReader::Next(NextByte& next, char c) {
  if (next.found && next.at >= pos_) return next.at;
  const std::size_t from = next.found ? pos_ : std::max(next.at, pos_);
  const void* hit = from < end_ ? std::memchr(buffer_ + from, c, end_ - from) : nullptr;
  if (hit != nullptr) {
    next.at = static_cast<std::size_t>(static_cast<const char*>(hit) - buffer_);
    next.found = true;
  } else {
    next.at = end_;
    next.found = false;
  }
  return next.at;
}

std::size_t DataReader::NextTerminator() {
  return std::min(Next(nextCr_, '\r'), Next(nextLf_, '\n'));
}

void DataReader::FinishLine(std::int32_t& lineNumber) {
  CountFlag = !CountFlag;
  if (CountFlag) {
    lineNumber = static_cast<std::int32_t>(static_cast<std::uint32_t>(lineNumber) + 1u);
  }
}

bool DataReader::ReadDataLine(std::string_view& line, std::int32_t& lineNumber) {
  while (true) {
    const std::size_t stop = NextTerminator();
    if (stop < end_ || readError_ != 0 || ended_) {
      // A terminator, the end of the data or a failed read finishes the line; the failure is
      // reported once.
      if (stop > pos_) {
        // Terminators are recognised on the bytes as read, before conversion.
        if (OemMode) platform_.OemToAnsi(buffer_ + pos_, stop - pos_);
        CountFlag = false;
      }
      line = std::string_view(buffer_ + pos_, stop - pos_);
      FinishLine(lineNumber);
      if (stop < end_) {
        pos_ = stop + 1;  // the terminator is not kept
        return true;
      }
      pos_ = end_;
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
    if (line.empty() || line[0] == '#') continue;  // "#" is fixed, whatever the delimiter
    if (StartsWith(line, "|DOS:")) {
      reader.OemMode = true;
      continue;
    }
    if (StartsWith(line, "|WIN:")) {
      reader.OemMode = false;
      continue;
    }
    ParseDataRecord(line, record, static_cast<std::size_t>(-1));
    if (record.fieldNumber < 0 || record.fieldNumber > 999) return kErrFieldNumber;
    if (record.fieldNumber == 0) {
      MergeParamLine(phase.merge, record);  // it sets the first parameter only
    } else {
      MergeRecordLine(phase.merge, record, errorCode);
      if (errorCode != kOk) return errorCode;
    }
  }
  FinishMerge(phase.merge, errorCode);
  return errorCode;
}

}  // namespace brindale
