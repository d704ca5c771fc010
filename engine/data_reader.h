#ifndef BRINDALE_ENGINE_DATA_READER_H_
#define BRINDALE_ENGINE_DATA_READER_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/data_line_parser.h"
#include "platform/engine_platform.h"

namespace brindale {

// Cuts the data file into lines. It reads large blocks but gives the lines, the numbering and
// the end of the file exactly as reading one byte at a time would. Lines are handed out as views
// into its buffer, which grows to hold the longest line, so no line is copied.
class DataReader final : public LineKeeper {
 public:
  DataReader(EnginePlatform& platform, FileId file);
  ~DataReader();
  DataReader(const DataReader&) = delete;
  DataReader& operator=(const DataReader&) = delete;

  // Sets *atEnd when every byte has been delivered: the platform says so, or a read delivered
  // nothing. Returns 0 or the platform's error from its end test.
  int AtEnd(bool* atEnd);

  // Reads the next line (without its CR or LF) and advances lineNumber when the line counts. The
  // view stays valid until the next call. Returns false when a read failed; the partial line is
  // then finished and counted as at the end of the file.
  bool ReadDataLine(std::string_view& line, std::int32_t& lineNumber);

  // The bytes already read after the line last read, at most size of them: a look ahead that
  // reads nothing and may end inside a line.
  std::string_view Ahead(std::size_t size) const {
    return std::string_view(buffer_ + pos_, std::min(size, end_ - pos_));
  }

  // Hands the buffer holding the line last read over, and goes on in a new one with the bytes
  // not yet delivered: a long value is then held once. Throws bad_alloc with nothing changed.
  std::shared_ptr<const void> KeepLine(std::string_view part) override;
  std::shared_ptr<const void> KeepLineToRewrite(std::string_view part, std::size_t size,
                                                char*& at) override;

  // Whether the line last read is known to hold no marker byte (0x02 or 0x03).
  bool LineFreeOfMarkerBytes() const { return lineFreeOfMarkers_; }

  // While on, bytes are converted from the OEM to the ANSI code page as they are read.
  bool OemMode = false;
  // Carried from line to line: inverted by every byte read, cleared by every ordinary byte.
  bool CountFlag = false;

 private:
  // A terminator or the end of the file finishes a line: invert CountFlag, count when it is set.
  void FinishLine(std::int32_t& lineNumber);
  // Reads more bytes after those not yet delivered, making room first; a read that delivers
  // nothing sets ended_.
  void Fill();
  // Looks at the line's bytes from scanned_ on: stops at its terminator or end_, noting marker
  // bytes on the way.
  void ScanLine();
  // Hands the buffer over as KeepLine does, first grown to hold room bytes; null when it would
  // be more than twice the held bytes, which a copy would hold instead.
  std::shared_ptr<const void> HandOver(std::size_t held, std::size_t room);

  EnginePlatform& platform_;
  FileId file_;
  char* buffer_ = nullptr;
  std::size_t capacity_ = 0;
  // Bytes [pos_, end_) are read and not yet delivered; [pos_, scanned_) hold no terminator.
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::size_t scanned_ = 0;
  bool markerSeen_ = false;  // in [pos_, scanned_)
  bool lineFreeOfMarkers_ = false;
  bool ended_ = false;
  int readError_ = 0;  // a failed read not yet reported
};

}  // namespace brindale

#endif  // BRINDALE_ENGINE_DATA_READER_H_
