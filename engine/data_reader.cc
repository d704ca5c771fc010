// The data reader: lines cut from the data file in large blocks, counted by the one-byte rule
// (every byte read inverts CountFlag, every ordinary byte clears it).
#include "engine/data_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "engine/byte_scan.h"
#include "engine/markers.h"

namespace brindale {
namespace {

// Large enough that reading costs few system calls, small enough to be no burden.
constexpr std::size_t kDataBlockSize = 64 * 1024;

}  // namespace

DataReader::DataReader(EnginePlatform& platform, FileId file) : platform_(platform), file_(file) {}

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

std::shared_ptr<const void> DataReader::KeepLine(std::string_view part) {
  return HandOver(part.size(), 0);
}

std::shared_ptr<const void> DataReader::KeepLineToRewrite(std::string_view part, std::size_t size,
                                                          char*& at) {
  const std::size_t offset = static_cast<std::size_t>(part.data() - buffer_);
  std::shared_ptr<const void> kept = HandOver(size, offset + size);
  if (kept != nullptr) at = static_cast<char*>(const_cast<void*>(kept.get())) + offset;
  return kept;
}

std::shared_ptr<const void> DataReader::HandOver(std::size_t held, std::size_t room) {
  if (held < std::max(capacity_, room) / 2) return nullptr;
  struct Kept {
    void* memory = nullptr;
    ~Kept() { std::free(memory); }
  };
  // Everything that may fail comes first, so a failure leaves the reader as it was.
  const auto kept = std::make_shared<Kept>();
  const std::size_t waiting = end_ - pos_;
  const std::size_t capacity = std::max(kDataBlockSize, waiting);
  char* fresh = static_cast<char*>(std::malloc(capacity));
  if (fresh == nullptr) throw std::bad_alloc();
  if (waiting > 0) std::memcpy(fresh, buffer_ + pos_, waiting);
  if (room > capacity_) {
    // Grown where it lies when it can be: its pages are not copied.
    void* grown = std::realloc(buffer_, room);
    if (grown == nullptr) {
      std::free(fresh);
      throw std::bad_alloc();
    }
    buffer_ = static_cast<char*>(grown);
  }
  char* const line = buffer_;
  kept->memory = line;
  buffer_ = fresh;
  capacity_ = capacity;
  scanned_ -= pos_;
  end_ = waiting;
  pos_ = 0;
  return std::shared_ptr<const void>(kept, line);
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
  const char* const stop =
      FindAtMost(buffer_ + scanned_, buffer_ + end_, 0x0D, [this](const char* at) {
        const char c = *at;
        if (c == '\r' || c == '\n') return true;
        if (c == kFieldMarkerByte || c == kParamMarkerByte) markerSeen_ = true;
        return false;
      });
  scanned_ = static_cast<std::size_t>(stop - buffer_);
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

}  // namespace brindale
