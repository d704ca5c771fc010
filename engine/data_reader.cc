// The data phase: lines cut from the data file in large blocks, counted by the one-byte rule
// (every byte read inverts CountFlag, every ordinary byte clears it), offered to the callback,
// then classified and merged.
#include "engine/data_reader.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/data_line_parser.h"

namespace brindale {
namespace {

// Large enough that reading costs few system calls, small enough to be no burden.
constexpr std::size_t kDataBlockSize = 64 * 1024;

bool StartsWith(const std::string& line, std::string_view prefix) {
  return std::string_view(line).substr(0, prefix.size()) == prefix;
}

}  // namespace

DataReader::DataReader(Platform& platform, FileId file)
    : platform_(platform), file_(file), block_(kDataBlockSize) {}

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
  std::size_t got = 0;
  readError_ = platform_.ReadFile(file_, block_.data(), block_.size(), &got);
  pos_ = 0;
  end_ = readError_ == 0 ? got : 0;
  nextCr_ = kUnknown;
  nextLf_ = kUnknown;
  ended_ = readError_ == 0 && got == 0;
}

// The next CR and the next LF are each found once and kept until the position passes them, so a
// block of one kind of line end is not searched to its end for the other at every line.
std::size_t DataReader::NextTerminator() {
  const auto find = [this](char c) {
    const void* hit = std::memchr(block_.data() + pos_, c, end_ - pos_);
    return hit == nullptr ? end_
                          : static_cast<std::size_t>(static_cast<const char*>(hit) - block_.data());
  };
  if (nextCr_ < pos_ || nextCr_ > end_) nextCr_ = find('\r');
  if (nextLf_ < pos_ || nextLf_ > end_) nextLf_ = find('\n');
  return std::min(nextCr_, nextLf_);
}

void DataReader::FinishLine(std::int32_t& lineNumber) {
  CountFlag = !CountFlag;
  if (CountFlag) {
    lineNumber = static_cast<std::int32_t>(static_cast<std::uint32_t>(lineNumber) + 1u);
  }
}

bool DataReader::ReadDataLine(std::string& line, std::int32_t& lineNumber) {
  line.clear();
  while (true) {
    if (pos_ == end_ && readError_ == 0 && !ended_) Fill();
    if (pos_ == end_) {
      // The end of the data or a failed read finishes the line; the failure is reported once.
      FinishLine(lineNumber);
      const bool ok = readError_ == 0;
      readError_ = 0;
      return ok;
    }
    const char* start = block_.data() + pos_;
    const char* stop = block_.data() + NextTerminator();
    if (stop > start) {
      const std::size_t old = line.size();
      line.append(start, static_cast<std::size_t>(stop - start));
      // Terminators are recognised on the bytes as read, before conversion.
      if (OemMode) platform_.OemToAnsi(line.data() + old, line.size() - old);
      CountFlag = false;
    }
    pos_ += static_cast<std::size_t>(stop - start);
    if (pos_ < end_) {
      ++pos_;  // the terminator is not kept
      FinishLine(lineNumber);
      return true;
    }
  }
}

EngineError RunDataPhase(DataPhase& phase) {
  DataReader reader(phase.platform, phase.dataFile);
  EngineError errorCode = kOk;
  std::string line;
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
      errorCode = phase.lineCallback(phase.lineNumber, line);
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
