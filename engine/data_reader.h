#ifndef BRINDALE_ENGINE_DATA_READER_H_
#define BRINDALE_ENGINE_DATA_READER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/merge.h"
#include "engine/report_engine.h"
#include "platform/platform.h"

namespace brindale {

// Cuts the data file into lines. It reads large blocks but gives the lines, the numbering and
// the end of the file exactly as reading one byte at a time would.
class DataReader {
 public:
  DataReader(Platform& platform, FileId file);

  // Sets *atEnd when every byte has been delivered: the platform says so, or a read delivered
  // nothing. Returns 0 or the platform's error from its end test.
  int AtEnd(bool* atEnd);

  // Reads the next line (without its CR or LF) into line and advances lineNumber when the line
  // counts. Returns false when a read failed; the partial line is then finished and counted as
  // at the end of the file.
  bool ReadDataLine(std::string& line, std::int32_t& lineNumber);

  // While on, bytes are converted from the OEM to the ANSI code page as they are read.
  bool OemMode = false;
  // Carried from line to line: inverted by every byte read, cleared by every ordinary byte.
  bool CountFlag = false;

 private:
  // A terminator or the end of the file finishes a line: invert CountFlag, count when it is set.
  void FinishLine(std::int32_t& lineNumber);
  // Reads the next block; a read that delivers nothing sets ended_.
  void Fill();

  Platform& platform_;
  FileId file_;
  std::vector<char> block_;
  // Where the next CR and LF lie in the block; kUnknown after a fill.
  std::size_t NextTerminator();
  static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
  std::size_t nextCr_ = kUnknown;
  std::size_t nextLf_ = kUnknown;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  int readError_ = 0;  // a failed read not yet reported
};

// What the data phase works on, besides the reader's own state.
struct DataPhase {
  Platform& platform;
  FileId dataFile;
  const LineCallback& lineCallback;
  std::int32_t& lineNumber;
  MergeState& merge;
  bool rtfMode;
  // Set when the end of the data file could not be tested (the result is then kErrFatal).
  bool endTestFailed = false;
};

// Reads, offers, classifies and merges every data line, then finishes the merge. Returns kOk,
// kErrDataFile (a failed read), kErrFieldNumber, kErrReportWrite, a callback's own nonzero
// result, or kErrFatal when the end of the data file could not be tested.
EngineError RunDataPhase(DataPhase& phase);

}  // namespace brindale

#endif  // BRINDALE_ENGINE_DATA_READER_H_
